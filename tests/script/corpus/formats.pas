program Formats;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var
  i: Integer;
  d: Double;
begin
  i := 42;
  d := 3.14159;
  WriteLn(Format('%d|%5d|%-5d|%s|%x|%%', [i, i, -i, 'text', 255]));
  WriteLn(Format('%.2f|%8.3f|%f|%-8.1f|', [d, d, 2.5, -d]));
  WriteLn(Format('[%10s][%-6s][%.2s]', ['right', 'left', 'cut']));
  WriteLn(Format('%s and %s', ['a', 'b']) + Format('', []));
  WriteLn(Format('%s%d', ['c', 7]));
  try
    WriteLn(Format('%d', ['not a number']));
  except
    on E: EConvertError do
      WriteLn('bad format');
  end;
end.
