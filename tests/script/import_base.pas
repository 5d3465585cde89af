const
  BaseCount: Integer = 3;

type
  TPair = record
    A, B: Integer;
  end;

  IBaseThing = interface(IUnknown) ['{08A63CA6-3446-43A7-9918-70ECC789CFFB}']
    function GetName: string;
  end;
