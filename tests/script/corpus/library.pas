program LibraryFunctions;
{$IFDEF FPC}uses SysUtils, Math;{$ENDIF}

function SignOf(i: Integer): string;
begin
  if i < 0 then Result := '-' else if i > 0 then Result := '+' else Result := '0';
end;

begin
  WriteLn('[' + TrimLeft('  a b  ') + '][' + TrimRight('  a b  ') + ']');
  WriteLn(BoolToStr(SameText('Abc', 'aBC'), True) + ' ' + SignOf(CompareText('abc', 'ABD')) + ' ' + SignOf(CompareStr('a', 'B')) + ' ' +
    SignOf(CompareStr('ab', 'ab')) + ' ' + BoolToStr(SameText('a', 'b'), False));
  WriteLn(QuotedStr('it''s') + QuotedStr(''));
  WriteLn(IntToStr(StrToInt64('-9223372036854775808')) + ' ' + IntToStr(StrToInt64Def('x', 7)) + ' ' +
    FloatToStr(StrToFloatDef('2.5', 0)) + ' ' + FloatToStr(StrToFloatDef('y', -1)));
  try
    StrToInt64('9223372036854775808');
  except
    on E: EConvertError do WriteLn('EConvertError');
  end;
  WriteLn(FloatToStr(Power(2, 10)) + ' ' + FloatToStr(Power(2.5, -2)) + ' ' + FloatToStr(Exp(1)) + ' ' + FloatToStr(Ln(10)) + ' ' +
    FloatToStr(Log10(1000)) + ' ' + FloatToStr(Log2(8)));
  { Free Pascal computes in 80-bit Extended, where Extended is Double here: Tan(0.5) shows ...791 there and ...79 here; not compared. }
  WriteLn(FloatToStr(Sin(0.5)) + ' ' + FloatToStr(Cos(0.5)) + ' ' + FloatToStr(Tan(0.25)) + ' ' + FloatToStr(ArcTan(1)) + ' ' + FloatToStr(Pi));
  WriteLn(IntToStr(Ceil(1.2)) + ' ' + IntToStr(Ceil(-1.2)) + ' ' + IntToStr(Floor(1.8)) + ' ' + IntToStr(Floor(-1.2)) + ' ' + IntToStr(Ceil(3.0)));
  WriteLn(FloatToStr(IntPower(3, 4)) + ' ' + FloatToStr(IntPower(2, -2)) + ' ' + FloatToStr(Hypot(3, 4)));
  { Format: %e with an explicit precision (without one the dialect shows 15 digits and Free Pascal 17). }
  WriteLn(Format('%.3e|%.8e|%n|%.1n|%10.2n|%.0n|', [-0.000123456, 1234.5678, 1234567.891, -1234.56, 12.345, 999.5]));
  WriteLn(Format('%1:s %0:s %s|%2:d %d', ['a', 'b', 5, 6]));
  WriteLn(Format('%*d|%-*d|%.*f|%5.3d|%-6.3d|', [5, 42, 4, 7, 2, 3.14159, 7, -7]));
  WriteLn(Format('%5s|%-5s|%x|%.4x|%u|%.1s|%%', ['ab', 'cd', 255, 255, 42, 'xyz']));
  try
    WriteLn(Format('%d', ['text']));
  except
    on E: EConvertError do WriteLn('EConvertError');
  end;
end.
