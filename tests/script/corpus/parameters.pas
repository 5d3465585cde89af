program Parameters;
{$IFDEF FPC}uses SysUtils, DateUtils, Variants;{$ENDIF}
{ Default parameter values, and open arrays built from [...]. }
type
  TColour = (Red, Green, Blue);
  TPrinter = function(const S: string; Times: Integer = 2): string;

function Repeated(const S: string; Times: Integer = 2): string;
var
  i: Integer;
begin
  Result := '';
  for i := 1 to Times do
    Result := Result + S;
end;

function Describe(const Name: string; Colour: TColour = Green; Scale: Double = 0.5;
  const Sep: string = ': '; Flag: Boolean = True; C: Char = '#'): string;
begin
  Result := Name + Sep + IntToStr(Ord(Colour)) + ' ' + FloatToStr(Scale) + ' ' + BoolToStr(Flag, True) + ' ' + C;
end;

procedure Later(A: Integer; B: Integer = -3); forward;

procedure Later(A: Integer; B: Integer);
begin
  WriteLn(IntToStr(A) + ' ' + IntToStr(B));
end;

function Sum(const Values: array of Integer): Integer;
var
  i: Integer;
begin
  Result := 0;
  for i := 0 to High(Values) do
    Result := Result + Values[i];
end;

function Join(const Values: array of Variant): string;
var
  i: Integer;
begin
  Result := IntToStr(Length(Values)) + ':';
  for i := Low(Values) to High(Values) do
    Result := Result + ' ' + VarToStr(Values[i]);
end;

function Total(const Values: array of Double): Double;
var
  i: Integer;
begin
  Result := 0;
  for i := 0 to High(Values) do
    Result := Result + Values[i];
end;

var
  p: TPrinter;
  v: Variant;
  n: Integer;
  d: TDateTime;
begin
  WriteLn(Repeated('ab') + ' ' + Repeated('ab', 3) + ' [' + Repeated('ab', 0) + ']');
  WriteLn(Describe('x'));
  WriteLn(Describe('x', Blue));
  WriteLn(Describe('x', Red, 2));
  WriteLn(Describe('x', Red, 2, ' = ', False, 'z'));
  Later(1);
  Later(1, 2);
  p := Repeated;
  WriteLn(p('c') + ' ' + p('c', 1));
  d := EncodeDate(2024, 2, 28) + EncodeTime(23, 59, 59, 500);
  WriteLn(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', IncDay(d)) + ' ' + FormatDateTime('yyyy-mm-dd', IncMonth(d)) + ' ' +
    FormatDateTime('yyyy-mm-dd', IncYear(d)) + ' ' + FormatDateTime('yyyy-mm-dd', IncWeek(d)) + ' ' +
    FormatDateTime('hh:nn:ss.zzz', IncHour(d)) + ' ' + FormatDateTime('hh:nn:ss.zzz', IncMinute(d)) + ' ' +
    FormatDateTime('hh:nn:ss.zzz', IncSecond(d)) + ' ' + FormatDateTime('hh:nn:ss.zzz', IncMilliSecond(d)));
  n := 4;
  WriteLn(IntToStr(Sum([1, 2, n, n * 10])) + ' ' + IntToStr(Sum([])) + ' ' + FloatToStr(Total([1, 2.5, n])));
  v := 'text';
  WriteLn(Join([1, 'two', 3.5, True, v, n]));
  WriteLn(Join([]));
end.
