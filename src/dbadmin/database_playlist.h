#pragma once

// The hour playlists the database program edits in memory. A database
// playlist remembers for each item the content it had when it came from the
// database (its original hash in the item's playlist metadata) and flags an
// item the user changed as customized, so the views can tell edited items
// from stored ones. It also carries the fixed-time wait flags that the start
// times are calculated with (the "View" menu's "Wait for hard/soft fixed
// time items").

#include <cstdint>
#include <string>

#include "playlist/playlist.h"

namespace korvandi {

// Bits of the fixed-time wait flags.
inline constexpr uint8_t kWaitForHardFixedTime = 0x1;
inline constexpr uint8_t kWaitForSoftFixedTime = 0x2;

class IDatabasePlaylist : public virtual IPlaylist {
public:
    static constexpr TGUID IID = GUID("{3B66BE63-F7FF-436C-A1F4-5C4A78A319E4}");
    // Bit 0: wait for hard fixed-time items; bit 1: for soft ones.
    virtual uint8_t GetFixedTimeWait() = 0;
    // A new value marks the playlist changed, so its start times are
    // calculated again and its observers hear of it.
    virtual void SetFixedTimeWait(uint8_t iValue) = 0;
};

class TDatabasePlaylist : public TPlaylist, public virtual IDatabasePlaylist {
public:
    static const TClassInfo ClassInfo;
    explicit TDatabasePlaylist(const TCreateArgs& iArgs);

    // A new playlist of the connection with this unique id.
    static TRef<TDatabasePlaylist> Create(const TRef<IInstanceData>& iInstance,
                                          const std::string& iDatabaseUniqueID);

    // The unique id of the connection the playlist belongs to.
    std::string GetDatabaseUniqueID() { return GetStringLocked(fDatabaseUniqueID); }

    uint8_t GetFixedTimeWait() override;
    void SetFixedTimeWait(uint8_t iValue) override;

    // A database playlist of the same instance and connection.
    TRef<IBaseList> CreateEmpty() override;

protected:
    // An item added without an original hash takes its current hash as one,
    // set on its new metadata before the metadata is the list's (so no
    // change of the list follows later).
    TRef<IInterface> CreateMetadata(const TRef<IInterface>& iItem) override;
    void AssignMetadata(const TRef<IInterface>& iSource, const TRef<IInterface>& iTarget) override;
    // After an item changed: customized while its hash differs from the original.
    void HandleItemChange(uint32_t iFlags, TObjectID iSender) override;
    TBacktimingOptions GetBacktimingOptions() override;

private:
    std::string fDatabaseUniqueID;
    uint8_t fFixedTimeWait = 0;
    // The item whose metadata is being made (under the list's lock).
    TRef<IPlaylistItem> fNewItem;
};

// Whether the item at this index of a playlist was changed since it came from
// the database (its metadata's customized flag).
bool IsCustomizedItem(IPlaylist& iPlaylist, int iIndex);

} // namespace korvandi
