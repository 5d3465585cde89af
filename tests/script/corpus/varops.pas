program VarOps;
{$IFDEF FPC}uses SysUtils, Variants;{$ENDIF}
{ Operators between two Variants. Where the dialect differs from Free Pascal
  it is left out here and tested on its own: Unassigned in arithmetic stands
  for the other operand's empty value (Free Pascal gives Unassigned), and any
  operation with Null gives Null (Free Pascal gives 1 for "Null or 1"). }
var
  ops: array[0..13] of string;

function Apply(x, y: Variant; op: Integer): Variant;
begin
  case op of
    0: Result := x + y;
    1: Result := x - y;
    2: Result := x * y;
    3: Result := x / y;
    4: Result := x div y;
    5: Result := x mod y;
    6: Result := x = y;
    7: Result := x < y;
    8: Result := x > y;
    9: Result := x <> y;
    10: Result := x and y;
    11: Result := x or y;
    12: Result := x xor y;
  else
    Result := x <= y;
  end;
end;

procedure Show(const Title: string; x, y: Variant; op: Integer);
begin
  try
    WriteLn(Title + ' ' + ops[op] + ' = ' + VarToStr(Apply(x, y, op)));
  except
    on E: EVariantError do WriteLn(Title + ' ' + ops[op] + ': cannot convert');
    on E: EDivByZero do WriteLn(Title + ' ' + ops[op] + ': ' + E.Message);
    on E: EZeroDivide do WriteLn(Title + ' ' + ops[op] + ': ' + E.Message);
    on E: EInvalidOp do WriteLn(Title + ' ' + ops[op] + ': ' + E.Message);
  end;
end;

var
  i: Integer;
  a, b: Variant;
begin
  ops[0] := '+'; ops[1] := '-'; ops[2] := '*'; ops[3] := '/'; ops[4] := 'div'; ops[5] := 'mod'; ops[6] := '=';
  ops[7] := '<'; ops[8] := '>'; ops[9] := '<>'; ops[10] := 'and'; ops[11] := 'or'; ops[12] := 'xor'; ops[13] := '<=';
  for i := 0 to 13 do
  begin
    Show('1, 2', 1, 2, i);
    Show('7, 2.5', 7, 2.5, i);
    Show('''3'', ''4''', '3', '4', i);
    Show('''3'', 4', '3', 4, i);
    Show('4, ''3''', 4, '3', i);
    Show('''ab'', 1', 'ab', 1, i);
    Show('''10'', ''9''', '10', '9', i);
    Show('True, 1', True, 1, i);
    Show('''a'', ''B''', 'a', 'B', i);
    Show('-7, 2', -7, 2, i);
    if i <> 3 then
      Show('True, False', True, False, i);
    if (i < 6) and (i <> 3) then
      Show('5, 0', 5, 0, i);
    if i >= 6 then
      Show('True, ''True''', True, 'True', i);
    if (i >= 6) and ((i < 10) or (i = 13)) then
    begin
      Show('Null, 1', Null, 1, i);
      Show('Null, Null', Null, Null, i);
      Show('Unassigned, 1', Unassigned, 1, i);
      Show('Unassigned, ''a''', Unassigned, 'a', i);
      Show('Unassigned, -1', Unassigned, -1, i);
      Show('Unassigned, Unassigned', Unassigned, Unassigned, i);
      Show('3, 3.0', 3, 3.0, i);
    end;
  end;
  Show('5, 0', 5, 0, 3);
  Show('0, 0', 0, 0, 3);
  Show('5.5, 0.0', 5.5, 0.0, 3);
  a := 9223372036854775807;
  b := 1;
  WriteLn('max + 1 = ' + VarToStr(a + b));
  a := 1.5;
  b := '2';
  WriteLn('1.5 + ''2'' = ' + VarToStr(a + b));
  a := -7;
  WriteLn('-a = ' + VarToStr(-a) + ', not a = ' + VarToStr(not a));
end.
