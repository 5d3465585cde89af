// The class library types scripts use: string lists, streams and fonts.
// Scripts make them with TStringList.Create, TMemoryStream.Create,
// TFileStream.Create(FileName, Mode) and TFont.Create; an object lives as long
// as a script or native code refers to it, so Free only ends the script's use.

const
  fmCreate: Word = $FF00;
  fmOpenRead: Word = 0;
  fmOpenWrite: Word = 1;
  fmOpenReadWrite: Word = 2;

type
  TSeekOrigin = (soBeginning, soCurrent, soEnd);
  TColor = Integer;

  // Bytes travel in strings, one character per byte.
  TStream = interface(IUnknown) ['{42418C96-7405-4D11-9B1F-2E11ADFFE86B}']
    function Read(var Buffer: string; Count: Integer): Integer;
    function Write(const Buffer: string; Count: Integer): Integer;
    function Seek(const Offset: Int64; Origin: TSeekOrigin): Int64;
    procedure ReadBuffer(var Buffer: string; Count: Integer);
    procedure WriteBuffer(const Buffer: string; Count: Integer);
    function CopyFrom(Source: TStream; Count: Int64): Int64;
    function GetPosition: Int64;
    procedure SetPosition(Value: Int64);
    function GetSize: Int64;
    procedure SetSize(Value: Int64);
    procedure Free;
    property Position: Int64 read GetPosition write SetPosition;
    property Size: Int64 read GetSize write SetSize;
  end;

  TMemoryStream = interface(TStream) ['{10CEE960-2593-4EB3-80FE-A3C4AA97771F}']
    procedure Clear;
    procedure LoadFromStream(Stream: TStream);
    procedure SaveToStream(Stream: TStream);
    procedure LoadFromFile(const FileName: string);
    procedure SaveToFile(const FileName: string);
  end;

  TFileStream = interface(TStream) ['{36F1C4E6-FD73-4CDF-99F0-F1D39604A7F0}']
    function GetFileName: string;
  end;

  TStrings = interface(IUnknown) ['{09336325-0B90-443D-8964-0BDEAF715B0B}']
    function GetCount: Integer;
    function Get(Index: Integer): string;
    procedure Put(Index: Integer; const S: string);
    function Add(const S: string): Integer;
    procedure Append(const S: string);
    procedure Insert(Index: Integer; const S: string);
    procedure Delete(Index: Integer);
    procedure Exchange(Index1, Index2: Integer);
    procedure Clear;
    function IndexOf(const S: string): Integer;
    function IndexOfName(const Name: string): Integer;
    function GetText: string;
    procedure SetText(const Value: string);
    function GetCommaText: string;
    procedure SetCommaText(const Value: string);
    function GetName(Index: Integer): string;
    function GetValue(const Name: string): string;
    procedure SetValue(const Name, Value: string);
    procedure Assign(Source: TStrings);
    procedure AddStrings(Strings: TStrings);
    procedure LoadFromFile(const FileName: string);
    procedure SaveToFile(const FileName: string);
    procedure LoadFromStream(Stream: TStream);
    procedure SaveToStream(Stream: TStream);
    procedure Free;
    property Count: Integer read GetCount;
    property Text: string read GetText write SetText;
    property CommaText: string read GetCommaText write SetCommaText;
  end;

  TStringList = interface(TStrings) ['{3D6C6A21-4317-4140-8229-20B977082BC6}']
    procedure Sort;
    function GetSorted: Boolean;
    procedure SetSorted(Value: Boolean);
    function Find(const S: string; var Index: Integer): Boolean;
    property Sorted: Boolean read GetSorted write SetSorted;
  end;

  TFont = interface(IUnknown) ['{FF56BD31-F0E6-4400-9B81-DB595438ECFD}']
    function GetName: string;
    procedure SetName(const Value: string);
    function GetSize: Integer;
    procedure SetSize(Value: Integer);
    function GetColor: TColor;
    procedure SetColor(Value: TColor);
    // Bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
    function GetStyle: Integer;
    procedure SetStyle(Value: Integer);
    property Name: string read GetName write SetName;
    property Size: Integer read GetSize write SetSize;
    property Color: TColor read GetColor write SetColor;
    property Style: Integer read GetStyle write SetStyle;
  end;
