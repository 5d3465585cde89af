// The core interfaces of scripts: the instance, configuration, factory, logger,
// messages, lists, playlists and items, audio, players, playback, cart wall,
// event lists, actions, remotes, databases and modules. Each interface lists
// its methods in the slot order of the native interface: a script call of the
// n-th method runs the native method in the n-th slot.

// Types the declarations use that no other import declares.
type
  TGUID = record
    D1: Cardinal;
    D2, D3: Word;
    D4: array[0..7] of Byte;
  end;
  TPeakData = array[0..4095] of Single;

  IDispatch = interface(IUnknown) ['{00020400-0000-0000-C000-000000000046}']
  end;

  // A list of interface references.
  IInterfaceList = interface(IUnknown) ['{8B5747E5-E058-4572-8AB2-3FF4966EE222}']
    function GetCount: Integer;
    function Get(Index: Integer): IUnknown;
  end;

  // An object that reads and writes itself from and to a stream.
  IStreamPersist = interface(IUnknown) ['{AA915FEE-89D0-45BA-AC40-9886DE37A341}']
    procedure LoadFromStream(Stream: TStream);
    procedure SaveToStream(Stream: TStream);
  end;

type
  IPlaylistItem = interface(IUnknown) ['{3F7CD9B8-D90C-46AC-9373-720A1423AB4C}'];
  IFilePlaylistItem = interface(IUnknown) ['{25B41388-72A2-41CE-A08C-6D976D3ADF62}'];
  IPlayerControl = interface(IUnknown) ['{0235F31F-3CAA-49E0-8CA5-0BAFBC944F23}'];
  IPlaybackControl = interface(IUnknown) ['{321C3BC2-1FBC-4326-B55A-51BA6E04B136}'];
  IPlaylist = interface(IUnknown) ['{080ABDEE-191D-4702-9A5E-C4BFE8EA815F}'];
  IEventList = interface(IUnknown) ['{B34BB4C4-FDEB-4EEA-9AFD-ABEE4CEA6FE0}'];
  IEventListItem = interface(IUnknown) ['{5402B57F-BB8C-403E-8B7D-454C854A0E88}'];
  IAudioSource = interface(IUnknown) ['{0B8D395B-7B1C-4E20-84C5-7A15853D272B}'];
  IDatabase = interface(IUnknown) ['{66386898-74FF-40C7-AC37-95C3034B9214}'];
  IEngine = interface(IUnknown) ['{2CAF4D73-7981-4BFC-ADAA-026A00539379}'];
  IComPort = interface(IUnknown) ['{B5931A7C-4F77-483F-8E95-D1C77CD046A3}'];
  IConfiguration = interface(IUnknown) ['{76548E84-3866-4225-BBE5-091CBFD802E2}'];
  IAudioDevice = interface(IUnknown) ['{08A3010F-D7EC-4229-AF2B-3235C1F103DF}'];
  IAudioDeviceList = interface(IUnknown) ['{7581B187-AD10-472D-8B0C-4FFD45DE6DC5}'];
  IInstanceData = interface(IUnknown) ['{B53DF081-12FE-4446-821F-C72D15725906}'];
  IStrings = interface(IUnknown) ['{A6212977-E9D0-4D30-BB9F-A4EDDD956125}'];
  IClientList = interface(IUnknown) ['{0A3567CE-07A9-4DF1-A01D-D53BD9F34763}'];
  IBaseMessage = interface(IUnknown) ['{48B8FA1A-685C-4A01-B672-4A3B5F94CC80}'];
  IFileTypeHandler = interface(IUnknown) ['{CF882EA3-2608-46F9-9B0C-BA0FF86F97D2}'];
  IPersistentPlaylistItemMetadata = interface(IUnknown) ['{FC5BB21C-94CC-4271-A50A-C5549C2111F6}'];
  IRunnable = interface(IUnknown) ['{4BE3C890-A674-465F-AEDE-A8B337604478}'];
  IMultiPlaylist = interface(IUnknown) ['{9549AE1E-DEE2-4AB8-AAED-73025EE462D6}'];
  IContainerPlaylistItem = interface(IUnknown) ['{BC717A27-DBCF-4C14-A876-E477EBF0C807}'];

  TMessageProc = Procedure ( iMessage : IBaseMessage);

  IBaseMessage = interface(IUnknown) ['{48B8FA1A-685C-4A01-B672-4A3B5F94CC80}']
    Function GetSender : TObjectID;
    Function GetMessageType : string;
    Function GetDataCount : integer;
    Function GetData( iIndex : integer) : Variant;
    Function GetInfo : string;
    Function GetCreated : TDateTime;
  end;

  IFactoryClass = interface(IUnknown) ['{34435683-11C6-4D53-9AEF-8CB3E4B00AA5}']
    Function GetClassID : string;
    Function GetClassDescription : string;
    Function GetClassTypeDescription : string;
    Function GetClassCategory : string;
    Function GetClassPriority : integer;
    Procedure InitializeClass( iInstance : IInstanceData);
    Function CreateInstance( iInstance : IInstanceData) : IUnknown;
    Function CreateInstanceWithParameters( iInstance : IInstanceData; iParameters : array of Variant) : IUnknown;
  end;

  IProgressIndicator = interface(IUnknown) ['{57F0505E-81AE-44BA-ACAD-5AE34FD00E60}']
    Procedure StartProgress;
    Procedure StopProgress;
    Procedure SetMax( iValue : integer);
    Procedure StepIt;
    Procedure SetTitle( iValue : string);
    Procedure SetCurrentItem( iValue : string);
    Function SkipRetryAbort( iMessage : string) : TSkipRetryAbort;
    Function WasCanceled : boolean;
    Function CreateSubIndicator : IProgressIndicator;
  end;

  IObservable = interface(IUnknown) ['{8532953B-320D-418B-A447-AC95DFAC368B}']
    Procedure AddObserver( iHandle : TMessageHandle);
    Procedure RemoveObserver( iHandle : TMessageHandle);
    Function GetObjectID : TObjectID;
  end;

  IMutex = interface(IUnknown) ['{45938332-1313-4397-BFA0-64893252D286}']
    Procedure BeginRead;
    Procedure EndRead;
    Function BeginWrite : boolean;
    Procedure EndWrite;
  end;

  IUpdateObject = interface(IObservable) ['{4C481E54-568A-46B4-BAAA-C0071932FDCF}']
    Procedure BeginRead;
    Procedure EndRead;
    Procedure BeginUpdate;
    Procedure EndUpdate;
    Procedure Invalidate;
    Procedure SetSharedLock( iValue : IMutex);
    Function GetUpdateState : integer;
    Function GetMessageHandle : TMessageHandle;
    Function GetObjectClassID : string;
    Function GetObjectClassDescription : string;
  end;

  IConfigObject = interface(IUpdateObject) ['{67A9B82C-D94C-4297-9241-DD2B47918FE3}']
    Function GetEnabled : boolean;
    Procedure SetEnabled( iValue : boolean);
    Function GetActive : boolean;
    Procedure SetActive( iValue : boolean);
    Procedure LoadConfig( iCategory, iSection : string);
    Procedure SaveConfig( iCategory, iSection : string);
    Function GetCaption : string;
  end;

  IPersistentListItem = interface(IUpdateObject) ['{6175847B-B04D-4EC4-B6EC-D4E33179141D}']
    Procedure Assign( iItem : IPersistentListItem);
    Function Clone : IPersistentListItem;
    Procedure LoadFromXML( iXML : IXMLNode);
    Function SaveAsXML( iDocument : IXMLDocument) : IXMLElement;
    Function GetXMLUTF8( iOutputFormat : TOutputFormat) : AnsiString;
    Function GetXMLUTF16( iOutputFormat : TOutputFormat) : WideString;
    Function GetHash : string;
  end;

  IPersistentListItemMetadata = interface(IPersistentListItem) ['{E821AF87-ECE2-4BE8-935F-4ECE29E17B86}']
    Procedure ReleaseOwner;
  end;

  IBaseList = interface(IUpdateObject) ['{B8EEB016-F9C8-4F8A-8175-A55202865C00}']
    Function CreateEmpty : IBaseList;
    Function GetCount : integer;
    Function Add( iItem : IUnknown) : integer;
    Function AddWithMetadata( iItem : IUnknown; iMetadata : IUnknown) : integer;
    Procedure Insert( iIndex : integer; iItem : IUnknown);
    Procedure InsertWithMetadata( iIndex : integer; iItem : IUnknown; iMetadata : IUnknown);
    Procedure Move( oldIndex : integer; newIndex : integer);
    Function Delete( iIndex : integer) : boolean;
    Procedure Remove( iItem : IUnknown);
    Procedure Clear;
    Procedure Assign( iValue : IBaseList);
    Procedure Append( iValue : IBaseList; iWithMetadata : boolean);
    Procedure InsertList( iIndex : integer; iValue : IBaseList; iWithMetadata : boolean);
    Procedure Sync( iValue : IBaseList; iWithMetadata : boolean);
    Function IndexOf( iItem : IUnknown) : integer;
    Function GetListItem( iIndex : integer) : IUnknown;
    Function GetListItemMetadata( iIndex : integer) : IUnknown;
    Function FindItemByGUID( iGUID : TGUID; iIndex : integer) : IUnknown;
  end;

  IObservableList = interface(IBaseList) ['{E9CE75BB-0A06-4CF6-B03F-CF9D7FFA642B}']
    Function IndexOfID( iID : TObjectID) : integer;
    Function FindByID( iID : TObjectID) : IObservable;
    Function FindByMetadataID( iID : TObjectID) : IObservable;
  end;

  IFactoryObjectList = interface(IObservableList) ['{9336B2EC-664D-4BAA-ABDB-F7A40D6F9AAA}']
    Function GetItemGUID : TGUID;
  end;

  IConfigObjectList = interface(IFactoryObjectList) ['{B71F684D-CBF9-42D5-8344-712D979973A6}']
    Function GetActive : boolean;
    Procedure SetActive( iValue : boolean);
    Procedure LoadConfig( iCategory, iSectionPattern : string);
    Procedure SaveConfig( iCategory, iSectionPattern : string);
  end;

  IPersistentList = interface(IFactoryObjectList) ['{A84FE685-6D72-4429-948C-CDB6691CFC15}']
    Function GetPersistentListItem( iIndex : Integer) : IPersistentListItem;
    Function GetPersistentListItemMetadata( iIndex : integer) : IPersistentListItemMetadata;
    Procedure Copy( iValue : IPersistentList; iWithMetadata : boolean);
    Function Clone( iWithMetadata : boolean) : IPersistentList;
    Procedure LoadFromXML( iXML : IXMLNode);
    Function SaveAsXML( iDocument : IXMLDocument; iWithMetadata : boolean) : IXMLElement;
    Function SaveAsXMLRenamed( iDocument : IXMLDocument; iNodeName : string; iWithMetadata : boolean) : IXMLElement;
    Procedure LoadFromFile( iFilename : string);
    Procedure SaveToFile( iFilename : string);
    Function GetXMLUTF8( iOutputFormat : TOutputFormat; iWithMetadata : boolean) : AnsiString;
    Function GetXMLUTF16( iOutputFormat : TOutputFormat; iWithMetadata : boolean) : WideString;
    Function GetXMLNodeName : string;
    Function GetGUID : TGUID;
    Function GetClipboardFormatName : string;
  end;

  IStrings = interface(IUnknown) ['{A6212977-E9D0-4D30-BB9F-A4EDDD956125}']
    Function GetCount : integer;
    Function GetItem( iIndex : integer) : string;
    Procedure SetItem( iIndex : integer; iValue : string);
    Procedure Delete( iIndex : integer);
    Procedure Clear;
    Procedure Assign( iValue : IStrings);
    Procedure Add( iValue : string);
    Procedure AddObject( iValue : string; iData : cardinal);
    Procedure AddStrings( iValues : IStrings);
    Procedure Insert( iIndex : integer; iValue : string);
    Function GetValue( iKey : string) : string;
    Procedure SetValue( iKey : string; iValue : string);
    Function GetValueFromIndex( iIndex : integer) : string;
    Function GetName( iIndex : integer) : string;
    Function IndexOf( iValue : string) : integer;
    Function IndexOfName( iValue : string) : integer;
    Function GetSorted : boolean;
    Procedure SetSorted( iValue : boolean);
    Function Clone : IStrings;
    Function GetText : string;
    Procedure SetText( iValue : string);
    Function GetCommaText : string;
    Procedure SetCommaText( iValue : string);
    Function GetData( iIndex : integer) : cardinal;
    Procedure LoadFromFile( iFilename : string);
    Procedure SaveToFile( iFilename : string);
    Procedure BeginRead;
    Procedure EndRead;
    Function BeginWrite : boolean;
    Procedure EndWrite;
  end;

  IKorvandiStream = interface(IUnknown) ['{01B2CFDE-9214-4753-A178-FA565DF7C92E}']
    Procedure Lock;
    Procedure Unlock;
    Function Seek( const Offset : Int64; Origin : TSeekOrigin) : Int64;
    Function Read( Buffer : pointer; Count : Integer) : Integer;
    Function GetSize : int64;
  end;

  IInlineData = interface(IUpdateObject) ['{E054EA6F-161B-44BC-BD85-A52E9C7EB6B9}']
    Procedure Assign( iValue : IInlineData);
    Procedure Clear;
    Function HasData : boolean;
    Function GetBase64String : string;
    Function GetSize : int64;
    Function GetHash : string;
    Procedure SetBase64String( iValue : string);
    Procedure WriteToStream( iStream : TStream);
    Procedure LoadFromFile( iFilename : string);
    Procedure LoadFromStream( iStream : TStream);
    Procedure LoadFromStreamPersist( iPersist : IStreamPersist);
  end;

  IClientList = interface(IUnknown) ['{0A3567CE-07A9-4DF1-A01D-D53BD9F34763}']
    Function GetCount : integer;
    Procedure Add( intf : IUnknown);
    Procedure AddStrong( intf : IUnknown);
    Procedure Insert( iIndex : integer; intf : IUnknown);
    Procedure Remove( intf : IUnknown);
    Function GetItem( iIndex : integer) : IUnknown;
    Function Clone : IClientList;
    Function CloneStrong : IInterfaceList;
  end;

  ISharedMemory = interface(IUnknown) ['{47835E5C-008D-4E3B-BD55-A2DF2C25F78F}']
    Function GetPointer : pointer;
    Function GetSize : int64;
    Function GetStream : IKorvandiStream;
    Function GetMD5 : string;
  end;

  ISharedMemoryFile = interface(IUnknown) ['{9F827E5D-821F-4713-90CE-026086330C79}']
    Function GetPointer : pointer;
    Function GetSize : int64;
    Function GetFilename : string;
  end;

  TDatabaseNodeData = record Database : IDatabase; NodeType : TDatabaseTreeNodeType; Caption : string; Duration : TTimeValue; ExpectChildren : boolean; Data : string; end;

  IDummyAction = interface(IUnknown) ['{19B89599-B14A-4547-B476-F56F017FEF55}']
  end;

  IDatabaseTree = interface(IUnknown) ['{E4D94B7B-283D-41A8-95B9-3BB4F0C35A00}']
    Procedure AddNode( iParent : cardinal; iDatabase : IDatabase; iNodeType : TDatabaseTreeNodeType; iCaption : string; iExpectChildren : boolean; iDuration : TTimeValue; iData : string);
    Function GetDataOfNode( iNode : cardinal) : TDatabaseNodeData;
  end;

  IDatabaseSearchHandler = interface(IObservable) ['{93AD1E85-B42F-45A4-A1E4-BCE1F2AB4203}']
    Function IsActive : boolean;
  end;

  IDatabase = interface(IConfigObject) ['{66386898-74FF-40C7-AC37-95C3034B9214}']
    Procedure SetActiveSync;
    Function GetState : TDatabaseState;
    Function GetErrorMessage : string;
    Function GetID : string;
    Function GetUniqueID : string;
    Function GetCaption : string;
    Function SearchItems( iSearchString : string; iResultPlaylist : IPlaylist) : IDatabaseSearchHandler;
    Function CreatePlaylistItem( iID : string) : IPlaylistItem;
    Procedure SavePlaylistItem( iItem : IPlaylistItem);
    Function GetPlaylist( iSlot : TDateTime; iCategory : integer) : IPlaylist;
    Function GetCurrentPlaylist( iCategory : integer) : IPlaylist;
    Function GetNextPlaylist( iCategory : integer) : IPlaylist;
    Function GetPlaylistByID( iID : string) : IPlaylist;
    Procedure ExecuteSQL( iSQL : string);
    Function GetCapabilities : TDatabaseCapabilities;
    Procedure FillDatabaseTree( iTree : IDatabaseTree; iParent : cardinal; const iParentData : TDatabaseNodeData);
    Function GetCustomCaption : string;
    Function ReverseLookup( iFilename : string) : IPlaylistItem;
    Function GetPlaylistCategories : IStrings;
    Procedure SetCustomCaption( iValue : string);
  end;

  IDatabaseInlineLoader = interface(IUnknown) ['{ACAF91C2-A30B-488B-8C5F-826EB10A5CF0}']
    Procedure LoadInlineData( iItem : IPlaylistItem);
  end;

  IDatabaseList = interface(IConfigObjectList) ['{3CB43F40-31DC-4DE8-8FD3-150C428AD0E0}']
    Function GetItem( iIndex : integer) : IDatabase;
    Procedure ConnectAllSync;
    Function FindByUniqueID( iUniqueID : string) : IDatabase;
  end;

  ICueDataItem = interface(IPersistentListItem) ['{68780D0C-D7C8-45BA-9C6B-02EE35C7332B}']
    Function GetDescription : string;
    Function GetPosition : TTimeValue;
    Procedure SetPosition( iValue : TTimeValue);
    Function GetParameters : string;
  end;

  IAddableCueDataItem = interface(ICueDataItem) ['{D297E19B-096C-43EC-86E7-F8011FFA131E}']
  end;

  ITrackCueDataItem = interface(ICueDataItem) ['{59CE8B29-0394-4907-9FA0-81B55A7651D2}']
    Function GetArtists : IStrings;
    Function GetArtistsString : string;
    Function GetTitle : string;
    Procedure SetTitle( iValue : string);
  end;

  IBaseMarkerCueDataItem = interface(ICueDataItem) ['{CF90C0CF-DD56-411F-80B1-5432DBCE9436}']
    Function GetPositionType : TCuePositionType;
    Procedure SetPositionType( iValue : TCuePositionType);
  end;

  IMarkerCueDataitem = interface(IBaseMarkerCueDataItem) ['{D5F7F015-BAD7-488A-AF9C-2027D2311CFA}']
  end;

  IAlternativeMarkerCueDataItem = interface(IBaseMarkerCueDataItem) ['{E64696FF-A515-4D77-B885-4789931B4595}']
  end;

  IEOFWarningCueDataItem = interface(ICueDataItem) ['{610A2BDD-E0A6-466C-B5EC-60F72A58ACFB}']
  end;

  IMetaCueDataItem = interface(ICueDataItem) ['{737B157C-2818-4483-A7F3-4988AE20BBA3}']
    Function GetItem : ICueDataItem;
  end;

  ICueData = interface(IPersistentList) ['{B780B786-D885-44FB-B7A6-FCCDC6CD3967}']
    Function GetItem( iIndex : Integer) : ICueDataItem;
    Procedure LoadFromCueSheet( iFilename : string);
  end;

  IEnvelopePoint = interface(IPersistentListItem) ['{D4CFCD93-DD70-4991-9B33-383BFC16483F}']
    Function GetPosition : TTimeValue;
    Procedure SetPosition( iValue : TTimeValue);
    Function GetValue : single;
    Procedure SetValue( iValue : single);
    Function GetTag : string;
    Procedure SetTag( iValue : string);
  end;

  IEnvelope = interface(IPersistentList) ['{5E0A29EA-EBCB-4416-B6B5-D2141CCEE92E}']
    Function AddPoint( iPosition : TTimeValue; iValue : single; iTag : string) : IEnvelopePoint;
    Function GetPosition( iIndex : integer) : TTimeValue;
    Function GetValue( iIndex : integer) : single;
    Procedure GetSortedPoints( var oPositions : TTimeValueArray; var oValues : TSingleArray);
    Function GetValueAtPosition( iPosition, iDuration : TTimeValue) : single;
    Function GetItem( iIndex : integer) : IEnvelopePoint;
    Procedure RemoveByTag( iTag : string);
    Function Merge( iValue : IEnvelope; iDuration : TTimeValue) : IEnvelope;
  end;

  IAudioSourceArray = array of IAudioSource;

  IAudioSource = interface(IUpdateObject) ['{0B8D395B-7B1C-4E20-84C5-7A15853D272B}']
    Function GetItem : IPlaylistItem;
    Function GetRegion : TRegion;
    Procedure SetRegion( iValue : TRegion);
    Function GetCapabilities : TAudioSourceCapabilities;
    Function GetOptions : TAudioSourceOptions;
    Procedure SetOptions( iValue : TAudioSourceOptions);
    Function GetAmplification : single;
    Procedure SetAmplification( iValue : single);
    Function GetVolume : single;
    Procedure SetVolume( iValue : single);
    Function GetIsPlaying : boolean;
    Procedure Start;
    Procedure Pause;
    Procedure Stop;
    Procedure FadeOut( iDuration : TTimeValue);
    Procedure Reset( iHookMode : boolean);
    Function CanChangeDevice( iDevice : IAudioDevice; iRegionDevices : IAudioDeviceList) : boolean;
    Procedure ChangeDevice( iDevice : IAudioDevice; iRegionDevices : IAudioDeviceList);
    Procedure SetCueData( iValue : ICueData);
    Function GetDuration : TTimeValue;
    Function GetPosition : TTimeValue;
    Procedure SetPosition( iValue : TTimeValue);
    Function GetPitch : single;
    Procedure SetPitch( iValue : single);
    Function GetTempo : single;
    Procedure SetTempo( iValue : single);
    Procedure SetVolumeEnvelope( iValue : IEnvelope);
    Function GetDynamicTitle : string;
    Function IsCueable : boolean;
    Procedure CueModeOn( iPosition : TTimeValue);
    Procedure CueModeOff;
  end;

  IMultiAudioSource = interface(IAudioSource) ['{EE769945-CE7E-4DBB-B95F-7C369C80962C}']
    Function GetMinCueIn : TTimeValue;
    Function FindPreviousOffset( iFrom, iBefore : TTimeValue) : TTimeValue;
    Function FindNextOffset( iFrom, iBefore : TTimeValue) : TTimeValue;
    Function GetItemOffset( iIndex : integer) : TTimeValue;
    Procedure SyncPlaylist( iPlaylist : IMultiPlaylist);
  end;

  IAudioDevice = interface(IUpdateObject) ['{08A3010F-D7EC-4229-AF2B-3235C1F103DF}']
    Function GetID : string;
    Function GetDisplayName : string;
    Function GetCapabilities : TAudioDeviceCapabilities;
    Function BuildFileSource( iItem : IPlaylistItem; iFilename : string) : IAudioSource;
    Function BuildNetworkFileSource( iItem : IPlaylistItem; iURL : string) : IAudioSource;
    Function BuildURLSource( iItem : IPlaylistItem; iURL : string) : IAudioSource;
    Function BuildStreamSource( iItem : IPlaylistItem; iStream : IKorvandiStream) : IAudioSource;
    Function BuildMultiSource( iItem : IPlaylistItem; iItems : IMultiPlaylist; iRegions : TRegions; iFailsafe : boolean) : IMultiAudioSource;
    Function BuildMultiRegionSource( iItem : IPlaylistItem; iItems : IMultiPlaylist; iFailsafe : boolean) : IMultiAudioSource;
  end;

  IAudioDeviceList = interface(IBaseList) ['{7581B187-AD10-472D-8B0C-4FFD45DE6DC5}']
    Function GetItem( iIndex : integer) : IAudioDevice;
  end;

  IAudioDeviceConfig = interface(IUnknown) ['{5B61984A-7526-4FD0-A5A6-2785FDA02A0B}']
    Function GetDevice( iPlayerType : TPlayerType; iParentIndex, iIndex : integer; iRegion : byte; iPFL : boolean) : IAudioDevice;
    Procedure SetDevice( iPlayerType : TPlayerType; iParentIndex, iIndex : integer; iRegion : byte; iPFL : boolean; iDevice : IAudioDevice);
    Function BuildDevice( iPlayerType : TPlayerType; iParentIndex, iIndex : integer; iRegion : byte; iPFL : boolean) : IAudioDevice;
    Function BuildRegionDevices( iPlayerType : TPlayerType; iParentIndex, iIndex : integer; iPFL : boolean) : IAudioDeviceList;
    Procedure LoadConfig;
    Procedure SaveConfig;
  end;

  IMixdownEngine = interface(IUpdateObject) ['{18D0FF75-142E-4D96-AB97-644313C5E103}']
    Procedure PrepareMixdown( iItems : IMultiPlaylist; iFilename, iEncoder : string);
    Procedure StartMixdown;
    Function GetPosition : TTimeValue;
  end;

  IMixdownEngine2 = interface(IUnknown) ['{58DB7683-AEA0-481C-B448-EAB9BB09A4DF}']
  end;

  IAction = interface(IPersistentListItem) ['{9B7C20A6-80BC-43AB-8508-B1F6ED98E38B}']
    Function GetCaption : string;
    Procedure Execute( iPlaylist : integer; iTimeOffset : integer);
    Function GetTitle : string;
    Procedure SetTitle( iValue : string);
    Function GetTimeOffset : integer;
    Procedure SetTimeOffset( iValue : integer);
    Function GetUseVariables : boolean;
    Procedure SetUseVariables( iValue : boolean);
    Function GetPlaylist : integer;
    Procedure SetPlaylist( iValue : integer);
    Function CloneAsAction : IAction;
  end;

  IRemoteAction = interface(IAction) ['{3697FF73-14C8-459F-9F98-755B91828E84}']
    Function GetRemoteID : integer;
    Procedure SetRemoteID( iValue : integer);
  end;

  IActionList = interface(IPersistentList) ['{FAD87D2D-108D-4C0F-87EA-B949DB7DB0A6}']
    Function GetItem( iIndex : Integer) : IAction;
    Procedure Execute( iPlaylist : integer; iTimeOffset : integer);
    Procedure ExecuteAsync( iDefaultPlaylist : integer; iTimeOffset : integer);
  end;

  IEmergencyAction = interface(IAction) ['{C8FE9B7B-898B-4FDA-8A7C-82AEFEBC896E}']
  end;

  IDatabaseAction = interface(IAction) ['{1349B914-CB5D-4795-8D32-2FDDA2457541}']
    Function GetDatabaseID : string;
    Procedure SetDatabaseID( iValue : string);
    Function GetCategory : integer;
    Procedure SetCategory( iValue : integer);
  end;

  IPlaylistItem = interface(IPersistentListItem) ['{3F7CD9B8-D90C-46AC-9373-720A1423AB4C}']
    Function GetArtists : IStrings;
    Function GetArtistsString : string;
    Function GetTitle : string;
    Procedure SetTitle( iValue : string);
    Function GetComment : string;
    Procedure SetComment( iValue : string);
    Function GetItemType : TPlaylistItemType;
    Procedure SetItemType( iValue : TPlaylistItemType);
    Function GetDuration : TTimeValue;
    Procedure SetDuration( iValue : TTimeValue);
    Function GetEffectivePlaybackDuration : TTimeValue;
    Function GetEffectivePlaybackEnd : TTimeValue;
    Function GetEffectiveDisplayDuration : TTimeValue;
    Function GetEffectiveDisplayEnd : TTimeValue;
    Function GetHearableDuration : TTimeValue;
    Function GetEndType : string;
    Procedure SetEndType( iValue : string);
    Function GetColor : TColor;
    Procedure SetColor( iValue : TColor);
    Function GetColored : boolean;
    Procedure SetColored( iValue : boolean);
    Function GetDatabase : string;
    Procedure SetDatabase( iValue : string);
    Function GetDatabaseID : string;
    Procedure SetDatabaseID( iValue : string);
    Function GetPersistentDatabaseID : string;
    Procedure SetPersistentDatabaseID( iValue : string);
    Function GetExternalID : string;
    Procedure SetExternalID( iValue : string);
    Function GetAttributes : IStrings;
    Function GetCapabilities : TPlaylistItemCapabilities;
    Function GetOptions : TPlaylistItemOptions;
    Procedure SetOptions( iValue : TPlaylistItemOptions);
    Function GetTiming : TTiming;
    Procedure SetTiming( iValue : TTiming);
    Function GetFixTime : TDateTime;
    Procedure SetFixTime( iValue : TDateTime);
    Function GetXMLNodeName : string;
    Function GetFilteredXML( iFilter : TPlaylistItemDataFilter) : string;
    Function SaveAsFilteredXML( iDocument : IXMLDocument; iFilter : TPlaylistItemDataFilter) : IXMLElement;
    Function ErrorCheck : boolean;
    Function GetVolumeEnvelope : IEnvelope;
    Function GetIconFilename : string;
    Procedure SetIconFilename( iValue : string);
    Function GetIconData : IInlineData;
    Function GetSummary : string;
    Function IsPlayable : boolean;
    Function IsCueable : boolean;
    Function IsFile : boolean;
    Function AsFile : IFilePlaylistItem;
    Function GetRegions( iDefault : TRegion) : TRegions;
    Function GetStartActions : IActionList;
    Function GetStopActions : IActionList;
    Function GetFadeDuration : TTimeValue;
    Procedure SetFadeDuration( iValue : TTimeValue);
    Function GetAmplification : single;
    Procedure SetAmplification( iValue : single);
    Function BuildSource( iDevice : IAudioDevice; iRegionDevices : IAudioDeviceList) : IAudioSource;
    Function GetCuePosition( iType : TCuePositionType) : TTimeValue;
    Procedure SetCuePosition( iType : TCuePositionType; iValue : TTimeValue);
    Function GetCueData : ICueData;
    Function GetPitch : single;
    Procedure SetPitch( iValue : single);
    Function GetTempo : single;
    Procedure SetTempo( iValue : single);
    Procedure SetVolumeEnvelope( iValue : IEnvelope);
    Function GetFadeEnd : TTimeValue;
    Procedure AutoSearchPosition( iType : TCuePositionType);
  end;

  IFilePlaylistItem = interface(IPlaylistItem) ['{25B41388-72A2-41CE-A08C-6D976D3ADF62}']
    Function GetFilename : string;
    Procedure SetFilename( iValue : string);
    Function GetLocationType : TFileLocationType;
    Function GetEffectiveFilename : string;
    Function GetFileTagData( iTag : string) : string;
    Function LoadKMD : boolean;
    Procedure SaveKMD;
    Function UpdateTilde : TCuePositionTypes;
    Function GetFileTypeHandler : IFileTypeHandler;
  end;

  IFileTypeHandler = interface(IUnknown) ['{CF882EA3-2608-46F9-9B0C-BA0FF86F97D2}']
    Procedure SetItem( iItem : IFilePlaylistItem);
    Function GetCapabilities : TFileTypeHandlerCapabilities;
    Procedure ReadDuration;
    Function ReadTags : boolean;
    Procedure WriteTags;
    Procedure ReadNativeTags;
    Function GetTagData( iTag : string) : string;
  end;

  IFileTypeHandlerClass = interface(IFactoryClass) ['{27F03197-60FE-4C44-9DEA-FAE500B36BFC}']
    Function SupportsItem( iItem : IFilePlaylistItem) : integer;
  end;

  IInlineFilePlaylistItem = interface(IPlaylistItem) ['{99310CE4-858F-4421-BDD8-8C404EAE5D6A}']
    Function GetOriginalFilename : string;
    Procedure SetOriginalFilename( iValue : string);
    Procedure SaveToMIF( iFilename : string);
  end;

  IURLPlaylistItem = interface(IPlaylistItem) ['{BFB5D018-66D4-4349-8638-C76ECCA907FE}']
    Function GetURL : string;
    Procedure SetURL( iValue : string);
  end;

  IStreamPlaylistItem = interface(IURLPlaylistItem) ['{9BAA87CB-EE1C-49FB-8007-4C458E5F5D6F}']
    Function GetTimeout : integer;
    Procedure SetTimeout( iValue : integer);
  end;

  INetworkFilePlaylistItem = interface(IURLPlaylistItem) ['{DCD53D3C-6FA3-4B4A-8E69-6A72E1165606}']
  end;

  IContainerPlaylistItem = interface(IPlaylistItem) ['{BC717A27-DBCF-4C14-A876-E477EBF0C807}']
    Function GetPlaylist : IPlaylist;
    Function GetInnerFadeDuration : TTimeValue;
    Procedure SetInnerFadeDuration( iValue : TTimeValue);
  end;

  IRegionContainerPlaylistItem = interface(IPlaylistItem) ['{C1FB0CE2-DC04-4010-B633-123FBC30CAFB}']
    Function HasContent( iRegion : byte) : boolean;
    Function GetContent( iRegion : byte) : IPlaylist;
    Function GetAutoFillMethod : TAutoFillMethod;
    Procedure SetAutoFillMethod( iValue : TAutoFillMethod);
  end;

  IDummyPlaylistItem = interface(IPlaylistItem) ['{9EEAA260-FBB4-46C4-9078-89CE1C5A119C}']
  end;

  ICommandPlaylistItem = interface(IPlaylistItem) ['{9407BADF-A30E-43DC-A438-3EC7A3C1573F}']
    Function GetCommand : string;
    Procedure SetCommand( iValue : string);
  end;

  IBreakPlaylistItem = interface(IPlaylistItem) ['{100FEBDC-5A8F-4BA6-9300-2A71CC878A2E}']
  end;

  ISilencePlaylistItem = interface(IPlaylistItem) ['{DA02B967-3352-4158-B11E-DE91B3D5FB2C}']
  end;

  IInfiniteSilencePlaylistItem = interface(IPlaylistItem) ['{44FDF9CB-E8AD-422F-8A9B-E2624D57C1DE}']
  end;

  IPlaylistFilePlaylistItem = interface(IPlaylistItem) ['{E1B42061-0491-4F7A-8915-0D0D05C945C5}']
  end;

  IInlinePlaylistItem = interface(IPlaylistItem) ['{E53611E4-9B8D-450C-A2C3-779429F7259E}']
    Function GetData : ISharedMemory;
    Procedure SetData( iValue : ISharedMemory);
  end;

  IZiradodePlaylistItem = interface(IPlaylistItem) ['{13A322C8-8FC4-4648-AE8C-B89242636911}']
  end;

  IStubPlaylistItem = interface(IUnknown) ['{3F827276-8817-445E-9807-3021C9C1C31C}']
  end;

  IAddablePlaylistItem = interface(IPlaylistItem) ['{D74131BA-3E15-4E0E-98DA-53792C55F130}']
  end;

  IPersistentPlaylistItemMetadata = interface(IPersistentListItemMetadata) ['{FC5BB21C-94CC-4271-A50A-C5549C2111F6}']
    Function GetUniqueID : string;
    Procedure SetUniqueID( iValue : string);
    Function GetOriginalHash : string;
    Procedure SetOriginalHash( iValue : string);
    Function GetState : TPlaylistItemState;
    Procedure SetState( iValue : TPlaylistItemState);
    Function GetFlags : TPlaylistItemFlags;
    Procedure SetFlags( iValue : TPlaylistItemFlags);
  end;

  IPlaylistItemMetadata = interface(IPersistentPlaylistItemMetadata) ['{F684D9A3-3008-4A19-9134-8F7CE51B3E89}']
    Function GetOffset : TTimeValue;
    Procedure SetOffset( iValue : TTimeValue);
    Function GetStatusFlags : TPlaylistItemStatusFlags;
    Procedure SetStatusFlags( iValue : TPlaylistItemStatusFlags);
    Function GetStartTime( iType : TStartTimeType) : TDateTime;
    Procedure SetStartTime( iType : TStartTimeType; iValue : TDateTime);
    Function GetCalculatedDuration( iType : TCalculatedDurationType) : TTimeValue;
    Procedure SetCalculatedDuration( iType : TCalculatedDurationType; iValue : TTimeValue);
  end;

  IPlaylist = interface(IPersistentList) ['{080ABDEE-191D-4702-9A5E-C4BFE8EA815F}']
    Function GetItem( iIndex : Integer) : IPlaylistItem;
    Function GetMetadata( iIndex : integer) : IPlaylistItemMetadata;
    Function GetMetadataOfItem( iItem : iPlaylistItem) : IPlaylistItemMetadata;
    Function GetHistoryCount : integer;
    Function GetDuration : TTimeValue;
    Function GetEffectiveDuration : TTimeValue;
    Function GetActiveDuration : TTimeValue;
    Function InsertFile( iIndex : integer; iFilename : string) : integer;
    Function InsertDirectory( iIndex : integer; iDirectory : string) : integer;
    Function InsertFiles( iIndex : integer; iFiles : IStrings) : integer;
    Function InsertFilesEx( iIndex : integer; iFiles : IStrings; iProgressIndicator : IProgressIndicator) : integer;
    Function ErrorCheck : boolean;
    Procedure SkipToTime( iTime : TDateTime);
    Function GetNext( iItem : IPlaylistItem) : IPlaylistItem;
    Function GetStartTime( iIndex : integer; iType : TStartTimeType) : TDateTime;
    Function GetBaseTime : TDateTime;
    Procedure SetBaseTime( iValue : TDateTime);
    Function GetBacktimingBaseTime : TDateTime;
    Function GetEndTime : TDateTime;
    Function GetTitle : string;
    Procedure SetTitle( iValue : string);
    Function GetTag : integer;
    Procedure SetTag( iValue : integer);
    Function GetRemainingCount : integer;
    Function GetRegions( iDefault : TRegion) : TRegions;
    Procedure LoadFromFileEx( iFilename : string; iReferenceDatabase : IDatabase; iProgressIndicator : IProgressIndicator);
  end;

  IMultiPlaylistItemMetadata = interface(IPersistentListItemMetadata) ['{18882988-23EC-4D69-8B56-1D5B4BC484EF}']
    Function GetLevel : integer;
    Procedure SetLevel( iValue : integer);
    Function GetRegion : TRegion;
    Procedure SetRegion( iValue : TRegion);
    Function GetExpanded : boolean;
    Procedure SetExpanded( iValue : boolean);
    Function GetOffset : TTimeValue;
    Procedure SetOffset( iValue : TTimeValue);
  end;

  IMultiPlaylist = interface(IPersistentList) ['{9549AE1E-DEE2-4AB8-AAED-73025EE462D6}']
    Function GetItem( iIndex : Integer) : IPlaylistItem;
    Function GetMetadata( iIndex : integer) : IMultiPlaylistItemMetadata;
    Function GetDuration : TTimeValue;
    Function GetRegions : TRegions;
    Procedure AddItem( iItem : IPlaylistItem; iOffset : TTimeValue; iExpand : boolean; iRegion : TRegion; iLevel : integer);
    Procedure AddPlaylist( iList : IPlaylist; iOffset : TTimeValue; iExpand : boolean; iRegion : TRegion; iLevel : integer; iExtraOffset : TTimeValue);
    Function CreateCueSheet( iFilename : string; iMinCueIn : TTimeValue; iRegions : TRegions; iItemTypes : TPlaylistItemTypes) : IStrings;
  end;

  ISourceControl = interface(IUpdateObject) ['{65BD400B-201B-4BBC-AA55-C4DB17655625}']
    Function GetItem : IPlaylistItem;
    Function GetSource : IAudioSource;
    Function IsCueable : boolean;
    Function IsPlaying : boolean;
    Function GetDuration : TTimeValue;
    Function GetPosition : TTimeValue;
    Procedure SetPosition( iValue : TTimeValue);
    Function GetState : TSourceControlState;
    Function GetOptions : TSourceControlOptions;
    Procedure SetOptions( iValue : TSourceControlOptions);
    Function GetStartTime : TDateTime;
    Function GetStartPosition : TTimeValue;
    Function GetVolume : single;
    Procedure SetVolume( iValue : single);
    Function GetEOFWarning : TTimeValue;
    Procedure SetEOFWarning( iValue : TTimeValue);
    Function GetPlaybackDuration : TTimeValue;
    Function IsAfterStartNext : boolean;
    Procedure Play;
    Procedure Pause;
    Procedure Stop;
    Procedure FadeOut;
    Procedure EndMon( iDuration : TTimeValue);
  end;

  IPlayerControl = interface(IUpdateObject) ['{0235F31F-3CAA-49E0-8CA5-0BAFBC944F23}']
    Function GetState : TPlayerState;
    Function GetItem : IPlaylistItem;
    Function GetCaption : string;
    Procedure SetCaption( iValue : string);
    Function GetColor : TColor;
    Procedure SetColor( iValue : TColor);
    Function GetPFL : boolean;
    Procedure SetPFL( iValue : boolean);
    Function GetPosition : TTimeValue;
    Function GetIsNext : boolean;
    Procedure SetIsNext( iValue : boolean);
    Function GetAutoFadeOut : boolean;
    Procedure SetAutoFadeOut( iValue : boolean);
    Function GetHookMode : boolean;
    Function GetIndex : integer;
    Function GetPlaybackControlIndex : integer;
    Function GetCommandID : string;
    Function GetSource : IAudioSource;
    Function GetOnAirSourceControl : ISourceControl;
    Function GetPFLSourceControl : ISourceControl;
    Function GetPFLSource : IAudioSource;
    Function GetEOFWarning : TTimeValue;
    Procedure SetEOFWarning( iValue : TTimeValue);
    Function GetVolume : single;
    Procedure SetVolume( iValue : single);
    Function GetOptions : TPlayerControlOptions;
    Procedure SetOptions( iValue : TPlayerControlOptions);
    Function IsAfterStartNext : boolean;
    Function IsAfterEOFWarning : boolean;
    Procedure Open( iItem : IPlaylistItem; iSourceControl : ISourceControl);
    Procedure Close;
    Procedure ReleaseItem;
    Procedure Start;
    Procedure Stop;
    Procedure Pause;
    Procedure Reset;
    Procedure FadeOut;
    Procedure CanOpen( iItem : IPlaylistItem; var Accept : boolean);
    Function GetErrorMessage : string;
    Procedure ExecutePlayerCommand( iCommand : TPlayerCommand);
  end;

  IPlaylistPlayerControl = interface(IPlayerControl) ['{437343B3-F61A-47B2-BDB0-0F3B42F2D985}']
    Function GetAutoLoadItemTypes : TPlaylistItemTypes;
    Procedure SetAutoLoadItemTypes( iValue : TPlaylistItemTypes);
  end;

  IActivePlaylistItemMetadata = interface(IPlaylistItemMetadata) ['{8EC38D89-C0BF-4A3D-BD90-FD2DA394667E}']
    Function GetSourceControl : ISourceControl;
    Procedure SetSourceControl( iValue : ISourceControl);
  end;

  IActivePlaylist = interface(IPlaylist) ['{FC4D1F31-82FF-4C43-8618-853C06B6886E}']
    Procedure GetItemPlaybackState( iIndex : integer; var oState : TPlaybackState; var oPlayerIndex : integer; var oPosition : TTimeValue);
    Function GetAutomation : boolean;
    Procedure SetAutomation( iValue : boolean);
    Function GetAutomationPlaying : boolean;
    Procedure AutomationPlay;
    Procedure AutomationStop;
    Procedure AutomationNext;
    Procedure AutomationForceNext;
    Function GetSourceControl( iIndex : integer) : ISourceControl;
    Function GetActivePlaylistItemMetadata( iIndex : integer) : IActivePlaylistItemMetadata;
  end;

  IPlaybackControl = interface(IActivePlaylist) ['{321C3BC2-1FBC-4326-B55A-51BA6E04B136}']
    Function GetIndex : integer;
    Function GetPlayerCount : integer;
    Procedure SetPlayerCount( iValue : integer);
    Function GetPlayer( iIndex : integer) : IPlaylistPlayerControl;
    Function GetPlayerOfItem( iItem : IPlaylistItem) : integer;
    Function IsPlaying : boolean;
    Function PlayerAutoLoad( iPlayer : integer; iAsync : boolean) : boolean;
    Procedure AssistNext;
    Procedure AutomationJump( iItem : IPlaylistItem);
    Procedure AutomationJumpSoft( iItem : IPlaylistItem);
    Procedure AutomationBreak;
    Procedure SwapPlayers( iPlayer1, iPlayer2 : integer);
    Procedure PlayItemDetached( iItem : IPlaylistItem; iDevice : IAudioDevice);
    Procedure ReleaseBackgroundSources;
    Function GetEventList : IEventList;
    Function GetMaxHistoryCount : integer;
    Procedure SetMaxHistoryCount( iValue : integer);
    Function GetRemainingDuration : TTimeValue;
    Function GetOptions : TPlaybackControlOptions;
    Procedure SetOptions( iValue : TPlaybackControlOptions);
    Function GetNextIndex : integer;
    Procedure MoveToHistory( iItem : IPlaylistItem);
    Procedure RecycleFromHistory( iItem : IPlaylistItem);
    Procedure SkipTo( iItem : IPlaylistItem);
    Procedure LoadFromXMLEx( iXML : IXMLNode);
    Function SaveAsXMLEx( iDocument : IXMLDocument) : IXMLElement;
  end;

  ICartPlayerControl = interface(IPlayerControl) ['{88422EDF-BEB9-4D1B-A4FE-AC5961467BCA}']
    Function GetPFLMode : boolean;
    Procedure SetPFLMode( iValue : boolean);
    Function GetStartTrigger( iIndex : integer) : boolean;
    Function GetStopTrigger( iIndex : integer) : boolean;
    Function GetFadeTrigger( iIndex : integer) : boolean;
    Procedure SetStartTrigger( iIndex : integer; iValue : boolean);
    Procedure SetStopTrigger( iIndex : integer; iValue : boolean);
    Procedure SetFadeTrigger( iIndex : integer; iValue : boolean);
    Function GetStack : IPlaylist;
    Function GetStackIndex : integer;
    Procedure SetStackIndex( iValue : integer);
  end;

  ICartWallControl = interface(IUpdateObject) ['{B6410801-D50B-4796-8708-18DCC9DDCE02}']
    Function GetPlayerCountX : integer;
    Function GetPlayerCountY : integer;
    Function GetPlayerCount : integer;
    Function GetPlayer( iIndex : integer) : ICartPlayerControl;
    Function GetPFLMode : boolean;
    Procedure SetPFLMode( iValue : boolean);
    Function GetOptions : TCartwallControlOptions;
    Procedure SetOptions( iValue : TCartwallControlOptions);
    Procedure CloseAll;
    Function SaveAsXML( iDocument : IXMLDocument) : IXMLElement;
    Procedure LoadFromXML( iXML : IXMLNode);
  end;

  IEventListItem = interface(IPersistentListItem) ['{5402B57F-BB8C-403E-8B7D-454C854A0E88}']
    Function GetYear : integer;
    Procedure SetYear( iValue : integer);
    Function GetMonth : TSetOfByte;
    Procedure SetMonth( iValue : TSetOfByte);
    Function GetDay : TSetOfByte;
    Procedure SetDay( iValue : TSetOfByte);
    Function GetWeekday : TSetOfByte;
    Procedure SetWeekday( iValue : TSetOfByte);
    Function GetHour : TSetOfByte;
    Procedure SetHour( iValue : TSetOfByte);
    Function GetMinute : TSetOfByte;
    Procedure SetMinute( iValue : TSetOfByte);
    Function GetSecond : TSetOfByte;
    Procedure SetSecond( iValue : TSetOfByte);
    Function GetExpires : boolean;
    Procedure SetExpires( iValue : boolean);
    Function GetExpiration : TDateTime;
    Procedure SetExpiration( iValue : TDateTime);
    Function GetLastExecution : TDateTime;
    Procedure SetLastExecution( iValue : TDateTime);
    Function GetActionList : IActionList;
    Function GetDescription : string;
    Procedure SetDescription( iValue : string);
    Function GetNextExecution : TDateTime;
    Function GetRunInAutomation : boolean;
    Procedure SetRunInAutomation( iValue : boolean);
    Function GetRunInAssist : boolean;
    Procedure SetRunInAssist( iValue : boolean);
  end;

  IEventList = interface(IPersistentList) ['{B34BB4C4-FDEB-4EEA-9AFD-ABEE4CEA6FE0}']
    Function GetItem( iIndex : Integer) : IEventListItem;
    Function GetNextExecution : TDateTime;
    Function GetNextItem : IEventListItem;
    Function GetNextItemAssist : IEventListItem;
    Function GetNextItemAutomation : IEventListItem;
    Function GetEnabled : boolean;
    Procedure SetEnabled( iValue : boolean);
  end;

  IRemote = interface(IConfigObject) ['{DB9EEC57-0991-49FF-9D7B-2B2E49379E60}']
  end;

  IBaseComPortRemote = interface(IUnknown) ['{FF9C4732-55DE-418E-82FD-A7F02AA21A75}']
    Function GetPort : string;
    Procedure SetPort( iValue : string);
  end;

  IRemoteController = interface(IConfigObjectList) ['{33CE884A-B839-49D9-8535-2F687FA4F819}']
    Function GetItem( iIndex : integer) : IRemote;
    Procedure BeginPFL;
    Procedure EndPFL;
    Function GetPFLCount : integer;
    Procedure ExecuteCommand( iCommand : string);
  end;

  ILogInterface = interface(IConfigObject) ['{423A6BDA-D7FD-44D7-9995-07F7277E5892}']
    Function GetIncludeItemTypes : TPlaylistItemTypes;
    Procedure SetIncludeItemTypes( iValue : TPlaylistItemTypes);
    Function GetRegions : TRegions;
    Procedure SetRegions( iValue : TRegions);
    Procedure StartLog( iItem : IPlaylistItem; iRegion : TRegion; iUniqueID : string);
    Procedure StopLog( iItem : IPlaylistItem; iRegion : TRegion; iUniqueID : string; iDuration : TTimeValue);
  end;

  IEngineDesktopPlugin = interface(IUnknown) ['{D5941B3D-6583-40DB-A3D5-0AF7486871C4}']
    Procedure LoadDesktopContents( iXML : IXMLNode);
    Procedure SaveDesktopContents( iDocument : IXMLDocument; iParentNode : IXMLNode; iAsTemplate : boolean);
    Procedure ClearDesktopContents;
  end;

  IEngine = interface(IUpdateObject) ['{2CAF4D73-7981-4BFC-ADAA-026A00539379}']
    Function GetPlaybackControlCount : integer;
    Function GetPlaybackControl( iIndex : integer) : IPlaybackControl;
    Function GetCartwallControl : ICartwallControl;
    Function GetActivePlayers : IInterfaceList;
    Function GetDesktopFilename : string;
    Function GetModified : boolean;
    Procedure SetModified( iValue : boolean);
    Procedure LoadDesktop( iFilename : string);
    Procedure SaveDesktop;
    Procedure SaveDesktopAs( iFilename : string);
    Procedure NewDesktop;
    Function SaveAsXML( iDocument : IXMLDocument; iAsTemplate : boolean) : IXMLElement;
    Procedure LoadFromXML( iXML : IXMLNode);
    Procedure Initialize;
    Procedure Finalize;
    Procedure AddDesktopPlugin( iPlugin : IEngineDesktopPlugin);
    Procedure RemoveDesktopPlugin( iPlugin : IEngineDesktopPlugin);
  end;

  IEngineInfo = interface(IUnknown) ['{CF5E8B82-3A31-4A7A-93DB-0F2258908829}']
    Function GetPlaybackControlCount : integer;
    Function GetPlayerCount( iPlaybackControl : integer) : integer;
    Function GetCartPlayerCount : integer;
    Procedure SetCartPlayerCount( iValue : integer);
  end;

  IMixer = interface(IUnknown) ['{0AD3C19F-C51E-4A0B-8A82-04BBFC8EA30F}']
    Function GetProductName : string;
    Function GetDestinationCount : integer;
    Procedure Mute( iDestination, iConnection : integer);
    Procedure Unmute( iDestination, iConnection : integer);
    Function IsMuted( iDestination, iConnection : integer) : boolean;
    Procedure GetVolume( iDestination, iConnection : integer; var oLeft, oRight : integer);
    Procedure SetVolume( iDestination, iConnection : integer; iLeft, iRight : integer);
  end;

  ISerialPortManager = interface(IUnknown) ['{42011D6F-542A-431D-85D8-F93FB7B83D4C}']
    Function GetPortList : IStrings;
    Function GetPort( iName : string) : IComPort;
  end;

  IComPort = interface(IObservable) ['{B5931A7C-4F77-483F-8E95-D1C77CD046A3}']
    Procedure SetParameters( iBaudRate : integer; iByteSize : byte; iParity : char; iStopBits : Single);
    Procedure SetRxBuffer( iSize : integer);
    Procedure SetTxBuffer( iSize : integer);
    Procedure Open;
    Procedure Close;
    Procedure SendStr( const Tx : string);
    Function GetPort : integer;
    Procedure SetDTR( iValue : boolean);
  end;

  IFilePlaylistItemClass = interface(IUnknown) ['{D43B4F02-00D2-409D-8A96-C6BA5EA4FD25}']
    Function SupportsExtension( iExtension : string) : boolean;
  end;

  IFactory = interface(IUnknown) ['{A541E681-9795-469C-8303-E40C637A923E}']
    Function CreatePlaylist : IPlaylist;
    Function CreateTemporaryPlaylist : IPlaylist;
    Function CreateMultiPlaylist : IMultiPlaylist;
    Function CreateActionList : IActionList;
    Function CreateEventList : IEventList;
    Function CreateFilePlaylistItem( iFilename : string; iTasks : TFileImportTasks) : IFilePlaylistItem;
    Function CreatePlaylistItemFromFile( iFilename : string; iTasks : TFileImportTasks) : IPlaylistItem;
    Function CreatePlaylistItemFromXML( iNode : IXMLNode) : IPlaylistItem;
    Function CreatePlaylistItemFromXMLString( iXML : string) : IPlaylistItem;
    Function CreateBreakPlaylistItem : IBreakPlaylistItem;
    Function CreateCommandPlaylistItem : ICommandPlaylistItem;
    Function CreateContainerPlaylistItem : IContainerPlaylistItem;
    Function CreateRegionContainerPlaylistItem : IRegionContainerPlaylistItem;
    Function CreateDummyPlaylistItem : IDummyPlaylistItem;
    Function CreateSilencePlaylistItem : ISilencePlaylistItem;
    Function CreateStreamPlaylistItem : IStreamPlaylistItem;
    Function CreatePlaylistFromFile( iFilename : string) : IPlaylist;
    Function CreateEventListItem : IEventListItem;
    Function GetClasses( iGUID : TGUID) : IInterfaceList;
    Function CreateObject( iGUID : TGUID; iIndex : integer) : IUnknown;
    Function CreateXMLDocument : IXMLDocument;
    Function CreateXMLDocumentFromString( iString : string) : IXMLDocument;
    Procedure RegisterClass( iGUID : TGUID; iClass : IFactoryClass; iPriority : integer);
    Function GetFileImportOptions : TFileImportOptions;
    Procedure SetFileImportOptions( iValue : TFileImportOptions);
    Function GetDefaultItemType : TPlaylistItemType;
    Procedure SetDefaultItemType( iValue : TPlaylistItemType);
    Function GetKMDFolder : string;
    Procedure SetKMDFolder( iValue : string);
  end;

  IConfiguration = interface(IUnknown) ['{76548E84-3866-4225-BBE5-091CBFD802E2}']
    Function ConfigExists( iCategory : string) : boolean;
    Function SectionExists( iCategory, iSection : string) : boolean;
    Function ReadString( iCategory : string; iSection, iKey : string; iDefault : string) : string;
    Function ReadStringEx( iCategory : string; iSections : array of string; iKey : string; iDefault : string) : string;
    Function ReadStringSafe( iCategory : string; iSection, iKey : string; iDefault : string) : string;
    Procedure WriteString( iCategory : string; iSection, iKey : string; iValue : string);
    Function ReadInteger( iCategory : string; iSection, iKey : string; iDefault : integer) : integer;
    Function ReadIntegerEx( iCategory : string; iSections : array of string; iKey : string; iDefault : integer) : integer;
    Procedure WriteInteger( iCategory : string; iSection, iKey : string; iValue : integer);
    Function ReadPassword( iCategory : string; iSection, iKey : string; iDefault : string) : string;
    Procedure WritePassword( iCategory : string; iSection, iKey : string; iValue : string);
    Function ReadOnOff( iCategory : string; iSection, iKey : string; iDefault : boolean) : boolean;
    Function ReadOnOffEx( iCategory : string; iSections : array of string; iKey : string; iDefault : boolean) : boolean;
    Procedure WriteOnOff( iCategory : string; iSection, iKey : string; iValue : boolean);
    Function ReadColor( iCategory : string; iSection, iKey : string; iDefault : TColor) : TColor;
    Function ReadColorEx( iCategory : string; iSections : array of string; iKey : string; iDefault : TColor) : TColor;
    Procedure WriteColor( iCategory : string; iSection, iKey : string; iValue : TColor);
    Procedure ReadFont( iCategory : string; iSection, iFontID : string; iFont : TFont);
    Procedure ReadFontEx( iCategory : string; iSections : array of string; iFontID : string; iFont : TFont);
    Procedure WriteFont( iCategory : string; iSection, iFontID : string; iFont : TFont);
    Function ReadSectionValues( iCategory : string; iSection : string) : IStrings;
    Procedure WriteSectionValues( iCategory : string; iSection : string; iValues : IStrings);
    Function ReadSectionValuesEx( iCategory : string; iSections : array of string) : IStrings;
    Function GetSections( iCategory : string) : IStrings;
    Procedure EraseSection( iCategory : string; iSection : string);
    Procedure EraseCategory( iCategory : string);
    Procedure DeleteKey( iCategory : string; iSection : string; iKey : string);
    Procedure Flush;
  end;

  IPlaylistStorage = interface(IUnknown) ['{CAB7CB72-4909-4B60-8AA0-175606FE0E0D}']
  end;

  IPlaylistImporter = interface(IPlaylistStorage) ['{1136BC59-4818-45FC-8081-BB6BBC121E17}']
    Function LoadPlaylist( iFilename : string; iReferenceDatabase : IDatabase; iProgressIndicator : IProgressIndicator) : IPlaylist;
  end;

  IPlaylistExporter = interface(IPlaylistStorage) ['{D843028E-068C-4B91-8064-EB89D5413EFA}']
    Procedure SavePlaylist( iPlaylist : IPlaylist; iFilename : string; iProgressIndicator : IProgressIndicator);
  end;

  IFileStorageClass = interface(IFactoryClass) ['{FCB6EDF8-98A7-4556-B005-F2F313C1B108}']
    Function SupportsExtension( iExtension : string) : boolean;
    Function GetFileFilter : IStrings;
  end;

  IAutoCueEngine = interface(IUnknown) ['{35BC17F8-6AD8-412C-A55C-6D65ECD67647}']
    Procedure PerformAutoCue( iItem : IFilePlaylistItem);
    Procedure PerformAutoCueSelective( iItem : IFilePlaylistItem; iTypes : TCuePositionTypes);
  end;

  IModule = interface(IUpdateObject) ['{41A1FA3D-E334-484B-BD7D-CFDCE75AE31D}']
    Function GetID : string;
    Function GetDescription : string;
    Function GetAuthor : string;
    Function GetVersion : string;
    Function GetCommandList : IStrings;
    Procedure Initialize;
    Procedure Finalize;
  end;

  IHiddenModule = interface(IModule) ['{F399623A-5C72-4505-B758-458CB197A79F}']
  end;

  IModuleList = interface(IUnknown) ['{4D0EFEE8-6FFC-4152-9760-CD5267094C48}']
    Procedure Add( iModule : IModule);
    Function GetCount : integer;
    Function GetItem( iIndex : integer) : IModule;
  end;

  IFileManager = interface(IUpdateObject) ['{EE0C18B4-F30D-4D36-A4E0-1CB89024D36F}']
    Function GetEnabled : boolean;
    Procedure SetEnabled( iValue : boolean);
    Function GetOptions : TFileManagementOptions;
    Procedure SetOptions( iValue : TFileManagementOptions);
    Function GetMemoryFileLimit : integer;
    Procedure SetMemoryFileLimit( iValue : integer);
    Function AutoCreateFileStream( iURL : string) : IKorvandiStream;
    Function CreateFileStream( iFilename : string) : IKorvandiStream;
    Function CreateURLStream( iURL : string) : IKorvandiStream;
  end;

  INotifiedMessageReceiver = interface(IUnknown) ['{B695DA4F-59BD-4568-ADDB-41607299EF73}']
    Procedure BeginProcessMessages;
    Procedure EndProcessMessages;
  end;

  ILogEntry = interface(IUnknown) ['{5C5EFDBC-F00B-4C21-B990-C81B7EB37DB5}']
    Function GetSerial : cardinal;
    Function GetTime : TDateTime;
    Function GetCategory : TLogCategory;
    Function GetSender : string;
    Function GetMessage : string;
  end;

  ILogEntryList = interface(IBaseList) ['{5A142FDA-D640-47C0-9155-C73AA50CB138}']
    Function GetItem( iIndex : integer) : ILogEntry;
    Function GetEntryCount( iCategory : TLogCategory) : integer;
  end;

  ILogInterfaceList = interface(IConfigObjectList) ['{E6AEB200-EAA1-44CE-AADE-36952DD1E384}']
    Function GetItem( iIndex : integer) : ILogInterface;
    Procedure StartLog( iItem : IPlaylistItem; iRegion : TRegion; iUniqueID : string);
    Procedure StopLog( iItem : IPlaylistItem; iRegion : TRegion; iUniqueID : string; iDuration : TTimeValue);
  end;

  ILogger = interface(IUpdateObject) ['{319C7CA4-3F0F-48A9-906C-5C96E48B32A0}']
    Function GetLogInterfaces : ILogInterfaceList;
    Function GetEntries : ILogEntryList;
    Procedure LoadConfig;
    Procedure StartLog( iItem : IPlaylistItem; iRegion : TRegion; iUniqueID : string);
    Procedure StopLog( iItem : IPlaylistItem; iRegion : TRegion; iUniqueID : string; iDuration : TTimeValue);
    Procedure SystemLog( iCategory : TLogCategory; iMessage : string);
  end;

  IMessageDispatcher = interface(IUnknown) ['{E978F611-0B4A-4427-AC1F-EB44E0934AF2}']
    Function CreateQueue( iProc : TMessageProc; iDirect : boolean) : TMessageHandle;
    Procedure DeleteQueue( iHandle : TMessageHandle);
    Procedure PostMessage( iHandle : TMessageHandle; iMessage : IBaseMessage);
    Procedure PostMessageDelayed( iHandle : TMessageHandle; iDelay : integer; iMessage : IBaseMessage);
    Procedure BroadcastMessage( iMessage : IBaseMessage);
    Procedure SetCatchAll( iHandle : TMessageHandle; iValue : boolean);
  end;

  IRecycleBinPlaylist = interface(IPlaylist) ['{8EE0CE0F-1778-4F73-ADE4-F09D34FF9CF2}']
    Function GetMaxSize : integer;
    Procedure SetMaxSize( iValue : integer);
  end;

  IInstanceData = interface(IUnknown) ['{B53DF081-12FE-4446-821F-C72D15725906}']
    Function GetProductName : string;
    Procedure GetProductVersion( out oMajor, oMinor, oRelease, oBuild : integer; var oBetaname : string);
    Function GetName : string;
    Procedure SetName( iValue : string);
    Function GetDescription : string;
    Procedure SetDescription( iValue : string);
    Function GetRootFolder : string;
    Function GetConfig : IConfiguration;
    Function GetFactory : IFactory;
    Function GetKMDFolder : string;
    Function GetOptions : TGlobalOptions;
    Procedure SetOptions( iValue : TGlobalOptions);
    Function GetRepositoryItem( iItem : TRepositoryItem) : IPlaylistItem;
    Function GetSupportedFileExtensions : IStrings;
    Function GetSerialPortManager : ISerialPortManager;
    Function GetClients : IClientList;
    Function GetModules : IModuleList;
    Function GetDisabledModules : IStrings;
    Function GetRemoteController : IRemoteController;
    Function GetDatabases : IDatabaseList;
    Function GetFileManager : IFileManager;
    Function GetRegions : IStrings;
    Function GetFeatures : TKorvandiFeatures;
    Function GetRecycleBin : IRecycleBinPlaylist;
    Function GetRuntimeData( iKey : string) : string;
    Procedure SetRuntimeData( iKey : string; iValue : string);
    Function GetTimeCorrection : TDateTime;
    Procedure SetTimeCorrection( iValue : TDateTime);
    Function FakeNow : TDateTime;
    Function GetEngine : IEngine;
    Function GetEngineInfo : IEngineInfo;
    Function GetCommandList : IStrings;
    Function GetAudioDevices : IAudioDeviceList;
    Function GetDeviceConfig : IAudioDeviceConfig;
    Function GetLogger : ILogger;
    Function GetMessageDispatcher : IMessageDispatcher;
    Function GetOnAir : boolean;
    Procedure SetOnAir( iValue : boolean);
    Procedure AddModule( iModule : IModule);
    Procedure Initialize;
    Procedure Finalize;
    Procedure Startup( iRunMode : TRunMode);
    Procedure Shutdown;
    Function GetPlayoutMode : boolean;
    Procedure SetPlayoutMode( iValue : boolean);
    Function GetDefaultFadeDuration : TTimeValue;
    Procedure SetDefaultFadeDuration( iValue : TTimeValue);
    Function GetEndMonDuration : TTimeValue;
    Procedure SetEndMonDuration( iValue : TTimeValue);
    Function IncPFLCount : integer;
    Function DecPFLCount : integer;
    Procedure ExecuteAsync( iCode : IRunnable);
  end;

  IKorvandiInstance = interface(IInstanceData) ['{DC133B57-0739-4F49-B619-CF25DDA3CB72}']
  end;

  INotifyItemStarted = interface(IUnknown) ['{98DC4C2A-3431-428B-BA0A-AF07C4BCFA59}']
    Procedure ItemStarted( iSource : IAudioSource);
  end;

  IDummyObject = interface(IUnknown) ['{95AE0641-A5DA-4198-887A-08646BFBA7B5}']
  end;

  IDebugObject = interface(IUnknown) ['{3E66E147-6DE4-4D16-A786-1519A88ED38A}']
    Function GetObjectInfo : string;
  end;

  IRunnable = interface(IUnknown) ['{4BE3C890-A674-465F-AEDE-A8B337604478}']
    Procedure Run;
  end;

  IPeakAnalyzer = interface(IUpdateObject) ['{1793D83B-F6FD-4C4D-B292-2D87FF06950D}']
    Procedure Initialize( iItem : IPlaylistItem);
    Function GetState : TPeakAnalyzerState;
    Function GetURL : string;
    Function GetData( iOffset : TTimeValue; iResolution : Extended; var oData : TSingleArray) : boolean;
    Procedure SetCacheData( iLevel, iIndex : integer; iData : TPeakData);
  end;

  IEventsModule = interface(IModule) ['{EFE60756-17D9-48FD-AC28-1E712D8102E7}']
  end;

  IMultiInstanceModule = interface(IModule) ['{9482182D-EB43-4952-8B8E-77E218482D03}']
  end;
