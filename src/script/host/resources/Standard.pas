// The standard functions of the language: conversions, Format, strings and
// maths. Every script has them, before the imports of its plug-ins. Each is
// bound to the C++ function of the same name.

function Format(const Fmt: string; const Args: array of const): string;
function IntToStr(Value: Int64): string;
function StrToInt(const S: string): Int64;
function StrToIntDef(const S: string; Default: Int64): Int64;
function StrToInt64(const S: string): Int64;
function StrToInt64Def(const S: string; Default: Int64): Int64;
function FloatToStr(Value: Double): string;
function StrToFloat(const S: string): Double;
function StrToFloatDef(const S: string; Default: Double): Double;
function IntToHex(Value: Int64; Digits: Integer): string;
function BoolToStr(B: Boolean; UseBoolStrs: Boolean): string;

function Copy(const S: string; Index, Count: Int64): string;
function Pos(const SubStr, S: string): Integer;
procedure Delete(var S: string; Index, Count: Int64);
procedure Insert(const Source: string; var S: string; Index: Int64);
function UpperCase(const S: string): string;
function LowerCase(const S: string): string;
function Trim(const S: string): string;
function TrimLeft(const S: string): string;
function TrimRight(const S: string): string;
function StringOfChar(C: Char; Count: Int64): string;
function CompareStr(const S1, S2: string): Integer;
function CompareText(const S1, S2: string): Integer;
function SameText(const S1, S2: string): Boolean;
function QuotedStr(const S: string): string;

function Trunc(X: Double): Int64;
function Round(X: Double): Int64;
function Ceil(X: Double): Integer;
function Floor(X: Double): Integer;
function Int(X: Double): Double;
function Frac(X: Double): Double;
function Sqrt(X: Double): Double;
function Exp(X: Double): Double;
function Ln(X: Double): Double;
function Log10(X: Double): Double;
function Log2(X: Double): Double;
function Sin(X: Double): Double;
function Cos(X: Double): Double;
function Tan(X: Double): Double;
function ArcTan(X: Double): Double;
function Pi: Double;
function Power(Base, Exponent: Double): Double;
function IntPower(Base: Double; Exponent: Integer): Double;
function Hypot(X, Y: Double): Double;

// The routines and types of the dialect's own standard set. The Boolean
// types of other widths, PChar and NativeString are the types scripts hold
// such values in; NativeInt is the width of a pointer here.
type
  ByteBool = Boolean;
  WordBool = Boolean;
  LongBool = Boolean;
  PChar = string;
  NativeString = string;
  NativeInt = Int64;
  OleVariant = Variant;
  TIFException = (ErNoError, erCannotImport, erInvalidType, ErInternalError, erInvalidHeader, erInvalidOpcode,
    erInvalidOpcodeParameter, erNoMainProc, erOutOfGlobalVarsRange, erOutOfProcRange, ErOutOfRange,
    erOutOfStackRange, ErTypeMismatch, erUnexpectedEof, erVersionError, ErDivideByZero, ErMathError,
    erCouldNotCallProc, erOutofRecordRange, erOutOfMemory, erException, erNullPointerException,
    erNullVariantError, erInterfaceNotSupported, erCustomError);

function PadL(const S: string; I: Integer): string;
function PadR(const S: string; I: Integer): string;
function PadZ(const S: string; I: Integer): string;
function Replicate(C: Char; I: Integer): string;
function StrGet(var S: string; I: Integer): Char;
function StrGet2(const S: string; I: Integer): Char;
procedure StrSet(C: Char; I: Integer; var S: string);
function WStrGet(var S: WideString; I: Integer): WideChar;
procedure WStrSet(C: WideChar; I: Integer; var S: WideString);
function AnsiUpperCase(const S: string): string;
function AnsiLowerCase(const S: string): string;
function UIntToStr(Value: Cardinal): string;
function Int64ToStr(Value: Int64): string;
function UInt64ToStr(Value: Int64): string;
function ExceptionToString(Er: TIFException; const Param: string): string;
procedure RaiseException(Ex: TIFException; const Param: string);
