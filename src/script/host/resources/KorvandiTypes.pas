// The core types and constants of scripts: the ordinals of every enumeration
// are those of the native enumeration of the same name, and a set holds bit n
// for the value of ordinal n, so that values cross between scripts and native
// code unchanged.

const
  PEAKDATA_LENGTH: LongInt = 4096;
  MIN_REGION: LongInt = 1;
  MAX_REGION: LongInt = 255;

type
  TSetOfByte = set of byte;
  TTimeValue = double;
  TObjectID = int64;
  TMessageHandle = cardinal;
  TIntegerArray = array of integer;
  TSingleArray = array of single;
  TTimeValueArray = array of TTimeValue;
  TRegion = byte;
  TRegions = TSetOfByte;

  TPlayerState = (psEmpty, psLoading, psLoaded, psPlaying, psFading, psEOF, psError, psPaused, psStopped, psPFL,
    psFlashEOF, psNext, psHistory, psOverflow, psUnderrun, psRegion);
  TPlaybackState = (pbsNone, pbsBuffered, pbsPlaying, pbsPaused, pbsFading, pbsEOF, pbsError);
  TPlaylistItemState = (pisNormal, pisPlaying, pisHistory);
  TStartTimeType = (sttStarted, sttCalculated, sttReal, sttSinceLastBreak);
  TCalculatedDurationType = (cdtTotal, cdtRemaining, cdtUnderrun);
  TPlaylistItemType = (pitUnknown, pitMusic, pitVoice, pitNews, pitWeather, pitAdvertising, pitPackage, pitJingle,
    pitSound, pitEffect, pitTrailer, pitPromo, pitSponsorship, pitSweeper, pitDrop, pitStationID, pitBed,
    pitInstrumental, pitShow, pitStream, pitContainer, pitCommand, pitBreak, pitDummy, pitOther, pitCustom1,
    pitCustom2, pitCustom3, pitCustom4);
  TCuePositionType = (ptCueIn, ptRamp1, ptRamp2, ptRamp3, ptHookIn, ptHookFade, ptHookOut, ptOutro, ptStartNext,
    ptFadeOut, ptCueOut, ptAnchor);
  TCuePositionCategory = (cpcCueIn, cpcRamp, cpcHook, cpcOutro, cpcStartNext, cpcFadeOut, cpcCueOut, cpcMisc);
  TPlaylistItemCapability = (picPlayable, picCueable, picEditDuration, picAutoCue, picPersistentCueData);
  TPlaylistItemOption = (pioNoLogging, pioSkipInAutomation, pioFadeOutAll, pioAdjustTime, pioFadeOnStop, pioLinked,
    pioDontMoveToHistory, pioHourlyFixTime, pioNoPrebuffering, pioVBR, pioExpandVariables);
  TPlaylistItemFlag = (pifCustomized);
  TPlaylistItemStatusFlag = (pisfInLinkChain, pisfError, pisfPrebufferError, pisfFixedStart, pisfFixedStartWait,
    pisfOverflow, pisfWasStarted, pisfPrebuffering, pisfRealtime);
  TPlaylistItemData = (pidArtist, pidTitle, pidDuration, pidItemType, pidFilename, pidAttributes, pidInlineData,
    pidDatabaseLink, pidComment, pidCueData, pidFadeDuration, pidAmplification, pidEndType, pidColor, pidIcon,
    pidPitch, pidTempo, pidExternalID, pidTiming);
  TDatabaseCapability = (dcUpdateItem, dcReverseLookup);
  TDatabaseState = (dsDisconnected, dsConnecting, dsConnected);
  TEngineOption = (eoDummy);
  TPlayerCommand = (pcNone, pcStart, pcPause, pcStop, pcFadeOut, pcStartPause, pcPauseStop, pcStartPauseStop,
    pcStartStop, pcStartFadeOut, pcPFLOn, pcPFLOff, pcPFLOnOff, pcReset, pcClose, pcNext, pcPrevious);
  TPlayerControlOption = (poAutoLoad, poAutoLoadOnDemand, poAutoLoadSingle, poAutoUnloadSTOP, poAutoUnloadEOF,
    poAutoStopOnEOF, poAutoReleasePause, poAutoPFLOff, poAutoStopPFL, poAutoFadeOut, poUseInAutomation,
    poHistoryOnClose, poHistoryOnCloseLoaded, poLogging, poIndependentPFL, poPFLOutputPlayback,
    poIndependentPFLEndMon, poLoopAudio, poHookMode, poResetLoop, poResetHook);
  TPlaybackControlOption = (plcoAllowAutomation, plcoAutomationSinglePlayer, plcoCleanUpHistory,
    plcoCleanUpHistoryTop, plcoCleanUpNonPlayables, plcoSaveEvents, plcoAutoSaveEvents, plcoUseRecycleBin,
    plcoHandleFixedTime, plcoFixedTimeWaitHard, plcoFixedTimeWaitSoft, plcoLiveBacktiming);
  TCartwallControlOption = (cwcoSaveWithDesktop, cwcoSaveWithTemplate, cwcoKeepOpen, cwcoLogging, cwcoIndependentPFL,
    cwcoIndependentPFLEndMon, cwcoAutoPFLOff, cwcoAutoFadeOut, cwcoResetLoop, cwcoResetHook);
  TLogCategory = (lcInfo, lcError, lcWarning, lcStatus, lcPlaylist, lcDebug, lcUnknown);
  TKorvandiFeature = (mfExtraPFL, mfProperties, mfSaveToTag, mfSaveToKMD, mfSaveToDatabase, mfMixdown,
    mfAttributeEditing, mfDirectoryContextMenu, mfRuntimePlaylistOptions, mfRuntimePlayerOptions,
    mfSaveDefaultDesktop);
  TFileImportOption = (fioImportComment, fioImportTags, fioImportArtwork, fioVorbisDateAsYear, fioMP2OutroAsFadeOut,
    fioTildeAsStartNext, fioTildeAsOutro, fioTildeAsFadeOut, fioStripWhitespace, fioImportReplayGain,
    fioReplayGainAlbum, fioReplayGainPreventClipping, fioArtistTitleFromFilename, fioFilenameAsExternalID);
  TFileImportTask = (fitKMD, fitTags, fitNativeTags, fitDuration, fitTilde, fitAutoCue, fitDatabaseLookup);
  TFileLocationType = (fltLocal, fltNetwork, fltDBServer);
  TGlobalOption = (goStartNextEffectiveEnd, goFadeOutEffectiveEnd, goFadeOutToCueOut, goOutroEOFWarning,
    goOnlyOneInstance, goStartOnAir, goNoLoggingOffAir, goSplashScreen, goRemotesForTagging, goDebugMode, goCompat3x,
    goFailsafeContainers);
  TRepositoryItem = (riHookOpener, riHookSweeper, riHookCloser);
  TCuePositionChangedDetail = (cdCPValue, cdCPAlternatives);
  TPlaylistItemCategory = (picFile, picStream, picBreak, picCommand, picContainer, picDummy, picOther);
  TStandardActionList = (salMenu, salStartup, salShutdown, salPlaylistEmpty, salOnAir, salOffAir, salPFLOn,
    salPFLOff);
  TPlayerType = (ptOrdinaryPlayer, ptCartPlayer, ptPFLPlayer, ptErrorCheck);
  TFileManagementOption = (fmoCacheNetworkFiles, fmoLockFiles);
  TAudioSourceOption = (asoLogging, asoWorkActionLists);
  TAudioSourceCapability = (ascCueable, ascDynamicTitle, ascCueMode);
  TAudioDeviceCapability = (asdMultiRegion);
  TFileTypeHandlerCapability = (fthcReadDuration, fthcReadTags, fthcWriteTags, fthcReadNativeTags, fthcGetTagData);
  TSourceControlState = (scsStopped, scsPlaying, scsPaused, scsFading, scsEOF);
  TSourceControlOption = (scoAutoFadeOut, scoAutoCueOut, scoAutoRewind, scoHookMode, scoLoop, scoLogging,
    scoWorkActionLists);
  TRunMode = (rmPlayout, rmConfig, rmTagging, rmDatabase);
  TTiming = (timNormal, timHard, timSoft, timBacktimed, timExcluded);
  TAutoFillMethod = (afmNone, afmSilence);
  TDefaultDirectory = (ddAddDirectoryBrowser, ddAddPlaylistBrowser, ddCartwallLoad, ddCartwallSave, ddExportDatabase,
    ddImportDatabase, ddInsertFiles, ddLoadHourTemplate, ddOpenPlaylist, ddOpenDesktop, ddRunScript, ddSaveDesktop,
    ddSaveHourTemplate, ddSavePlaylist, ddSelectIcon, ddSchedulerLoadList, ddSchedulerSaveList);
  TPeakAnalyzerState = (pasUninitialized, pasReady, pasError);
  TSkipRetryAbort = (srtSkip, srtRetry, srtAbort);
  TDatabaseTreeNodeType = byte;

  TPlayerStates = set of TPlayerState;
  TPlaylistItemTypes = set of TPlaylistItemType;
  TCuePositionTypes = set of TCuePositionType;
  TPlaylistItemCapabilities = set of TPlaylistItemCapability;
  TPlaylistItemOptions = set of TPlaylistItemOption;
  TPlaylistItemFlags = set of TPlaylistItemFlag;
  TPlaylistItemStatusFlags = set of TPlaylistItemStatusFlag;
  TPlaylistItemDataFilter = set of TPlaylistItemData;
  TDatabaseCapabilities = set of TDatabaseCapability;
  TEngineOptions = set of TEngineOption;
  TPlayerControlOptions = set of TPlayerControlOption;
  TPlaybackControlOptions = set of TPlaybackControlOption;
  TCartwallControlOptions = set of TCartwallControlOption;
  TLogCategories = set of TLogCategory;
  TKorvandiFeatures = set of TKorvandiFeature;
  TFileImportOptions = set of TFileImportOption;
  TFileImportTasks = set of TFileImportTask;
  TGlobalOptions = set of TGlobalOption;
  TCuePositionChangedDetails = set of TCuePositionChangedDetail;
  TDatabaseTreeNodeTypes = set of TDatabaseTreeNodeType;
  TFileManagementOptions = set of TFileManagementOption;
  TAudioSourceOptions = set of TAudioSourceOption;
  TAudioSourceCapabilities = set of TAudioSourceCapability;
  TAudioDeviceCapabilities = set of TAudioDeviceCapability;
  TFileTypeHandlerCapabilities = set of TFileTypeHandlerCapability;
  TSourceControlOptions = set of TSourceControlOption;

const
  DefaultFileImportOptions: TFileImportOptions = [fioImportComment, fioImportTags, fioTildeAsFadeOut,
    fioStripWhitespace, fioImportReplayGain, fioReplayGainPreventClipping, fioArtistTitleFromFilename];
  DefaultGlobalOptions: TGlobalOptions = [goFadeOutEffectiveEnd, goOutroEOFWarning, goStartOnAir,
    goNoLoggingOffAir, goSplashScreen];
  DefaultEngineOptions: TEngineOptions = [];
  DefaultFeatures: TKorvandiFeatures = [mfExtraPFL, mfProperties, mfSaveToTag, mfSaveToKMD, mfSaveToDatabase,
    mfMixdown, mfAttributeEditing, mfRuntimePlaylistOptions, mfRuntimePlayerOptions, mfSaveDefaultDesktop];
  DefaultPlaybackControlOptions: TPlaybackControlOptions = [plcoAllowAutomation, plcoCleanUpHistory,
    plcoCleanUpHistoryTop, plcoAutoSaveEvents, plcoUseRecycleBin, plcoHandleFixedTime, plcoFixedTimeWaitHard];
  DefaultPlayerControlOptions: TPlayerControlOptions = [poAutoLoad, poAutoUnloadSTOP, poAutoUnloadEOF,
    poAutoStopOnEOF, poAutoReleasePause, poUseInAutomation, poHistoryOnClose, poLogging, poIndependentPFLEndMon];
  DefaultCartPlayerControlOptions: TPlayerControlOptions = [poLogging];
  DefaultCartwallControlOptions: TCartwallControlOptions = [cwcoSaveWithTemplate, cwcoKeepOpen, cwcoLogging];
  ConfigTimePlaybackControlOptions: TPlaybackControlOptions = [plcoAllowAutomation, plcoAutomationSinglePlayer,
    plcoCleanUpHistory, plcoCleanUpHistoryTop, plcoCleanUpNonPlayables, plcoSaveEvents, plcoAutoSaveEvents,
    plcoUseRecycleBin, plcoHandleFixedTime, plcoFixedTimeWaitHard, plcoFixedTimeWaitSoft, plcoLiveBacktiming];
  RuntimeOrdinaryPlayerControlOptions: TPlayerControlOptions = [poAutoLoad, poAutoLoadOnDemand, poAutoLoadSingle,
    poAutoUnloadSTOP, poAutoUnloadEOF, poAutoStopOnEOF, poAutoReleasePause, poAutoPFLOff, poAutoStopPFL,
    poAutoFadeOut, poUseInAutomation, poHistoryOnClose, poHistoryOnCloseLoaded, poLogging, poIndependentPFL,
    poPFLOutputPlayback, poIndependentPFLEndMon, poLoopAudio, poHookMode, poResetLoop, poResetHook];
  RuntimeCartPlayerControlOptions: TPlayerControlOptions = [poAutoPFLOff, poAutoFadeOut, poLogging,
    poIndependentPFL, poIndependentPFLEndMon, poResetLoop, poResetHook];
  OrdinaryPlayerCommands: set of TPlayerCommand = [pcNone, pcStart, pcPause, pcStop, pcFadeOut, pcStartPause,
    pcPauseStop, pcStartPauseStop, pcStartStop, pcStartFadeOut, pcPFLOn, pcPFLOff, pcPFLOnOff, pcReset, pcClose,
    pcNext, pcPrevious];
  CartPlayerCommands: set of TPlayerCommand = [pcNone, pcStart, pcPause, pcStop, pcFadeOut, pcStartPause,
    pcPauseStop, pcStartPauseStop, pcStartStop, pcStartFadeOut, pcPFLOn, pcPFLOff, pcPFLOnOff, pcReset, pcClose];
  AllFileImportTasks: TFileImportTasks = [fitKMD, fitTags, fitNativeTags, fitDuration, fitTilde, fitAutoCue,
    fitDatabaseLookup];
  AllLogCategories: TLogCategories = [lcInfo, lcError, lcWarning, lcStatus, lcPlaylist, lcDebug, lcUnknown];
  DefaultFileManagementOptions: TFileManagementOptions = [fmoCacheNetworkFiles];
  AutoCuePositions: TCuePositionTypes = [ptCueIn, ptFadeOut, ptCueOut];
  AllPlaylistItemTypes: TPlaylistItemTypes = [pitUnknown, pitMusic, pitVoice, pitNews, pitWeather, pitAdvertising,
    pitPackage, pitJingle, pitSound, pitEffect, pitTrailer, pitPromo, pitSponsorship, pitSweeper, pitDrop,
    pitStationID, pitBed, pitInstrumental, pitShow, pitStream, pitContainer, pitCommand, pitBreak, pitDummy,
    pitOther, pitCustom1, pitCustom2, pitCustom3, pitCustom4];
  AllCuePositionTypes: TCuePositionTypes = [ptCueIn, ptRamp1, ptRamp2, ptRamp3, ptHookIn, ptHookFade, ptHookOut,
    ptOutro, ptStartNext, ptFadeOut, ptCueOut, ptAnchor];

  MIN_DB: LongInt = -999;

  ntRoot: LongInt = 0;
  ntItem: LongInt = 1;
  ntPlaylistRoot: LongInt = 2;
  ntPlaylist: LongInt = 3;
  ntText: LongInt = 4;
  ntFolderRoot: LongInt = 5;
  ntArtistRoot: LongInt = 6;
  ntFolder: LongInt = 7;
  ntAttributeRoot: LongInt = 8;
  ntAttribute: LongInt = 9;
  ntAttributeValue: LongInt = 10;
  ntTypeRoot: LongInt = 11;
  ntType: LongInt = 12;
  ntCustom: LongInt = 128;

  ccMain: String = 'Korvandi';
  ccDefaultDirectories: String = 'defaultdirectories';
  ccGUI: String = 'gui';
  ccMixdown: String = 'mixdown';
  ccDatabase: String = 'database';
  ccEncoder: String = 'encoder';
  ccDevices: String = 'devices';
  ccBASS: String = 'bass';
  ccRemote: String = 'remote';
  ccCustom: String = 'custom';
  ccLogging: String = 'logging';
  ccSerial: String = 'serial';
  ccLayout: String = 'layout';
  ccPasswords: String = 'passwords';
  ccPosition: String = 'position';
  ccPreferences: String = 'preferences';
  ccScreenObjects: String = 'screenobjects';

  cdForceUpdate: LongWord = $8000000;
  cdPIDuration: LongWord = 1;
  cdPIPositionValue: LongWord = 2;
  cdPIPositionAlternatives: LongWord = 4;
  cdPIItemData: LongWord = 8;
  cdPIStartTimes: LongWord = 16;
  cdPIUnknown: LongWord = 32;
  cdPIBacktimingStatus: LongWord = 64;
  cdPITempo: LongWord = 128;
  cdPIPitch: LongWord = 256;
  cdPILinked: LongWord = 512;
  cdPIComment: LongWord = 1024;
  cdPIHistoryFlag: LongWord = 2048;
  cdPIColor: LongWord = 4096;
  cdPIContent: LongWord = 8192;
  cdPICueData: LongWord = $4000;
  cdPIMetadata: LongWord = $8000;
  cdPIIcon: LongWord = $10000;
  cdPIVolumeEnvelope: LongWord = $20000;
  cdPIOther: LongWord = $40000;
  AllPlaylistItemChangedDetails: LongWord = $FFFFFFFF;
  cdBLContent: LongInt = 1;
  cdPCAutomation: LongInt = 1;
  cdPCAutomationPlaying: LongInt = 2;
  cdPCAllowAutomation: LongInt = 4;
  cdPCPlayerAssignment: LongInt = 16;
  cdPCPlayerCount: LongInt = 32;
  cdPCOptions: LongInt = 64;
  cdPLBacktiming: LongInt = 2;
  cdPOther: LongInt = 1;
  cdPVolume: LongInt = 2;
  cdPItem: LongInt = 4;
  cdPOptions: LongInt = 8;
  cdCOGeneral: LongInt = 1;
  cdCOStatus: LongInt = 2;
  cdCORestartCritical: LongInt = 4;
  cdDBConnectionDetails: LongWord = $10004;
  cdDBState: LongWord = $20000;
  cdDBOther: LongWord = $40000;
  cdMDGeneral: LongWord = 1;
  cdMDBacktiming: LongWord = 2;
  cdMDState: LongWord = 4;
  cdMDLink: LongWord = 8;
  cdMDFlags: LongWord = 16;
  cdMDTiming: LongWord = 32;
  cdMDStatus: LongWord = 64;

  NoObjectID: LongInt = 0;
