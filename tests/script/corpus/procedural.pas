program Procedural;
{$IFDEF FPC}uses SysUtils;{$ENDIF}
type
  TIntFunc = function(x: Integer): Integer;
  TStep = procedure(var n: Integer; const Tag: string);
  TPoint = record
    X, Y: Integer;
    Name: string;
  end;
  THolder = record
    Inner: TPoint;
    Count: Integer;
  end;
var
  f, g: TIntFunc;
  step: TStep;
  n, i, X: Integer;
  p: TPoint;
  h: THolder;
  points: array of TPoint;
  log: string;

function Twice(x: Integer): Integer;
begin
  Result := x * 2;
end;

function Square(x: Integer): Integer;
begin
  Result := x * x;
end;

procedure Bump(var n: Integer; const Tag: string);
begin
  n := n + 10;
  log := log + Tag;
end;

function Apply(fn: TIntFunc; x: Integer): Integer;
begin
  Result := fn(fn(x));
end;

function Pick(n: Integer): TIntFunc;
begin
  if n = 0 then
    Result := @Twice
  else
    Result := @Square;
end;

function MakePoint(x: Integer): TPoint;
begin
  Result.X := x;
  Result.Y := -x;
  Result.Name := 'made';
end;

begin
  f := @Twice;
  g := Square;
  WriteLn(IntToStr(f(5)) + ' ' + IntToStr(g(5)) + ' ' + IntToStr(Apply(@Square, 3)) + ' ' + IntToStr(Apply(f, 3)));
  if Assigned(f) and (@f <> nil) then
    WriteLn('assigned');
  f := nil;
  if not Assigned(f) then
    WriteLn('nil');
  f := Pick(1);
  WriteLn(IntToStr(f(7)));
  step := @Bump;
  n := 1;
  step(n, 'a');
  step(n, 'b');
  WriteLn(IntToStr(n) + ' ' + log);

  X := 100;
  with p do
  begin
    X := 1;
    Y := 2;
    Name := 'p';
  end;
  WriteLn(IntToStr(p.X) + ' ' + IntToStr(p.Y) + ' ' + p.Name + ' ' + IntToStr(X));
  with h, Inner do
  begin
    Count := 3;
    X := 7;
    Name := Name + 'q';
  end;
  WriteLn(IntToStr(h.Count) + ' ' + IntToStr(h.Inner.X) + ' ' + h.Inner.Name);
  SetLength(points, 3);
  for i := 0 to 2 do
    with points[i] do
    begin
      X := i * i;
      Name := IntToStr(i);
    end;
  for i := 0 to 2 do
    WriteLn(points[i].Name + '=' + IntToStr(points[i].X));
  with MakePoint(4) do
    WriteLn(Name + ' ' + IntToStr(X + Y));
end.
