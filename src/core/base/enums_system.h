/*
 * Gives features, options, states and capabilities their ordinals and connects seven of the enums
 * to text through EnumTypeInfo overloads. Enums whose values can be combined have an EnumCount and
 * a TSet alias sized above it, while TRunMode, TDatabaseState and TFileLocationType, which hold
 * one value at a time, have neither. The inline helpers at the end cover only some of the enums;
 * the other texts are reached through EnumToStr or EnumToDisplayName.
 */
#pragma once

// Enumerations of the program as a whole: features, global and engine
// options, file import and management, logging, default folders, run modes
// and databases, with their texts.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/enum_set.h"
#include "core/base/enum_text.h"

namespace korvandi {

// An ordinal is also the row number in the text table, so a feature inserted in the middle shifts
// the ones after it and needs its row at the same place.
enum TKorvandiFeature : uint8_t {
    kfExtraPFL,
    kfProperties,
    kfSaveToTag,
    kfSaveToKMD,
    kfSaveToDatabase,
    kfMixdown,
    kfAttributeEditing,
    kfDirectoryContextMenu,
    kfRuntimePlaylistOptions,
    kfRuntimePlayerOptions,
    kfSaveDefaultDesktop,
};
template <> inline constexpr int EnumCount<TKorvandiFeature> = kfSaveDefaultDesktop + 1;
using TKorvandiFeatures = TSet<TKorvandiFeature, 16>;

enum TGlobalOption : uint8_t {
    goStartNextEffectiveEnd,
    goFadeOutEffectiveEnd,
    goFadeOutToCueOut,
    goOutroEOFWarning,
    goOnlyOneInstance,
    goStartOnAir,
    goNoLoggingOffAir,
    goSplashScreen,
    goRemotesForTagging,
    goDebugMode,
    goCompat3x,
    goFailsafeContainers,
};
// goFailsafeContainers is 11, which makes 12 options in a set sized 16, so four more fit before
// the set has to grow.
template <> inline constexpr int EnumCount<TGlobalOption> = goFailsafeContainers + 1;
using TGlobalOptions = TSet<TGlobalOption, 16>;

// With eoDummy as the only value, the count is 1 and a set is either empty or holds eoDummy.
enum TEngineOption : uint8_t { eoDummy };
template <> inline constexpr int EnumCount<TEngineOption> = eoDummy + 1;
using TEngineOptions = TSet<TEngineOption, 8>;

enum TFileImportOption : uint8_t {
    fioImportComment,
    fioImportTags,
    fioImportArtwork,
    fioVorbisDateAsYear,
    fioMP2OutroAsFadeOut,
    fioTildeAsStartNext,
    fioTildeAsOutro,
    fioTildeAsFadeOut,
    fioStripWhitespace,
    fioImportReplayGain,
    fioReplayGainAlbum,
    fioReplayGainPreventClipping,
    fioArtistTitleFromFilename,
    fioFilenameAsExternalID,
};
template <> inline constexpr int EnumCount<TFileImportOption> = fioFilenameAsExternalID + 1;
using TFileImportOptions = TSet<TFileImportOption, 16>;

enum TFileManagementOption : uint8_t { fmoCacheNetworkFiles, fmoLockFiles };
template <> inline constexpr int EnumCount<TFileManagementOption> = fmoLockFiles + 1;
using TFileManagementOptions = TSet<TFileManagementOption, 8>;

// lcUnknown is a category with its own text and is included in the count of 7. It is not what an
// ordinal outside the list turns into by itself.
enum TLogCategory : uint8_t { lcInfo, lcError, lcWarning, lcStatus, lcPlaylist, lcDebug, lcUnknown };
template <> inline constexpr int EnumCount<TLogCategory> = lcUnknown + 1;
using TLogCategories = TSet<TLogCategory, 8>;

// The folders file dialogs start in, one per kind of dialog.
enum TDefaultDirectory : uint8_t {
    ddAddDirectoryBrowser,
    ddAddPlaylistBrowser,
    ddCartwallLoad,
    ddCartwallSave,
    ddExportDatabase,
    ddImportDatabase,
    ddInsertFiles,
    ddLoadHourTemplate,
    ddOpenPlaylist,
    ddOpenDesktop,
    ddRunScript,
    ddSaveDesktop,
    ddSaveHourTemplate,
    ddSavePlaylist,
    ddSelectIcon,
    ddSchedulerLoadList,
    ddSchedulerSaveList,
};
// The count is 17. No set is declared for these values, so only the text table has to keep pace
// with the enum.
template <> inline constexpr int EnumCount<TDefaultDirectory> = ddSchedulerSaveList + 1;

// Program-wide enumerations without texts.
enum TRunMode : uint8_t { rmPlayout, rmConfig, rmTagging, rmDatabase };

enum TDatabaseCapability : uint8_t { dcUpdateItem, dcReverseLookup };
template <> inline constexpr int EnumCount<TDatabaseCapability> = dcReverseLookup + 1;
using TDatabaseCapabilities = TSet<TDatabaseCapability, 8>;

// dsDisconnected is 0, so a value-initialised state starts out as disconnected.
enum TDatabaseState : uint8_t { dsDisconnected, dsConnecting, dsConnected };

// Does not map one to one onto TFileImportOption: the single fitTilde stands beside three Tilde
// options there.
enum TFileImportTask : uint8_t {
    fitKMD,
    fitTags,
    fitNativeTags,
    fitDuration,
    fitTilde,
    fitAutoCue,
    fitDatabaseLookup,
};
template <> inline constexpr int EnumCount<TFileImportTask> = fitDatabaseLookup + 1;
using TFileImportTasks = TSet<TFileImportTask, 8>;

enum TFileLocationType : uint8_t { fltLocal, fltNetwork, fltDBServer };

// Reading tags, reading native tags and writing tags are separate values, so a set can state one
// without the others.
enum TFileTypeHandlerCapability : uint8_t {
    fthcReadDuration,
    fthcReadTags,
    fthcWriteTags,
    fthcReadNativeTags,
    fthcGetTagData,
};
template <> inline constexpr int EnumCount<TFileTypeHandlerCapability> = fthcGetTagData + 1;
using TFileTypeHandlerCapabilities = TSet<TFileTypeHandlerCapability, 8>;

const TEnumTypeInfo& EnumTypeInfo(TKorvandiFeature);
const TEnumTypeInfo& EnumTypeInfo(TGlobalOption);
const TEnumTypeInfo& EnumTypeInfo(TEngineOption);
const TEnumTypeInfo& EnumTypeInfo(TFileImportOption);
const TEnumTypeInfo& EnumTypeInfo(TFileManagementOption);
const TEnumTypeInfo& EnumTypeInfo(TLogCategory);
const TEnumTypeInfo& EnumTypeInfo(TDefaultDirectory);

// Global options and log categories have helpers for both texts, default directories only for the
// name and features only for the display text.
inline std::string GlobalOptionToStr(TGlobalOption v) {
    return EnumToStr(v);
}
inline std::string LogCategoryToStr(TLogCategory v) {
    return EnumToStr(v);
}
inline std::string DefaultDirectoryToStr(TDefaultDirectory v) {
    return EnumToStr(v);
}

inline std::string FeatureToDisplayName(TKorvandiFeature v) {
    return EnumToDisplayName(v);
}
inline std::string GlobalOptionToDisplayName(TGlobalOption v) {
    return EnumToDisplayName(v);
}
inline std::string LogCategoryToDisplayName(TLogCategory v) {
    return EnumToDisplayName(v);
}

} // namespace korvandi
