// The audio engine's interfaces for scripts (TPSImport_BassInterfaces), each
// after its parent, methods in slot order.

type
  IBassMixer = interface(IUnknown) ['{E72E375A-C483-4E93-9A1C-CB55F97C0C47}']
    Function GetChannel : cardinal;
    Function GetChannelCount : integer;
    Function GetSamplerate : integer;
  end;

  IBassAudioDevice = interface(IAudioDevice) ['{D1D1B42D-06CD-4098-AF72-027412A8DA92}']
    Function UseMixer : boolean;
    Function GetMixer : IBassMixer;
    Function GetMixerSpeakers : integer;
  end;

  IConfigurableBassAudioDevice = interface(IBassAudioDevice) ['{95EBD8E1-818A-416A-BC25-BF75F9E23975}']
    Function GetDevice : integer;
    Procedure SetDevice( iValue : integer);
    Function GetSpeakers : integer;
    Procedure SetSpeakers( iValue : integer);
  end;

  IBassNativeAudioDevice = interface(IConfigurableBassAudioDevice) ['{D81C5522-43A3-4C30-82FE-C1059ACD4D87}']
  end;

  IBassMixAudioDevice = interface(IConfigurableBassAudioDevice) ['{DC5DBE79-1F1F-48A5-9A14-B7A726270256}']
  end;

  IDeviceLocker = interface(IUnknown) ['{F37BC7F5-797B-48C7-AC42-C75FB4323186}']
  end;

  IBassManager = interface(IUnknown) ['{2805BD70-D4BC-4089-8FD3-8B3365C55DC7}']
    Function GetDeviceList : IStrings;
    Function GetDeviceOptions( iDevice : integer) : TBassNativeDeviceOptions;
    Function GetDeviceSamplerate( iDevice : integer) : integer;
    Function GetDeviceBufferSize( iDevice : integer) : integer;
    Procedure AcquireDevice( iDevice : integer; iExtraFlags : cardinal);
    Procedure ReleaseDevice( iDevice : integer);
    Procedure AcquireRecordDevice( iDevice : integer);
    Procedure ReleaseRecordDevice( iDevice : integer);
    Function AcquireMixer( iDevice : integer; iSpeakers : integer) : cardinal;
    Procedure ReleaseMixer( iDevice : integer; iSpeakers : integer);
  end;

  IBassAudioModule = interface(IModule) ['{C288F77F-5697-49BA-8144-E156E999FCC3}']
    Function GetMaxDevice : integer;
    Function GetDeviceSamplerate( iDevice : integer) : integer;
    Procedure SetDeviceSamplerate( iDevice : integer; iValue : integer);
    Function GetDeviceBufferSize( iDevice : integer) : integer;
    Procedure SetDeviceBufferSize( iDevice : integer; iValue : integer);
    Function GetDeviceOptions( iDevice : integer) : TBassNativeDeviceOptions;
    Procedure SetDeviceOptions( iDevice : integer; iValue : TBassNativeDeviceOptions);
    Function GetPlugins : IStrings;
    Procedure AcquireDevice( iDevice : integer; iExtraFlags : cardinal);
    Procedure ReleaseDevice( iDevice : integer);
  end;

  IBassHTTPSharedStream = interface(IUpdateObject) ['{523BE8AA-7C0D-43D9-88BA-1E64B345F2B4}']
    Procedure RegisterClientStream( iStream : cardinal);
    Procedure UnregisterClientStream( iStream : cardinal);
    Function GetURL : string;
    Function GetChannels : integer;
    Function GetSampleRate : integer;
    Function GetIsFloat : boolean;
    Function GetStreamTitle : string;
    Function GetSongTitle : string;
  end;

  IBassDSPPlugin = interface(IUpdateObject) ['{7DA02831-C8E6-4142-A96D-AA83C1E196E6}']
    Function GetCaption : string;
    Procedure LoadConfig( iCategory, iSection, iPrefix : string);
    Procedure SaveConfig( iCategory, iSection, iPrefix : string);
    Function GetPriority : integer;
    Procedure SetPriority( iValue : integer);
    Procedure Attach( iChannel : cardinal);
    Procedure Reattach;
    Procedure Detach;
  end;

  IBassDSPPluginList = interface(IBaseList) ['{CDD04EBA-691D-4C11-B5A1-D5C884C5939B}']
    Function GetItem( iIndex : integer) : IBassDSPPlugin;
    Procedure LoadConfig( iCategory, iSection : string);
    Procedure SaveConfig( iCategory, iSection : string);
    Procedure Attach( iChannel : cardinal);
    Procedure Detach;
  end;

  IBassFileEncoderSettings = interface(IConfigObject) ['{F2F36A64-1692-4AC5-BF8E-122F901C75A6}']
    Function GetAudioFormat : TEncoderFileFormat;
    Procedure SetAudioFormat( iValue : TEncoderFileFormat);
    Function GetBitrate : integer;
    Procedure SetBitrate( iValue : integer);
    Function GetMode : TEncoderStereoMode;
    Procedure SetMode( iValue : TEncoderStereoMode);
    Function GetEncoderOptions : string;
    Procedure SetEncoderOptions( iValue : string);
    Function GetExtension : string;
    Procedure Assign( iValue : IBassFileEncoderSettings);
    Function GetSummary : string;
    Function SetupEncoder( iStream : cardinal; var Filename : string; iLimit : TTimeValue) : cardinal;
  end;
