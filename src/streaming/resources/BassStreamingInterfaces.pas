// The streaming encoder's interfaces for scripts
// (TPSImport_BassStreamingInterfaces), each after its parent, methods in slot
// order. HSTREAM is the audio import's channel number.

type
  IEncoderConnection = interface(IConfigObject) ['{FA54A2F5-EB50-43D1-ABCE-91782E7DD920}']
    Function GetEncoderStream : HSTREAM;
    Procedure SetEncoderStream( iValue : HSTREAM);
    Function GetCustomCaption : string;
    Procedure SetCustomCaption( iValue : string);
    Function GetRegions : TRegions;
    Procedure SetRegions( iValue : TRegions);
    Function GetDSPPlugins : IBassDSPPluginList;
    Function GetState : TEncoderConnectionState;
    Function GetListeners : integer;
    Procedure SetStreamTitle( iTitle : string; iImmediately : boolean);
    Procedure ItemStarted( iItem : IPlaylistItem; iRegion : TRegion);
  end;

  IEncoderConnectionList = interface(IConfigObjectList) ['{61DA99D4-48CF-4F25-BF6A-8E632F637FD7}']
    Function GetItem( iIndex : integer) : IEncoderConnection;
    Function GetEncoderStream : HSTREAM;
    Procedure SetEncoderStream( iValue : HSTREAM);
    Procedure SetStreamTitle( iTitle : string; iImmediately : boolean);
    Procedure ItemStarted( iItem : IPlaylistItem; iRegion : TRegion);
  end;

  IBaseShoutcastEncoderConnection = interface(IEncoderConnection) ['{BBF70F7E-308E-4480-ADA8-3F9EF34382DA}']
    Function GetHostname : string;
    Procedure SetHostname( iValue : string);
    Function GetPort : integer;
    Procedure SetPort( iValue : integer);
    Function GetPassword : string;
    Procedure SetPassword( iValue : string);
    Function GetTitle : string;
    Procedure SetTitle( iValue : string);
    Function GetURL : string;
    Procedure SetURL( iValue : string);
    Function GetGenre : string;
    Procedure SetGenre( iValue : string);
    Function GetIRC : string;
    Procedure SetIRC( iValue : string);
    Function GetICQ : string;
    Procedure SetICQ( iValue : string);
    Function GetAIM : string;
    Procedure SetAIM( iValue : string);
    Function GetDescription : string;
    Procedure SetDescription( iValue : string);
    Function GetLogFormat : string;
    Procedure SetLogFormat( iValue : string);
    Function GetTitleUpdateDelay : integer;
    Procedure SetTitleUpdateDelay( iValue : integer);
    Function GetIncludeItemTypes : TPlaylistItemTypes;
    Procedure SetIncludeItemTypes( iValue : TPlaylistItemTypes);
    Function GetBitrate : integer;
    Procedure SetBitrate( iValue : integer);
    Function GetMode : TAudioMode;
    Procedure SetMode( iValue : TAudioMode);
    Function GetEncoderOptions : string;
    Procedure SetEncoderOptions( iValue : string);
    Function GetPublic : boolean;
    Procedure SetPublic( iValue : boolean);
    Function GetCountListeners : boolean;
    Procedure SetCountListeners( iValue : boolean);
    Function GetNoStreaming : boolean;
    Procedure SetNoStreaming( iValue : boolean);
    Function GetConnectDelay : integer;
    Procedure SetConnectDelay( iValue : integer);
    Function GetReconnectDelay : integer;
    Procedure SetReconnectDelay( iValue : integer);
  end;

  IShoutcastEncoderConnection = interface(IBaseShoutcastEncoderConnection) ['{1CF51524-B20E-41D1-9FC9-E2870E470311}']
  end;

  IIcecastEncoderConnection = interface(IBaseShoutcastEncoderConnection) ['{6DE960F5-9A89-448C-88CE-47C2A2BDA1F7}']
    Function GetMount : string;
    Procedure SetMount( iValue : string);
    Function GetAudioFormat : TBassStreamingFormat;
    Procedure SetAudioFormat( iValue : TBassStreamingFormat);
  end;

  IAircheckEncoderConnection = interface(IEncoderConnection) ['{5DB3EEFC-A63E-42D3-9CD6-2C11C3528DB9}']
    Function GetDirectory : string;
    Procedure SetDirectory( iValue : string);
    Function GetFilenameFormat : string;
    Procedure SetFilenameFormat( iValue : string);
    Function GetSplitDuration : integer;
    Procedure SetSplitDuration( iValue : integer);
    Function GetEncoderSettings : IBassFileEncoderSettings;
  end;

  IBassStreamingEncoder = interface(IBassAudioDevice) ['{E761031C-4833-41C7-918A-858FF6194692}']
    Function GetSamplerate : integer;
    Procedure SetSamplerate( iValue : integer);
    Function GetRecordSamplerate : integer;
    Procedure SetRecordSamplerate( iValue : integer);
    Function GetBufferSize : integer;
    Procedure SetBufferSize( iValue : integer);
    Function GetRecordDelay : integer;
    Procedure SetRecordDelay( iValue : integer);
    Function GetRecordDevice : integer;
    Procedure SetRecordDevice( iValue : integer);
    Function GetLiveFeedEnabled : boolean;
    Procedure SetLiveFeedEnabled( iValue : boolean);
    Function GetLocalOutputEnabled : boolean;
    Procedure SetLocalOutputEnabled( iValue : boolean);
    Function GetPlaybackDevice : integer;
    Procedure SetPlaybackDevice( iValue : integer);
    Function GetPlaybackSpeakers : integer;
    Procedure SetPlaybackSpeakers( iValue : integer);
    Function GetOptions : TEncoderOptions;
    Procedure SetOptions( iValue : TEncoderOptions);
    Function GetState : TEncoderState;
    Procedure Connect( iAsync : boolean);
    Procedure Disconnect;
    Procedure GetLevel( var oLeft, oRight : single);
    Function GetConnections : IEncoderConnectionList;
    Function GetDSPPlugins : IBassDSPPluginList;
    Function GetListeners : integer;
  end;

  IBassStreamingModule = interface(IModule) ['{B8F6249C-A028-4401-8486-967B42DC0645}']
    Function GetEncoder : IBassStreamingEncoder;
  end;

  IBassStreamingConfigPage = interface(IUnknown) ['{86889DEB-D38E-4618-B53C-199C8B5EE25C}']
  end;
