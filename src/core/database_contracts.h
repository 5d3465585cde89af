#pragma once

// What the core framework and the playlist model use of a music database; the
// database back ends implement it. Database classes are registered with the
// factory under IDatabase's GUID.

#include <string>

#include "core/enums_system.h"
#include "core/guid.h"
#include "core/interface.h"

namespace korvandi {

class IPlaylistItem;

class IDatabase : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{66386898-74FF-40C7-AC37-95C3034B9214}");
    // Holds dcReverseLookup when the database can find an item by file name.
    virtual TDatabaseCapabilities GetCapabilities() = 0;
    // The database's item for the file, or null.
    virtual TRef<IPlaylistItem> ReverseLookup(const std::string& iFilename) = 0;
    // The item with this id; raises when there is none.
    virtual TRef<IPlaylistItem> CreatePlaylistItem(const std::string& iID) = 0;
};

} // namespace korvandi
