// The music database's interfaces for scripts: hour templates and their
// slots, the database itself in its local and network forms, import and
// export filters and the generate-playlists action. Each interface lists its
// methods in the slot order of the native interface of the same name.

type
  IDBTemplateItem = interface(IPersistentListItem) ['{2B5A493D-54D3-4D13-A8DB-E6734665DC85}']
    Function GetFixed : boolean;
    Procedure SetFixed( iValue : boolean);
    Function GetOptional : boolean;
    Procedure SetOptional( iValue : boolean);
    Function GetTiming : TTiming;
    Procedure SetTiming( iValue : TTiming);
    Function GetFixTime : TDateTime;
    Procedure SetFixTime( iValue : TDateTime);
    Function GetOpener : integer;
    Procedure SetOpener( iValue : integer);
    Function GetCloser : integer;
    Procedure SetCloser( iValue : integer);
    Function GetOpenerCloserContainer : boolean;
    Procedure SetOpenerCloserContainer( iValue : boolean);
  end;

  ISpecificDBTemplateItem = interface(IDBTemplateItem) ['{687210A9-C4EF-4289-AD4C-C34ACF9124A2}']
    Function GetItem : string;
    Procedure SetItem( iValue : string);
  end;

  IRandomDBTemplateItem = interface(IDBTemplateItem) ['{187C21EF-0364-4DBC-BED7-12AB6F52940E}']
    Function GetFolder : integer;
    Procedure SetFolder( iValue : integer);
    Function GetItemType : TPlaylistItemType;
    Procedure SetItemType( iValue : TPlaylistItemType);
    Function GetAttributes : IStrings;
  end;

  ICategoryDBTemplateItem = interface(IDBTemplateItem) ['{489FD56C-491B-4296-A73B-8A143D9A8814}']
    Function GetCategory : integer;
    Procedure SetCategory( iValue : integer);
  end;

  ICategoryContainerDBTemplateItem = interface(ICategoryDBTemplateItem) ['{440AEC9E-D5F3-4A12-BD83-ECE89318A497}']
    Function GetTitle : string;
    Procedure SetTitle( iValue : string);
    Function GetArtist : string;
    Procedure SetArtist( iValue : string);
    Function GetItemType : TPlaylistItemType;
    Procedure SetItemType( iValue : TPlaylistItemType);
  end;

  INextFromCategoryDBTemplateItem = interface(ICategoryDBTemplateItem) ['{A3348881-A712-4AD2-954A-1673CD6D6125}']
  end;

  IAllFromCategoryDBTemplateItem = interface(ICategoryDBTemplateItem) ['{D7344281-EBA5-4A4D-B2B9-5CFB1DE05BAA}']
  end;

  IRegionContainerDBTemplateItem = interface(IDBTemplateItem) ['{A53CD70A-5381-45AB-96FF-F9BEA074E328}']
    Function GetCategory( iRegion : TRegion) : integer;
    Procedure SetCategory( iRegion : TRegion; iValue : integer);
    Function GetTitle : string;
    Procedure SetTitle( iValue : string);
    Function GetArtist : string;
    Procedure SetArtist( iValue : string);
    Function GetItemType : TPlaylistItemType;
    Procedure SetItemType( iValue : TPlaylistItemType);
    Function GetAutoFillMethod : TAutoFillMethod;
    Procedure SetAutoFillMethod( iValue : TAutoFillMethod);
  end;

  IDBTemplate = interface(IPersistentList) ['{B97B4DA1-FC7E-4408-B02E-88FACDBC4B23}']
    Function GetID : integer;
    Procedure SetID( iValue : integer);
    Function GetName : string;
    Procedure SetName( iValue : string);
    Function GetDescription : string;
    Procedure SetDescription( iValue : string);
    Function GetItem( iIndex : Integer) : IDBTemplateItem;
  end;

  IKorvandiDB = interface(ISQLDatabase) ['{2F5F4478-F760-4F14-BA8F-B7820D588A8F}']
    Function GetDatabaseID : string;
    Procedure SetDatabaseID( iValue : string);
    Function GetStation : cardinal;
    Procedure SetStation( iValue : cardinal);
    Function GetOptions : TDBOptions;
    Procedure SetOptions( iValue : TDBOptions);
    Function GetUserLevel : TDBUserLevel;
    Function GetStations : IStrings;
    Function GetStorages : IStrings;
    Function GetStorageLocation( iIndex : integer) : string;
    Function GetFolders( iIncludeUnsorted : boolean) : IStrings;
    Function CreateFolder( iParent : integer; iName : string) : integer;
    Function PrepareInsertStatement( iFieldName, iSQL : string) : IZPreparedStatement;
    Function ExecuteInsertStatement( iStatement : IZPreparedStatement) : integer;
    Procedure BeginTransaction;
    Procedure CommitTransaction;
    Procedure RollbackTransaction;
    Function CreatePlaylistItemEx( iID : string; iExternal : boolean) : IPlaylistItem;
    Procedure SavePlaylistItemEx( iItem : IPlaylistItem; iOptions : TDBSaveOptions; iDefaultFolder : integer);
    Procedure DeleteItem( iItem : IPlaylistItem);
    Procedure DeleteItemByID( iID : integer);
    Procedure DeleteItemsByID( iIDs : TIntegerArray; var oFilenames : IStrings);
    Function GetPlaylistEx( iSlot : TDateTime; iStation, iCategory : integer) : IPlaylist;
    Procedure SavePlaylist( iSlot : TDateTime; iCategory : integer; iPlaylist : IPlaylist);
    Procedure UpdateStorages;
    Function CreateTemplate : IDBTemplate;
    Function LoadTemplate( iID : integer) : IDBTemplate;
    Function SaveTemplate( iID : integer; iTemplate : IDBTemplate) : integer;
    Function GeneratePlaylist( iTemplateID : integer; iTargetDuration : TTimeValue) : IPlaylist;
    Function GetConfigValue( iName : string; iDefault : string) : string;
    Procedure SetConfigValue( iName : string; iValue : string);
  end;

  IKorvandiDBPro = interface(IKorvandiDB) ['{4E49ADFB-2D9C-47A5-9ED5-E4BF4C8883B4}']
    Function GetHost : string;
    Procedure SetHost( iValue : string);
    Function GetDatabase : string;
    Procedure SetDatabase( iValue : string);
    Function GetUser : string;
    Procedure SetUser( iValue : string);
    Function GetPassword : string;
    Procedure SetPassword( iValue : string);
    Function GetManagementLogin : boolean;
    Procedure SetManagementLogin( iValue : boolean);
    Function GetPlaylistCacheHours : integer;
    Procedure SetPlaylistCacheHours( iValue : integer);
    Function GetPlaylistCacheInterval : integer;
    Procedure SetPlaylistCacheInterval( iValue : integer);
    Procedure ConnectWithLogin( iUser, iPassword : string);
    Function GetOverrideLocation( iIndex : integer) : string;
    Procedure SetOverrideLocation( iIndex : integer; iValue : string);
    Procedure FlushOverrideLocations;
  end;

  IKorvandiDBProPG = interface(IKorvandiDBPro) ['{35B4D7D9-856D-4C9B-99C0-81D6FF5511C9}']
    Function GetProtocol : string;
    Procedure SetProtocol( iValue : string);
  end;

  IKorvandiDBProMSSQL = interface(IKorvandiDBPro) ['{62DFC532-1B6A-4863-A658-B06EA5946EB4}']
  end;

  IKorvandiDBLite = interface(IKorvandiDB) ['{2393E23B-A05A-452E-BC04-0E87492EC41E}']
    Function GetFilename : string;
    Procedure SetFilename( iValue : string);
    Function GetSynchronousMode : string;
    Procedure SetSynchronousMode( iValue : string);
  end;

  IDBStorage = interface(IUNKNOWN) ['{5343B272-BD7B-4403-A1D3-349DA6A7D72E}']
  end;

  IDBImporter = interface(IDBStorage) ['{739C2C59-0585-44AA-A6D3-5F3CBDC37294}']
    Procedure ImportFile( iDatabase : IKorvandiDB; iFilename : string; iProgressIndicator : IProgressIndicator);
  end;

  IDBExporter = interface(IDBStorage) ['{C961AA37-0D69-4FE4-813F-C9265FDE6AED}']
    Procedure ExportAll( iDatabase : IKorvandiDB; iFilename : string; iProgressIndicator : IProgressIndicator);
    Procedure ExportIDs( iDatabase : IKorvandiDB; iIDs : array of integer; iFilename : string; iProgressIndicator : IProgressIndicator);
  end;

  IDBAddablePlaylistItem = interface(IPlaylistItem) ['{4FAC831D-72F9-490A-9E6E-EF66CF734198}']
  end;

  IDBAction = interface(IDatabaseAction) ['{E94D3D18-BAC4-427D-906B-E931F755716F}']
  end;

  IDBGeneratePlaylistsAction = interface(IDBAction) ['{22EA6D74-934C-43C5-B3D0-50F7475FCDA9}']
    Function GetHours : integer;
    Procedure SetHours( iValue : integer);
    Function GetIncludeCurrent : boolean;
    Procedure SetIncludeCurrent( iValue : boolean);
    Function GetOverwrite : boolean;
    Procedure SetOverwrite( iValue : boolean);
  end;

  IDBPlaylistImporter = interface(IUNKNOWN) ['{73D6A4AB-30A4-4DA5-93BF-4179654252E0}']
    Function LoadPlaylists( iFilenames : IStrings; iReferenceDatabase : IKorvandiDB; oWarnings : IStrings; iProgressIndicator : IProgressIndicator) : IInterfaceList;
  end;
