// A native test object whose interface has a method for every kind of
// parameter and result the bindings convert.

type
  TTestColor = (tcRed, tcGreen, tcBlue);
  TTestColors = set of TTestColor;
  TTestBytes = set of Byte;
  TTestTriple = array[1..3] of Integer;
  TTestInts = array of Integer;
  TTestPoint = record
    X, Y: Integer;
    Name: string;
  end;
  TTestPoints = array of TTestPoint;
  TTestGuid = record
    D1: Cardinal;
    D2, D3: Word;
    D4: array[0..7] of Byte;
  end;

  ITestItem = interface(IUnknown) ['{8B0F45D2-3C61-4E0B-9F57-6A1E2D9C0B11}']
    function GetName: string;
  end;

  ITestNamed = interface(IUnknown) ['{5E2C0B7A-91D4-4F36-8A0E-2B7D6C3F1A22}']
    function GetInteger: Integer;
    procedure SetInteger(Value: Integer);
  end;

  ITestAll = interface(ITestNamed) ['{C41A7E93-0D2B-4B5F-A6C8-3E9F1D7B2A33}']
    function GetInt64: Int64;
    procedure SetInt64(const Value: Int64);
    function GetDouble: Double;
    procedure SetDouble(Value: Double);
    function GetBoolean: Boolean;
    procedure SetBoolean(Value: Boolean);
    function GetText: string;
    procedure SetText(const Value: string);
    function GetWide: WideString;
    procedure SetWide(const Value: WideString);
    function GetChar: Char;
    procedure SetChar(Value: Char);
    function GetColor: TTestColor;
    procedure SetColor(Value: TTestColor);
    function GetColors: TTestColors;
    procedure SetColors(const Value: TTestColors);
    function GetBytes: TTestBytes;
    function GetTriple: TTestTriple;
    procedure SetTriple(const Value: TTestTriple);
    function GetInts: TTestInts;
    function SumOpen(const Values: array of Integer): Int64;
    procedure DoubleOpen(var Values: array of Integer);
    function GetPoint: TTestPoint;
    procedure SetPoint(const Value: TTestPoint);
    function GetPoints: TTestPoints;
    function GetItem: ITestItem;
    procedure SetItem(const Value: ITestItem);
    function GetVariant: Variant;
    procedure SetVariant(const Value: Variant);
    function GetGuid: TTestGuid;
    procedure SetGuid(const Value: TTestGuid);
    procedure Swap(var A, B: Integer);
    procedure Split(const Text: string; out Head, Rest: string);
    procedure NextColor(var Color: TTestColor);
    procedure AddColor(var Colors: TTestColors; Color: TTestColor);
    procedure MovePoint(var Point: TTestPoint; DX, DY: Integer);
    procedure AppendInt(var Values: TTestInts; Value: Integer);
    function Describe(I: Integer; W: Word; D: Single; B: Boolean; const S: string; C: WideChar; E: TTestColor): string;
  end;

function TestObject: ITestAll;
function TestItem(const Name: string): ITestItem;

// A tree whose nodes are declared forward: the tree's methods use them before
// their own declaration completes them with their real ancestor.
type
  ITestNode = interface(IUnknown) ['{3F6A9C21-77E4-4D0B-B5A8-1C2E3D4F5A66}'];
  TTestVisit = procedure(const Name: string; var Count: Integer);

  ITestTree = interface(IUnknown) ['{A7D4E2B9-5C13-4F8E-9B06-D1E2F3A4B577}']
    function GetRoot: ITestNode;
    function Visit(Proc: TTestVisit; const Prefix: string): Integer;
    function GetBuffer: Pointer;
    function BufferText(Buffer: Pointer; Count: Integer): string;
    function Join(const Separator: string; const Values: array of const): string;
  end;

  ITestNode = interface(ITestItem) ['{3F6A9C21-77E4-4D0B-B5A8-1C2E3D4F5A66}']
    function GetTree: ITestTree;
    function GetDepth: Integer;
  end;

function TestTree: ITestTree;
function JoinAll(const Values: array of const): string;
