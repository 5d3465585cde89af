// The native object of the interface-call benchmark.

type
  ICounter = interface(IUnknown) ['{5B61984A-7526-4FD0-A5A6-2785FDA02A0B}']
    function Next(i: Integer): Integer;
  end;

function Counter: ICounter;
