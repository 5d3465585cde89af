type
  IBroken = interface(IUnknown)
    function F: Integer;
  end;
