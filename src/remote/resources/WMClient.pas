// The window-message client of scripts (TWMClientScriptPlugin): the remote's
// interface, the function that finds the remotes and the one that sets an
// output of the partner program.

type
  IWMClientRemote = interface(IUnknown) ['{1F0708AD-5F7A-46A3-9308-EFC560CDA4BB}']
    Procedure SetOutput( iNumber : integer; iValue : integer);
    Function GetWindowName : string;
    Procedure SetWindowName( iValue : string);
    Function GetRegisterMessage : string;
    Procedure SetRegisterMessage( iValue : string);
    Function GetUnregisterMessage : string;
    Procedure SetUnregisterMessage( iValue : string);
    Function GetSetOutputMessage : string;
    Procedure SetSetOutputMessage( iValue : string);
    Function GetMessages : TStringList;
  end;

function WMClientRemote(iIndex: integer): IWMClientRemote;
procedure SetWMClientOutput(iIndex, iNumber, iValue: integer);
