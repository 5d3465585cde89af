program Data;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
type
  TPoint = record
    X, Y: Integer;
    Name: string;
  end;
  TGrid = array[1..3] of array[0..1] of Integer;
var
  p, q: TPoint;
  grid, copy2: TGrid;
  list, alias: array of string;
  i, j: Integer;

function Sum(const g: TGrid): Integer;
var
  a, b: Integer;
begin
  Result := 0;
  for a := 1 to 3 do
    for b := 0 to 1 do
      Result := Result + g[a][b];
end;

procedure Move(var pt: TPoint; dx: Integer);
begin
  pt.X := pt.X + dx;
end;

function Fib(n: Integer): Integer;
begin
  if n < 2 then
    Result := n
  else
    Result := Fib(n - 1) + Fib(n - 2);
end;

begin
  p.X := 1;
  p.Y := 2;
  p.Name := 'p';
  q := p;
  q.X := 10;
  Move(p, 5);
  WriteLn(IntToStr(p.X) + ' ' + IntToStr(q.X) + ' ' + q.Name);
  for i := 1 to 3 do
    for j := 0 to 1 do
      grid[i][j] := i * 10 + j;
  copy2 := grid;
  copy2[1][0] := 0;
  WriteLn(IntToStr(Sum(grid)) + ' ' + IntToStr(Sum(copy2)));
  SetLength(list, 2);
  list[0] := 'a';
  list[1] := 'b';
  alias := list;
  alias[0] := 'z';
  SetLength(list, 3);
  list[2] := 'c';
  WriteLn(list[0] + list[1] + list[2] + ' ' + IntToStr(Length(alias)) + ' ' + IntToStr(High(list)));
  WriteLn(IntToStr(Fib(15)));
end.
