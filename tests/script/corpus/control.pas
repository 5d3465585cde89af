program Control;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
type
  TColour = (Red, Green, Blue, Black);
var
  i, total: Integer;
  c: TColour;
  colours: set of TColour;
  digits: set of Byte;
  name: string;
begin
  total := 0;
  for i := 1 to 10 do
  begin
    if i = 3 then
      Continue;
    if i = 8 then
      Break;
    total := total + i;
  end;
  WriteLn(IntToStr(total));
  i := 10;
  while i > 0 do
    i := i - 3;
  WriteLn(IntToStr(i));
  repeat
    i := i + 5
  until i > 12;
  WriteLn(IntToStr(i));
  for i := 5 downto 3 do
    WriteLn(IntToStr(i));
  for i := 0 to 12 do
    case i of
      0: WriteLn('zero');
      1, 2: WriteLn('one or two');
      5..7: WriteLn('five to seven');
    else
      if i = 12 then WriteLn('twelve');
    end;
  name := 'beta';
  colours := [Red, Blue];
  Include(colours, Black);
  Exclude(colours, Red);
  for c := Red to Black do
    if c in colours then
      WriteLn(IntToStr(Ord(c)));
  c := Succ(Red);
  WriteLn(IntToStr(Ord(c)) + IntToStr(Ord(Pred(Black))) + IntToStr(Ord(High(TColour))));
  if colours <= [Green, Blue, Black] then
    WriteLn('subset');
  digits := [1, 3..5] + [9] - [4];
  for i := 0 to 10 do
    if i in digits then
      WriteLn(IntToStr(i));
  if [1, 2] * [2, 3] = [2] then
    WriteLn('intersection');
end.
