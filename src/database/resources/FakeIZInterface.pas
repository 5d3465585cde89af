// The base of the SQL layer's interfaces as scripts see them: it adds no
// methods, so their own methods take the slots right after IUnknown's.

type
  IZInterface = interface(IUnknown) ['{3A65D33F-33DA-4129-A18C-7C5F2EEC6D19}']
  end;
