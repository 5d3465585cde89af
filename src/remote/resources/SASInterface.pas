// The SAS interfaces of scripts (TPSImport_SASInterface): the remote with its
// two transports and the SAS actions, methods in slot order.

type
  ISASRemote = interface(IUnknown) ['{4D68E450-4D2D-4159-999F-B197B4B045FB}']
    Function GetPlayerSourceName( iPlaylist, iPlayer : integer) : string;
    Procedure SetPlayerSourceName( iPlaylist, iPlayer : integer; iValue : string);
    Function GetPlayerGPI( iPlaylist, iPlayer : integer) : byte;
    Procedure SetPlayerGPI( iPlaylist, iPlayer : integer; iValue : byte);
    Function GetPlayerOptions( iPlaylist, iPlayer : integer) : TSASPlayerOptions;
    Procedure SetPlayerOptions( iPlaylist, iPlayer : integer; iValue : TSASPlayerOptions);
    Function GetGPIOnCommand( iIndex : integer) : string;
    Procedure SetGPIOnCommand( iIndex : integer; iValue : string);
    Function GetGPIOffCommand( iIndex : integer) : string;
    Procedure SetGPIOffCommand( iIndex : integer; iValue : string);
    Function GetOtherSources : IStrings;
    Procedure SetOtherSources( iValue : IStrings);
    Procedure SendCommand( iCommand : byte; iData : AnsiString);
    Function GetFader( iSourceName : string) : byte;
    Function GetAllSources : IStrings;
    Procedure SetFaderInputGain( iSourceName : string; iLevel : ShortInt);
    Procedure SetFaderLevel( iSourceName : string; iLevel : ShortInt; iFadeTime : word);
    Procedure SetPrelisten1On( iSourceName : string);
    Procedure SetPrelisten1Off( iSourceName : string);
    Procedure SetGPI( iNumber, iValue : byte);
    Procedure SetFaderStart( iSourceName : string; iStatus : byte);
    Procedure FetchFaderStatus( iSourceName : string);
    Function GetFaderStatus( iSourceName : string) : byte;
    Procedure FetchFaderLevel( iSourceName : string);
    Function GetFaderLevel( iSourceName : string) : ShortInt;
  end;

  ISerialSASRemote = interface(ISASRemote) ['{5AFDB5EA-3A10-44D3-BD85-CF196BE14FF0}']
    Function GetPort : string;
    Procedure SetPort( iValue : string);
  end;

  IIPSASRemote = interface(ISASRemote) ['{9ED31702-B9B4-4EFE-A4D9-A64189F703C4}']
    Function GetHost : string;
    Procedure SetHost( iValue : string);
    Function GetPort : integer;
    Procedure SetPort( iValue : integer);
  end;

  ISASAction = interface(IRemoteAction) ['{5C225645-D3C2-4422-864C-DAA76AA13AA7}']
  end;

  ISASSourceAction = interface(ISASAction) ['{FA56E612-4453-4B89-8EA4-DB54CC32DAE0}']
    Function GetSourceName : string;
    Procedure SetSourceName( iValue : string);
  end;

  ISASSourceLevelAction = interface(ISASSourceAction) ['{99BA79EA-ACC0-4B8F-8289-935B451B178B}']
    Function GetLevel : ShortInt;
    Procedure SetLevel( iValue : ShortInt);
  end;

  ISASSetFaderLevelAction = interface(ISASSourceLevelAction) ['{3E1C192C-35CF-4ECD-987E-60CDA3F5B1BB}']
    Function GetFadeTime : word;
    Procedure SetFadeTime( iValue : word);
  end;

  ISASSetFaderInputGainAction = interface(ISASSourceLevelAction) ['{6F0928BD-3CC8-4C51-AA68-9736D4AB8B76}']
  end;

  ISASSetPFLOnAction = interface(ISASSourceAction) ['{F251BBB8-DFCB-4BFF-B8A1-FF56D31302BD}']
  end;

  ISASSetPFLOffAction = interface(ISASSourceAction) ['{515BA2A4-5EAB-43E1-8BC2-69F1E74C778A}']
  end;

  ISASSetFaderStartOnAction = interface(ISASSourceAction) ['{975E7EA8-95B5-4747-8AD1-7D3B1E548D5B}']
  end;

  ISASSetFaderStartOffAction = interface(ISASSourceAction) ['{96259C73-EFA5-4A5F-9330-4103A858D9BE}']
  end;

  ISASSetGPIAction = interface(ISASAction) ['{4BDF7DC2-FE1B-4E49-8F7A-F283E4C5C301}']
    Function GetNumber : byte;
    Procedure SetNumber( iValue : byte);
  end;

  ISASSetGPIOnAction = interface(ISASSetGPIAction) ['{8A1F1200-B24F-4D2A-B944-37444C26228C}']
  end;

  ISASSetGPIOffAction = interface(ISASSetGPIAction) ['{782935AE-1156-40A3-A299-762217473B91}']
  end;
