// Uses the record, constant and interface of import_base.pas.
const
  UseCount: Integer = BaseCount;

type
  IUseThing = interface(IBaseThing) ['{62E9BF0A-BA20-402F-B856-908B952EDD33}']
    function Sum(P: TPair): Integer;
    function Swapped(P: TPair): TPair;
  end;

function MakeThing: IUseThing;
