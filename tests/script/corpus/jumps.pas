program Jumps;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var
  i, j, total: Integer;
label
  again, 10, skip, finish;

function FirstProduct(n: Integer): string;
var
  a, b: Integer;
label
  found;
begin
  for a := 1 to 10 do
    for b := 1 to 10 do
      if a * b = n then
        goto found;
  Result := 'none';
  Exit;
found:
  Result := IntToStr(a) + '*' + IntToStr(b);
end;

begin
  i := 0;
again:
  i := i + 1;
  if i < 5 then
    goto again;
  WriteLn(IntToStr(i));
  goto 10;
  WriteLn('not printed');
10:
  total := 0;
  for i := 1 to 10 do
  begin
    j := 0;
    while True do
    begin
      j := j + 1;
      if j > i then
        goto skip;
      total := total + j;
    end;
  skip:
    if total > 30 then
      goto finish;
  end;
finish:
  WriteLn(IntToStr(i) + ' ' + IntToStr(total));
  WriteLn(FirstProduct(12));
  WriteLn(FirstProduct(97));
end.
