// The D.MAX interface of scripts; GetPort and SetPort come from IBaseComPortRemote.

type
  IDMAXRemote = interface(IBaseComPortRemote) ['{B1DDD645-C627-410A-9682-32101CB6DB5E}']
    Function GetCommand( iKey : TDMAXKey; iChannel : byte; iStatus : boolean) : string;
    Procedure SetCommand( iKey : TDMAXKey; iChannel : byte; iStatus : boolean; iValue : string);
    Function GetChannelOfFader( iFader : byte) : byte;
    Procedure SetGoStatus( iFader : byte; iStatus : boolean);
  end;
