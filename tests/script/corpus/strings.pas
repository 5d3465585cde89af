program Strings;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var
  s, t: string;
  i: Integer;
  c: Char;
begin
  s := 'Hello';
  t := s;
  t[1] := 'J';
  WriteLn(s + ' ' + t);
  WriteLn(IntToStr(Length(s)) + ' ' + s[2] + ' ' + Copy(s, 2, 3) + ' ' + Copy(s, 4, 100) + '|' + Copy(s, 9, 2) + '|');
  WriteLn(IntToStr(Pos('ll', s)) + ' ' + IntToStr(Pos('z', s)));
  Delete(s, 2, 2);
  WriteLn(s);
  Insert('XY', s, 2);
  WriteLn(s);
  WriteLn(UpperCase('MiXed') + LowerCase('MiXed'));
  WriteLn('[' + Trim('  padded  ') + ']');
  WriteLn('it''s' + #33);
  s := '';
  for i := 1 to 10 do
    s := s + IntToStr(i mod 3);
  WriteLn(s);
  c := 'a';
  WriteLn(Chr(Ord(c) + 2) + StringOfChar('-', 3) + c);
  if 'abc' < 'abd' then
    WriteLn('less');
  if s = '1201201201' then
    WriteLn('equal');
  SetLength(s, 3);
  WriteLn(s);
end.
