// The standard controls: buttons, labels, one-line and multi-line edits,
// check boxes, combo boxes and list boxes. A button with a ModalResult other
// than mrNone ends the modal run of its form with that result after its
// OnClick. Items and Lines are the control's own lists: changing them changes
// what the control shows.

type
  TButton = interface(TWinControl) ['{50006B94-7FCE-4C70-AAEF-A3D3CB45402E}']
    function GetCaption: string;
    procedure SetCaption(const Value: string);
    function GetModalResult: TModalResult;
    procedure SetModalResult(Value: TModalResult);
    property Caption: string read GetCaption write SetCaption;
    property ModalResult: TModalResult read GetModalResult write SetModalResult;
  end;

  TLabel = interface(TControl) ['{F0CBDC51-0B9A-4A1A-9E8A-C6CDD0255530}']
    function GetCaption: string;
    procedure SetCaption(const Value: string);
    property Caption: string read GetCaption write SetCaption;
  end;

  TEdit = interface(TWinControl) ['{F84887C7-3D1D-446D-9253-0BE543742AA3}']
    function GetText: string;
    procedure SetText(const Value: string);
    property Text: string read GetText write SetText;
  end;

  TMemo = interface(TWinControl) ['{E0A74B71-184A-4544-8F10-B670F38DE427}']
    function GetText: string;
    procedure SetText(const Value: string);
    function GetLines: TStrings;
    property Text: string read GetText write SetText;
    property Lines: TStrings read GetLines;
  end;

  TCheckBox = interface(TWinControl) ['{897B1524-12DE-411D-9F5B-289FC8760C8B}']
    function GetCaption: string;
    procedure SetCaption(const Value: string);
    function GetChecked: Boolean;
    procedure SetChecked(Value: Boolean);
    property Caption: string read GetCaption write SetCaption;
    property Checked: Boolean read GetChecked write SetChecked;
  end;

  // The text can be typed or chosen from the items; ItemIndex is -1 when no item is chosen.
  TComboBox = interface(TWinControl) ['{8F5B4078-9101-41E1-8DEE-0866197C77E1}']
    function GetText: string;
    procedure SetText(const Value: string);
    function GetItems: TStrings;
    function GetItemIndex: Integer;
    procedure SetItemIndex(Value: Integer);
    property Text: string read GetText write SetText;
    property Items: TStrings read GetItems;
    property ItemIndex: Integer read GetItemIndex write SetItemIndex;
  end;

  TListBox = interface(TWinControl) ['{A4CB324F-0615-4DAB-B377-73AAF9072366}']
    function GetItems: TStrings;
    function GetItemIndex: Integer;
    procedure SetItemIndex(Value: Integer);
    property Items: TStrings read GetItems;
    property ItemIndex: Integer read GetItemIndex write SetItemIndex;
  end;
