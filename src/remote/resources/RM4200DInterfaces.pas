// The RM4200D interfaces of scripts (TPSImport_RM4200DInterfaces): the remote
// and its actions, methods in slot order.

type
  IRM4200DRemote = interface(IRemote) ['{01AF8DBD-F2CA-4C14-B82C-E86D473FDDA5}']
    Function GetCommunicationMode : TCommunicationMode;
    Procedure SetCommunicationMode( iValue : TCommunicationMode);
    Function GetSerialPort : string;
    Procedure SetSerialPort( iValue : string);
    Function GetHostname : string;
    Procedure SetHostname( iValue : string);
    Function GetTCPPort : word;
    Procedure SetTCPPort( iValue : word);
    Function GetLogicOnCommand( iIndex : integer) : string;
    Procedure SetLogicOnCommand( iIndex : integer; iValue : string);
    Function GetLogicOffCommand( iIndex : integer) : string;
    Procedure SetLogicOffCommand( iIndex : integer; iValue : string);
    Procedure SendPacket( iID : cardinal; iData : AnsiString);
    Procedure SetMonitorChannel( iNumber : byte; iLeft, iRight : word);
    Procedure SetPFL( iChannel : word; iValue, iAutoMute : boolean);
    Procedure SetAllPFLOff;
    Procedure SetFaderOn( iChannel : word; iValue : boolean);
    Procedure SetLogic( iAddress : word; iValue : boolean);
  end;

  IRM4200DAction = interface(IRemoteAction) ['{F9CED317-14F1-4361-B73C-4384D38B9E90}']
  end;

  IRM4200DSetAllPFLOffAction = interface(IRM4200DAction) ['{2AE2C07D-DD35-4099-9C5D-0A82991A70A9}']
  end;

  IRM4200DChannelValueAction = interface(IRM4200DAction) ['{DE0BFB57-83B2-4BE9-A8A7-A396B2138C28}']
    Function GetChannel : word;
    Procedure SetChannel( iValue : word);
    Function GetValue : boolean;
    Procedure SetValue( iValue : boolean);
  end;

  IRM4200DSetPFLAction = interface(IRM4200DChannelValueAction) ['{0F0DD893-39F4-41ED-824B-60ABC1E4D99D}']
    Function GetAutoMute : boolean;
    Procedure SetAutoMute( iValue : boolean);
  end;

  IRM4200DSetFaderOnAction = interface(IRM4200DChannelValueAction) ['{415AA592-8105-480D-BDA9-326753B82290}']
  end;

  IRM4200DSetLogicAction = interface(IRM4200DAction) ['{D33B1709-E7E7-4058-B4C2-449934B99C1C}']
    Function GetAddress : word;
    Procedure SetAddress( iValue : word);
    Function GetValue : boolean;
    Procedure SetValue( iValue : boolean);
  end;
