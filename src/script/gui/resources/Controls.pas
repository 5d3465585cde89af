// The base of the controls scripts put on their forms: position and size in
// pixels (of the form's client area for a control, of the screen for a form),
// visibility, the enabled state and the click handler. Controls and forms
// exist only while a script runs on the window thread of a program with
// windows; making one elsewhere raises.

const
  mrNone: Integer = 0;
  mrOk: Integer = 1;
  mrCancel: Integer = 2;
  mrAbort: Integer = 3;
  mrRetry: Integer = 4;
  mrIgnore: Integer = 5;
  mrYes: Integer = 6;
  mrNo: Integer = 7;
  mrAll: Integer = 8;
  mrNoToAll: Integer = 9;
  mrYesToAll: Integer = 10;

type
  TModalResult = Integer;

  // Every control and form; the Sender of a click.
  TObject = interface(IUnknown) ['{9893A90E-F92A-4F58-9944-13F7DB40A4FD}']
  end;

  TNotifyEvent = procedure(Sender: TObject);

  TWinControl = interface(IUnknown) ['{6BCAEA2C-8A2A-4047-8BBE-0289A8EA3CFE}'];

  TControl = interface(TObject) ['{40D2CFE2-8F4D-4BC8-8C89-C88DBC3A207E}']
    function GetLeft: Integer;
    procedure SetLeft(Value: Integer);
    function GetTop: Integer;
    procedure SetTop(Value: Integer);
    function GetWidth: Integer;
    procedure SetWidth(Value: Integer);
    function GetHeight: Integer;
    procedure SetHeight(Value: Integer);
    procedure SetBounds(ALeft, ATop, AWidth, AHeight: Integer);
    function GetVisible: Boolean;
    procedure SetVisible(Value: Boolean);
    function GetEnabled: Boolean;
    procedure SetEnabled(Value: Boolean);
    // A control shows on its parent, which is a form.
    function GetParent: TWinControl;
    procedure SetParent(Value: TWinControl);
    procedure SetOnClick(Value: TNotifyEvent);
    procedure Show;
    procedure Hide;
    // Destroys the control (a form with its controls); using it afterwards raises.
    procedure Free;
    property Left: Integer read GetLeft write SetLeft;
    property Top: Integer read GetTop write SetTop;
    property Width: Integer read GetWidth write SetWidth;
    property Height: Integer read GetHeight write SetHeight;
    property Visible: Boolean read GetVisible write SetVisible;
    property Enabled: Boolean read GetEnabled write SetEnabled;
    property Parent: TWinControl read GetParent write SetParent;
    property OnClick: TNotifyEvent write SetOnClick;
  end;

  TWinControl = interface(TControl) ['{6BCAEA2C-8A2A-4047-8BBE-0289A8EA3CFE}']
    procedure SetFocus;
    function Focused: Boolean;
  end;
