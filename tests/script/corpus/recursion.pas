program Recursion;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var
  calls: Integer;

function Depth(n: Integer): Integer;
begin
  calls := calls + 1;
  if n = 0 then
    Result := 0
  else
    Result := Depth(n - 1) + 1;
end;

function IsEven(n: Integer): Boolean; forward;

function IsOdd(n: Integer): Boolean;
begin
  if n = 0 then
    Result := False
  else
    Result := IsEven(n - 1);
end;

function IsEven(n: Integer): Boolean;
begin
  if n = 0 then
    Result := True
  else
    Result := IsOdd(n - 1);
end;

function Sum(const s: string; n: Integer): Int64;
begin
  if n = 0 then
    Result := Length(s)
  else
    Result := Sum(s + 'x', n - 1) - Length(s) + n + Length(s);
end;

begin
  calls := 0;
  WriteLn(IntToStr(Depth(100000)));
  WriteLn(IntToStr(calls));
  if IsEven(100001) then
    WriteLn('even')
  else
    WriteLn('odd');
  WriteLn(IntToStr(Sum('', 1000)));
end.
