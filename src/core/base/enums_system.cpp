/*
 * Holds the names and display texts of the program-wide enumerations and binds each table to its
 * enum. A value finds its text by position, so two rows in the wrong order would give two options
 * each other's wording. The tables sit in an unnamed namespace, so other units reach the texts
 * only through the EnumTypeInfo overloads and the functions built on them.
 */
#include "core/base/enums_system.h"

namespace korvandi {

namespace {

// Entry 0 belongs to kfExtraPFL and entry 10 to kfSaveDefaultDesktop; a new feature goes to the
// same place in both lists.
constexpr TEnumValueText kFeatures[] = {
    {"ExtraPFL", "Extra PFL Player"},
    {"Properties", "Item Properties dialog"},
    {"SaveToTag", "Save to Tag in Item Properties and PFL dialogs"},
    {"SaveToKMD", "Save to KMD in Item Properties and PFL dialogs"},
    {"SaveToDatabase", "Save to Database in Item Properties and PFL dialogs"},
    {"Mixdown", "Mixdown"},
    {"AttributeEditing", "Attributes tab in Item Properties dialog"},
    {"DirectoryContextMenu", "Popup menus in folder browsers"},
    {"RuntimePlaylistOptions", "Option menus in playlist context menu"},
    {"RuntimePlayerOptions", "Option menus in player context menu"},
    {"SaveDefaultDesktop", "Save default desktop in main toolbar"},
};

// NoLoggingOffAir is worded as a negative: by its text, having it in the set turns logging off.
constexpr TEnumValueText kGlobalOptions[] = {
    {"StartNextEffectiveEnd", "Regard Start Next marker as EOF"},
    {"FadeOutEffectiveEnd", "Regard Fade Out marker as EOF"},
    {"FadeOutToCueOut", "Use Cue Out marker for end of fade"},
    {"OutroEOFWarning", "Use Outro marker for EOF warning"},
    {"OnlyOneInstance", "Allow only one instance of Korvandi to run at the same time"},
    {"StartOnAir", "Start in ON AIR mode"},
    {"NoLoggingOffAir", "Disable logging when OFF AIR"},
    {"SplashScreen", "Show splash screen"},
    {"RemotesForTagging", "Enable remote controls in KorvandiTag and KorvandiDB"},
    {"DebugMode", "Debug mode"},
    {"Compat3x", "Korvandi 3.x compatibility mode"},
    {"FailsafeContainers", "Container playback ignores erroneous items"},
};

// The single row keeps the array valid, since C++ has no arrays of length zero.
constexpr TEnumValueText kEngineOptions[] = {{"Dummy"}};

// The three Tilde rows are separate options, so a set can hold more than one of them; nothing in
// the table ranks them.
constexpr TEnumValueText kFileImportOptions[] = {
    {"ImportComment", "Import description from file tags"},
    {"ImportTags", "Import file tags as attributes"},
    {"ImportArtwork", "Import album artwork from file tags"},
    {"VorbisDateAsYear", "Import Date field in Vorbis Comments as Year"},
    {"MP2OutroAsFadeOut", "Import MusiFile Outro markers as Fade Out"},
    {"TildeAsStartNext", "Import ~ in filename as Start Next"},
    {"TildeAsOutro", "Import ~ in filename as Outro"},
    {"TildeAsFadeOut", "Import ~ in filename as Fade Out"},
    {"StripWhitespace", "Strip leading and trailing whitespace from tag data"},
    {"ImportReplayGain", "Import ReplayGain as Amplification"},
    {"ReplayGainAlbum", "Use Album ReplayGain values if available"},
    {"ReplayGainPreventClipping", "Prevent clipping when using ReplayGain amplification"},
    {"ArtistTitleFromFilename", "Import artist/title from filename if no tags exist"},
    {"FilenameAsExternalID", "Import filename (without path or extension) as External ID"},
};

constexpr TEnumValueText kFileManagementOptions[] = {
    {"CacheNetworkFiles", "Cache network files"},
    {"LockFiles", "Write-protect files during playback"},
};

// Entries count across the source lines: lcPlaylist is 4 and finds the first entry of the second
// line.
constexpr TEnumValueText kLogCategories[] = {
    {"Info", "Information"},  {"Error", "Error"}, {"Warning", "Warning"}, {"Status", "Status"},
    {"Playlist", "Playlist"}, {"Debug", "Debug"}, {"Unknown", "Unknown"},
};

// Rows have a name and no display text. Counting across the lines, ddOpenPlaylist is 8 and finds
// the first entry of the third line.
constexpr TEnumValueText kDefaultDirectories[] = {
    {"AddDirectoryBrowser"}, {"AddPlaylistBrowser"}, {"CartwallLoad"}, {"CartwallSave"},
    {"ExportDatabase"},      {"ImportDatabase"},     {"InsertFiles"},  {"LoadHourTemplate"},
    {"OpenPlaylist"},        {"OpenDesktop"},        {"RunScript"},    {"SaveDesktop"},
    {"SaveHourTemplate"},    {"SavePlaylist"},       {"SelectIcon"},   {"SchedulerLoadList"},
    {"SchedulerSaveList"},
};

} // namespace

// Features and the four option enums pass kUnknownOptionText; log categories and default
// directories do not.
KORVANDI_ENUM_TEXTS(TKorvandiFeature, kFeatures, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TGlobalOption, kGlobalOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TEngineOption, kEngineOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TFileImportOption, kFileImportOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TFileManagementOption, kFileManagementOptions, kUnknownOptionText)
KORVANDI_ENUM_TEXTS(TLogCategory, kLogCategories)
KORVANDI_ENUM_TEXTS(TDefaultDirectory, kDefaultDirectories)

} // namespace korvandi
