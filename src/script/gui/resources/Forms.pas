// Forms: windows a script fills with controls and shows modally. ShowModal
// returns when a button with a ModalResult is clicked, ModalResult is set,
// Close is called (mrCancel) or the window is closed (mrCancel), and gives
// that result.

type
  TForm = interface(TWinControl) ['{23DDE763-5EDD-4EFD-B1C7-B98C67F77746}']
    function GetCaption: string;
    procedure SetCaption(const Value: string);
    function GetModalResult: TModalResult;
    procedure SetModalResult(Value: TModalResult);
    function ShowModal: Integer;
    procedure Close;
    property Caption: string read GetCaption write SetCaption;
    property ModalResult: TModalResult read GetModalResult write SetModalResult;
  end;
