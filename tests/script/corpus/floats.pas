program Floats;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var
  d: Double;
  i: Integer;
begin
  d := 7 / 2;
  WriteLn(FloatToStr(d));
  WriteLn(FloatToStr(0.1 + 0.2));
  WriteLn(FloatToStr(1 / 3));
  WriteLn(FloatToStr(100.0));
  WriteLn(FloatToStr(1e20));
  WriteLn(FloatToStr(0.0001));
  WriteLn(FloatToStr(-2.5e-7));
  WriteLn(IntToStr(Round(2.5)) + ' ' + IntToStr(Round(3.5)) + ' ' + IntToStr(Round(-2.5)) + ' ' + IntToStr(Trunc(-2.7)));
  i := 3;
  d := i * 1.5;
  WriteLn(FloatToStr(d));
  WriteLn(FloatToStr(Sqrt(2)));
  WriteLn(FloatToStr(Frac(2.75)) + ' ' + FloatToStr(Int(-2.75)));
  if 1.5 > 1 then
    WriteLn('greater');
end.
