// The music database's types and constants for scripts: the ordinals of each
// enumeration are those of the native enumeration of the same name.

const
  cdDBStation: LongInt = 1;
  cdDBStorages: LongInt = 2;
  ccDB: String = 'KorvandiDB';
  DefaultArtistSeparation: LongInt = 2;
  DefaultArtistSeparationPenalty: LongInt = 1;
  DefaultTitleSeparation: LongInt = 3;
  DefaultTitleSeparationPenalty: LongInt = 1;
  DefaultTrackSeparation: LongInt = 3;
  DefaultTrackSeparationPenalty: LongInt = 2;
  DB_MAX_PLAYLISTCATEGORY: LongInt = 64;

type
  TDBSaveOption = (soAddItem);
  TDBSaveOptions = set of TDBSaveOption;
  TDBPlaylistImporterCapability = (picMultiFile);
  TDBPlaylistImporterCapabilities = set of TDBPlaylistImporterCapability;
  TDBUserLevel = (ulReadOnly, ulStudio, ulDJ, ulFolderManager, ulManager, ulAdmin);
  TDBOption = (dboDatabaseButtonInPlayoutWindow, dboUseExternalIDs);
  TDBOptions = set of TDBOption;
  TDBSchedulerOption = (dbsoErrorWhenMissing, dbsoNoErrorsIfOptional);
  TDBSchedulerOptions = set of TDBSchedulerOption;

const
  DefaultDBOptions: TDBOptions = [dboDatabaseButtonInPlayoutWindow];
  DefaultDBSchedulerOptions: TDBSchedulerOptions = [];
