program Rounding;
{$IFDEF FPC}uses SysUtils, Math;{$ENDIF}
// Format's rounding of decimal values, %g and %x, and the maths errors:
// with literal arguments Free Pascal rounds the decimal value too.
var
  i: Integer;
  big: Int64;
  d: Double;

procedure Report(const Name: string; E: Exception);
begin
  if E is EInvalidOp then
    WriteLn(Name + ' invalid')
  else if E is EZeroDivide then
    WriteLn(Name + ' zero divide')
  else if E is EOverflow then
    WriteLn(Name + ' overflow')
  else
    WriteLn(Name + ' other');
end;

begin
  WriteLn(Format('%.1f|%.0f|%.2f|%.3f|%.0f|%.1f', [0.25, 2.5, 1.125, 1.0005, -2.5, -0.25]));
  WriteLn(Format('%.1f|%.0f|%.2f|%8.3f|%-7.1f|', [-0.04, -0.4, 2.675, 3.14159, 2.25]));
  WriteLn(Format('%.3e|%.2e|%n|%.1n', [1.0005, 9.999, 1234567.125, 0.25]));
  WriteLn(Format('%g|%g|%g|%g|%g|%g', [1.0, 0.1, 1e20, 1e-5, 123456.789, -2.5]));
  WriteLn(Format('%.3g|%.3g|%.3g|%.2g|%g|%10.4g|%-6g|', [1234.5, 0.00012345, 9.9999, 0.000099999, 0.0, 3.14159, 2.0]));
  i := -1;
  big := -1;
  WriteLn(Format('%x|%x|%8x|%.4x|%u|%u', [i, big, 255, 10, -5, big]));
  d := 0;
  try
    WriteLn('sqrt ' + FloatToStr(Sqrt(d - 1)));
  except
    on E: Exception do Report('sqrt', E);
  end;
  try
    WriteLn('ln ' + FloatToStr(Ln(d - 1)));
  except
    on E: Exception do Report('ln', E);
  end;
  try
    WriteLn('ln0 ' + FloatToStr(Ln(d)));
  except
    on E: Exception do Report('ln0', E);
  end;
  try
    WriteLn('nan ' + FloatToStr(d / d));
  except
    on E: Exception do Report('nan', E);
  end;
  try
    WriteLn('power ' + FloatToStr(Power(d, -1.0)));
  except
    on E: Exception do Report('power', E);
  end;
  try
    WriteLn('fine ' + FloatToStr(Sqrt(d + 16)));
  except
    on E: Exception do Report('fine', E);
  end;
end.
