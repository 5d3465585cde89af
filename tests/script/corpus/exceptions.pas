program Exceptions;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
var
  i: Integer;

procedure Level(n: Integer);
begin
  try
    WriteLn('enter ' + IntToStr(n));
    if n = 0 then
      raise EConvertError.Create('bottom');
    Level(n - 1);
  finally
    WriteLn('leave ' + IntToStr(n));
  end;
end;

function Guarded: Integer;
begin
  Result := 1;
  try
    Result := 2;
    Exit;
  finally
    WriteLn('finally after exit');
  end;
end;

begin
  try
    Level(2);
  except
    on E: EDivByZero do
      WriteLn('wrong handler');
    on E: EConvertError do
      WriteLn('caught ' + E.Message);
  end;
  try
    i := 0;
    i := 10 div i;
  except
    on E: EDivByZero do
      WriteLn('division: ' + E.Message);
  end;
  try
    i := StrToInt('12x');
  except
    on E: Exception do
      WriteLn(E.ClassName + ': ' + E.Message);
  end;
  try
    try
      raise Exception.Create('first');
    except
      WriteLn('handling');
      raise;
    end;
  except
    on E: Exception do
      WriteLn('again ' + E.Message);
  end;
  WriteLn(IntToStr(Guarded));
end.
