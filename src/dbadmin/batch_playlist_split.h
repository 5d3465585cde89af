#pragma once

// Moving hour playlists in and out of the music database in bulk.
//
// The batch import cuts any number of loaded playlists, taken as one stream
// of items, into consecutive hour playlists by a split rule. The outputs hold
// clones of the input items: the loaded playlists never change. The batch
// export writes the stored hour playlists of a day range and a set of hours
// to one file each. The contents import saves playlists read by an
// hour-playlist import filter into chosen categories.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/value_conversions.h"
#include "core/contracts/progress_indicator.h"
#include "core/object/factory_class.h"
#include "core/object/instance_data.h"
#include "database/korvandi_db.h"

namespace korvandi {

class IConfiguration;
class IPlaylist;
class IPlaylistExporter;

// How the batch import cuts its input into hours.
enum class TSplitType { stNone, stFixedTime, stDuration, stTitle, stExactTitle };
inline constexpr int kSplitTypeCount = 5;

// "Don't split", "Fixed time" ... (untranslated).
const char* SplitTypeCaption(TSplitType iType);
// The name the preferences keep: "None", "FixedTime" ...
const char* SplitTypeName(TSplitType iType);
// Nothing for a name of no rule (compared exactly).
std::optional<TSplitType> SplitTypeFromName(std::string_view iName);

inline constexpr const char* kNoPlaylistsText = "No playlists.";
inline constexpr const char* kEnterSplitText = "Please enter some text to be used for splitting.";
inline constexpr const char* kChooseOutputFolderText = "Please choose an output folder.";
inline constexpr const char* kEnterFilenameFormatText = "Please enter a filename format.";
inline constexpr const char* kSelectHourText = "Please select at least one hour.";
inline constexpr const char* kLastDayBeforeFirstText = "The last day lies before the first day.";
inline constexpr const char* kSavingPlaylistsTitle = "Saving playlists...";
inline constexpr const char* kExportPlaylistsTitle = "Export Playlists";

struct TSplitSettings {
    TSplitType Type = TSplitType::stNone;
    // The text of the title rules.
    std::string Text;
    // The limit of the duration rule: its time of day counts.
    TDateTime Duration = 1.0 / 24;
    // The first output's slot (the start of an hour).
    TDateTime FirstSlot = 0;
};

// One hour playlist the batch import made.
struct TOutputPlaylistInfo {
    TDateTime Slot = 0;
    // A temporary playlist with the slot as its base time.
    TRef<IPlaylist> Playlist;
};

// The outputs of the split, in slot order. Raises EMessage kEnterSplitText for
// a title rule without text.
std::vector<TOutputPlaylistInfo> SplitPlaylists(IInstanceData& iInstance,
                                                const std::vector<TRef<IPlaylist>>& iInputs,
                                                const TSplitSettings& iSettings);

// Stores the outputs one after the other into the category, stepping the
// progress after each, until it reports cancelling. Answers how many were
// stored; a failing save passes on, the ones before it stay stored.
int SaveOutputPlaylists(IKorvandiDB& iDatabase, int iCategory, const std::vector<TOutputPlaylistInfo>& iOutputs,
                        IProgressIndicator& iProgress);

// --- preferences --------------------------------------------------------------

inline constexpr const char* kBatchPreferencesCategory = "preferences";
inline constexpr const char* kPlaylistImportSection = "PlaylistImport";
// Formatted with the connection's unique id.
inline constexpr const char* kPlaylistExportSection = "DBPlaylistExport %s";
inline constexpr const char* kDefaultFilenameFormat = "%Y-%M-%D-%h";

// The batch import's last choices: an unknown rule gives "Don't split", an
// unreadable duration 01:00:00.
TSplitSettings ReadSplitPreferences(IConfiguration& iConfig);
void WriteSplitPreferences(IConfiguration& iConfig, const TSplitSettings& iSettings);

struct TBatchExportSettings {
    TDateTime FirstDay = 0;
    TDateTime LastDay = 0;
    // Hours 0..23.
    TByteSet Hours;
    std::string OutputFolder;
    std::string FilenameFormat = kDefaultFilenameFormat;
    // Into the list of file formats.
    int FileFormat = 0;
    int Category = 0;
};

// The export's last choices for the connection; unreadable hours give all
// hours, the file format is held within iFormatCount entries.
void ReadExportPreferences(IConfiguration& iConfig, const std::string& iUniqueID, int iFormatCount,
                           TBatchExportSettings& ioSettings);
void WriteExportPreferences(IConfiguration& iConfig, const std::string& iUniqueID,
                            const TBatchExportSettings& iSettings);

// --- export -------------------------------------------------------------------

// One entry of the export's file format list: a file filter of a registered
// playlist export filter.
struct TExportFileFormat {
    std::string Description;
    // With its dot (".kvp" for "*.kvp"); empty when the pattern has none.
    std::string Extension;
    TRef<IFactoryClass> Class;
};
std::vector<TExportFileFormat> ExportFileFormats(IInstanceData& iInstance);

// "*.kvp;*.xml" gives ".kvp".
std::string PatternExtension(const std::string& iPattern);

// The file of one slot: the folder with a trailing delimiter, the format
// expanded for the slot's start (without an item) and the extension.
std::string ExportFileName(IInstanceData& iInstance, const std::string& iFolder, const std::string& iFormat,
                           TDateTime iSlot, const std::string& iExtension);

// Raises EMessage for a missing folder, format or hour (in that order) and
// for a last day before the first.
void CheckExportSettings(const TBatchExportSettings& iSettings);

// Writes every checked hour of the days through the exporter, stepping the
// progress once per hour, until it reports cancelling. A failing slot's
// error passes on; the files written before it stay.
void ExportPlaylists(IInstanceData& iInstance, IKorvandiDB& iDatabase, IPlaylistExporter& iExporter,
                     const TBatchExportSettings& iSettings, const std::string& iExtension,
                     IProgressIndicator& iProgress);

// --- contents import ----------------------------------------------------------

// Each distinct slot text ("ddddd t") of the playlists, in order of first appearance.
std::vector<std::string> PreviewSlotTexts(const std::vector<TRef<IPlaylist>>& iPlaylists);
std::string PreviewSlotText(TDateTime iSlot);
// The playlist whose slot text and tag match; null when there is none.
TRef<IPlaylist> FindPreviewPlaylist(const std::vector<TRef<IPlaylist>>& iPlaylists, const std::string& iSlotText,
                                    int iTag);
} // namespace korvandi
