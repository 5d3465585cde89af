type
  ISmall = interface(IUnknown) ['{0D6E3A51-7B2C-4E98-B1F0-5C4A9D8E7F44}']
    function GetValue: Integer;
    procedure SetValue(Value: Integer);
  end;
