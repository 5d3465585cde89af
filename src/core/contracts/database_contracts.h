#pragma once

// What the core framework and the playlist model use of a music database; the
// database back ends implement it. Database classes are registered with the
// factory under IDatabase's GUID.

#include <string>

#include "core/base/enums_system.h"
#include "core/base/guid.h"
#include "core/base/interface.h"
#include "core/config/config_object.h"

namespace korvandi {

class IPlaylist;
class IPlaylistItem;

// Sent by a database when it changes.
inline constexpr const char* kMsgDatabaseChange = "DATABASE_CHANGE";

// A configured database connection; SetActive(true) connects in the background.
class IDatabase : public virtual IConfigObject {
public:
    static constexpr TGUID IID = GUID("{66386898-74FF-40C7-AC37-95C3034B9214}");
    virtual std::string GetUniqueID() = 0;
    // Connects on the caller's thread; nothing when already active. Raises
    // when the database is not enabled or the connection fails.
    virtual void SetActiveSync() = 0;
    // Holds dcReverseLookup when the database can find an item by file name.
    virtual TDatabaseCapabilities GetCapabilities() = 0;
    // The database's item for the file, or null.
    virtual TRef<IPlaylistItem> ReverseLookup(const std::string& iFilename) = 0;
    // The item with this id; raises when there is none.
    virtual TRef<IPlaylistItem> CreatePlaylistItem(const std::string& iID) = 0;
};

// A music database that keeps one generated playlist per hour and playlist
// category; the database playlist actions load them.
class IMusicDatabase : public virtual IDatabase {
public:
    static constexpr TGUID IID = GUID("{5E0F7C39-2B6A-4D51-9C83-1A7F64D2B0E4}");
    // The playlist of the hour that starts at iSlot for the playlist category
    // (from 0): always a list, an empty one when the hour has none. Raises
    // when the database cannot be asked.
    virtual TRef<IPlaylist> GetPlaylist(TDateTime iSlot, int iCategory) = 0;
};

} // namespace korvandi
