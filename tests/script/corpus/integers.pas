program Integers;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var
  i: Integer;
  b: Byte;
  w: Word;
  s: ShortInt;
  c: Cardinal;
  big: Int64;
begin
  i := 2147483647;
  i := i + 1;
  WriteLn(IntToStr(i));
  b := 250;
  b := b + 10;
  WriteLn(IntToStr(b));
  w := 0;
  w := w - 1;
  WriteLn(IntToStr(w));
  s := 127;
  Inc(s);
  WriteLn(IntToStr(s));
  c := 0;
  Dec(c);
  WriteLn(IntToStr(c));
  big := 9223372036854775807;
  WriteLn(IntToStr(big));
  WriteLn(IntToStr(-7 div 2) + ' ' + IntToStr(-7 mod 2) + ' ' + IntToStr(7 div -2) + ' ' + IntToStr(7 mod -2));
  WriteLn(IntToStr(1 shl 10) + ' ' + IntToStr(1024 shr 3) + ' ' + IntToStr(6 and 3) + ' ' + IntToStr(6 or 3) + ' ' + IntToStr(6 xor 3));
  WriteLn(IntToStr(2 + 3 * 4 - 10 div 3 mod 2));
  WriteLn(IntToStr(Abs(-5)) + ' ' + IntToStr(Sqr(7)) + ' ' + IntToStr(Ord(Odd(3))));
  WriteLn(IntToHex(48879, 6) + ' ' + IntToStr($FF));
  WriteLn(IntToStr(StrToInt('-123') + StrToIntDef('x', 7)));
end.
