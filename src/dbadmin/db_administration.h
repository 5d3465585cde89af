#pragma once

// The administration of a music database: its storages (with this
// computer's overrides of their locations in network mode), its stations,
// its 64 playlist categories and the playlist generator's settings. The
// administration dialog is a thin view over TDBAdministration.
//
// Station and storage changes reach the database at once. Categories and
// generator settings are edited here in memory and written by Save (the
// dialog's OK); a category save that fails is rolled back and raised, so
// the dialog can show it and stay open.
//
// Rights: everything but a storage's local folder needs the user level
// ulAdmin. Below it the operations that would write refuse with
// "Only a database administrator can change this.", and Save writes nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/db_options.h"
#include "database/korvandi_db.h"

namespace korvandi {

// Shown translated.
inline constexpr const char* kNewStationName = "New station";
inline constexpr const char* kRemoveStationQuestion =
    "Do you really want to remove the station \"%s\"? This cannot be undone.";
inline constexpr const char* kRemoveStationDataQuestion =
    "All data related to the station \"%s\" will be removed, including playlists, playlist history and hour "
    "template assignments. Do you really want to continue?";
inline constexpr const char* kStationRemoved = "The station \"%s\" was removed successfully. You should "
                                               "restart the software immediately for the changes to "
                                               "take effect.";
inline constexpr const char* kStorageInUse = "The storage cannot be removed because it is in use.";
inline constexpr const char* kRestartRequired =
    "You must restart the software for the changes to take effect.";
inline constexpr const char* kSelectDefaultLocationFirst = "Please select a default location first.";
inline constexpr const char* kImportFolderOutsideBase = "The import folder must lie inside \"%s\".";
inline constexpr const char* kAdminRightsRequired = "Only a database administrator can change this.";

inline constexpr int kCategoryRowCount = 64;

// One of the six numbers of the generator's separation rules.
struct TDBGeneratorSetting {
    const char* Key;
    const char* Caption; // "Track separation:" or "Penalty:"
    int32_t Maximum;
    int32_t Default;
};
inline constexpr std::array<TDBGeneratorSetting, 6> kGeneratorSettings = {{
    {"TrackSeparation", "Track separation:", 168, 3},
    {"TrackSeparationPenalty", "Penalty:", 1000, 2},
    {"ArtistSeparation", "Artist separation:", 168, 2},
    {"ArtistSeparationPenalty", "Penalty:", 1000, 1},
    {"TitleSeparation", "Title separation:", 168, 3},
    {"TitleSeparationPenalty", "Penalty:", 1000, 1},
}};

struct TDBCategoryRow {
    std::string Name; // empty: no category
    std::string Group;
    int32_t TargetDuration = kDefaultTargetDuration; // whole seconds
};

struct TDBStation {
    uint32_t Number = 0;
    std::string Name;
};

// A storage as the storage dialog edits it.
struct TDBStorageFields {
    std::string Name;
    std::string Description;
    std::string DefaultLocation;
    std::string LocalFolder;  // this computer's override (network mode); empty: none
    std::string ImportFolder; // relative to the local folder, else to the default location
};

// A row of the storage list: the number, the name, the folder the files
// are found in on this computer and how many item files it holds.
struct TDBStorageListRow {
    int Number = 0;
    std::string Name;
    std::string Folder;
    int64_t ItemCount = 0;
};

// "hh:nn:ss", the hours going past 23.
std::string CategoryDurationText(int32_t iSeconds);

// The import folder chosen under iBase, as stored: the rest after iBase.
// Raises "Please select a default location first." without a base, and
// "The import folder must lie inside "%s"." for a folder elsewhere.
std::string RelativeImportFolder(const std::string& iBase, const std::string& iChosen);

class TDBAdministration {
public:
    // Reads the generator settings, the stations and the category rows.
    explicit TDBAdministration(IKorvandiDB& iDatabase);

    IKorvandiDB& Database() const { return fDB; }
    bool Admin() const { return fAdmin; }
    // Whether the connection keeps this computer's storage overrides (network mode).
    bool NetworkMode() const;

    // --- generator settings (written by Save) ---
    int32_t Setting(size_t iIndex) const { return fSettings.at(iIndex); }
    // Within the setting's range.
    void SetSetting(size_t iIndex, int32_t iValue);
    // Typed text: taken when it is a whole number, else the value stays.
    void SetSettingText(size_t iIndex, const std::string& iText);
    TDBSchedulerOptions SchedulerOptions() const { return fOptions; }
    void SetSchedulerOptions(TDBSchedulerOptions iValue);

    // --- stations (written at once) ---
    const std::vector<TDBStation>& Stations() const { return fStations; }
    bool CanRemoveStation(int iIndex) const;
    bool CanRenameStation(int iIndex) const;
    // Inserts "New station"; its index in Stations().
    int AddStation();
    // False when the name is the same.
    bool RenameStation(int iIndex, const std::string& iName);
    // Deletes the station with its folder settings, template assignments,
    // playlists and item restrictions in one transaction. A failure rolls
    // back and is raised; nothing is removed.
    void RemoveStation(int iIndex);
    bool StationsChanged() const { return fStationsChanged; }

    // --- playlist categories 1..64 (written by Save) ---
    const TDBCategoryRow& Category(int iNumber) const { return fCategories.at(iNumber - 1); }
    void SetCategoryName(int iNumber, const std::string& iValue);
    void SetCategoryGroup(int iNumber, const std::string& iValue);
    void SetCategoryDuration(int iNumber, int32_t iSeconds);
    // Seconds, minutes:seconds or hours:minutes:seconds.
    void SetCategoryDurationText(int iNumber, const std::string& iText);
    bool CategoriesChanged() const { return fCategoriesChanged; }

    // --- storages (written at once) ---
    // The storages in name order with their folders on this computer.
    std::vector<TDBStorageListRow> Storages();
    // Refused with "The storage cannot be removed because it is in use."
    // while item files refer to it.
    void RemoveStorage(int iNumber);
    // Local mode: a folder as a new storage (name and location); its number.
    int AddFolderStorage(const std::string& iFolder);
    // Local mode: a new location (also the description); the name stays.
    void ChangeFolderStorage(int iNumber, const std::string& iFolder);
    // Network mode: the stored fields with this computer's local folder.
    TDBStorageFields ReadStorage(int iNumber);
    // Network mode: an admin writes the shared fields; the local folder is
    // written for every user level. An empty import folder is stored as NULL.
    void UpdateStorage(int iNumber, const TDBStorageFields& iFields);
    // Network mode: a new storage with its local folder; its number.
    int AddStorage(const TDBStorageFields& iFields);

    // OK: an admin's generator settings, then the categories when they
    // changed. A failing category save is rolled back and raised (the
    // changes stay here, so a second Save tries again). True when the
    // program must be restarted (stations or categories changed).
    bool Save();

private:
    void RequireAdmin() const;
    void LoadCategories();
    void SaveCategories();
    TDBCategoryRow& Row(int iNumber);
    void SetLocalFolder(int iNumber, const std::string& iFolder);

    IKorvandiDB& fDB;
    bool fAdmin;
    std::array<int32_t, kGeneratorSettings.size()> fSettings{};
    TDBSchedulerOptions fOptions;
    std::vector<TDBStation> fStations;
    std::array<TDBCategoryRow, kCategoryRowCount> fCategories;
    bool fStationsChanged = false;
    bool fCategoriesChanged = false;
    // A category save went through: the program must restart.
    bool fCategoriesSaved = false;
};

} // namespace korvandi
