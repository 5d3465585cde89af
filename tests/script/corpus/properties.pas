program Properties;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
type
  IThing = interface ['{00000000-0000-0000-0000-0000000000AA}']
    function GetName: string;
    procedure SetName(const Value: string);
    function GetCount: Integer;
    property Name: string read GetName write SetName;
    property Count: Integer read GetCount;
    property Caption: string write SetName;
  end;
var
  t: IThing;
  s: string;
begin
  s := 'none';
  if t <> nil then
  begin
    t.Name := 'x' + t.Name;
    t.Caption := t.Name;
    with t do
    begin
      Name := 'y';
      s := Name + IntToStr(Count);
    end;
  end;
  WriteLn(s);
end.
