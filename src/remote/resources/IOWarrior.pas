// The IO-Warrior pins of scripts (TIOWarriorScriptPlugin): the remote's
// interface and the function that finds the remotes.

type
  IIOWarriorRemote = interface(IRemote) ['{04F3C304-AB36-4DC8-A206-A94F0F31423D}']
    Function GetPort( iPort : integer) : boolean;
    Procedure SetPort( iPort : integer; iValue : boolean);
    Function GetSerial : string;
    Procedure SetSerial( iValue : string);
    Function GetPortOn : TStringList;
    Function GetPortOff : TStringList;
  end;

function IOWarriorRemote(iIndex: integer): IIOWarriorRemote;
