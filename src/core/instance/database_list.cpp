/*
 * Keeps the configured databases in two forms: the list itself, read under its bracket, and an
 * immutable vector of the members that readers reach through a separate short lock. The add,
 * remove and move hooks call the base class first and then rebuild that vector from the list.
 * Connecting and the search by id walk the list itself and hold its read bracket for the whole
 * loop.
 */
#include "core/instance/database_list.h"

#include <fmt/printf.h>

#include <utility>

#include "core/base/system_log.h"
#include "core/base/translate.h"

namespace korvandi {

const TClassInfo TDatabaseList::ClassInfo = ListClassInfo<TDatabaseList>("TDatabaseList");

TDatabaseList::TDatabaseList(const TCreateArgs& iArgs) : TConfigObjectList(iArgs) {
    SetItemChangeType(kMsgDatabaseChange);
}

TRef<IDatabase> TDatabaseList::GetItem(int iIndex) {
    TReadBracket lock(*this);
    return Supports<IDatabase>(GetListItem(iIndex));
}

std::vector<TRef<IDatabase>> TDatabaseList::GetSnapshot() {
    std::shared_ptr<const std::vector<TRef<IDatabase>>> snapshot;
    {
        std::lock_guard lock(fSnapshotLock);
        snapshot = fSnapshot;
    }
    // Copied after the lock is released: a published vector is never altered, only replaced, and
    // the local pointer keeps it alive.
    return *snapshot;
}

void TDatabaseList::TakeSnapshot() {
    auto members = std::make_shared<std::vector<TRef<IDatabase>>>();
    // Items that are not databases are left out, so positions can differ from the list's: if item
    // 1 of 0 to 2 is skipped, item 2 lands at position 1.
    for (int i = 0; i < GetCount(); ++i)
        if (TRef<IDatabase> database = Supports<IDatabase>(GetListItem(i))) members->push_back(std::move(database));
    // Declared outside the lock's block so that the replaced vector, and any database reference it
    // was the last to hold, is released after fSnapshotLock.
    std::shared_ptr<const std::vector<TRef<IDatabase>>> old;
    {
        std::lock_guard lock(fSnapshotLock);
        old = std::exchange(fSnapshot, std::move(members));
    }
}

void TDatabaseList::ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) {
    TConfigObjectList::ItemAdded(iItem, iMetadata, iIndex);
    TakeSnapshot();
}

void TDatabaseList::ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                                bool iClearing) {
    TConfigObjectList::ItemRemoved(iItem, iMetadata, iIndex, iClearing);
    // Rebuilt whatever iClearing says, so the snapshot does not keep removed members during a
    // clear.
    TakeSnapshot();
}

void TDatabaseList::ItemMoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iOldIndex,
                              int iNewIndex) {
    TConfigObjectList::ItemMoved(iItem, iMetadata, iOldIndex, iNewIndex);
    TakeSnapshot();
}

// Holds the read lock throughout, so a change of the list waits until every
// database has been tried.
void TDatabaseList::ConnectAllSync() {
    TReadBracket lock(*this);
    for (int i = 0; i < GetCount(); ++i) {
        // GetItem enters the read bracket again on this thread, so the bracket must allow nesting.
        const TRef<IDatabase> database = GetItem(i);
        if (!database || !database->GetEnabled()) continue;
        try {
            database->SetActiveSync();
        } catch (const std::exception& e) {
            std::string caption;
            // A failing GetCaption must not end the loop; the error is then logged with an empty
            // caption.
            try {
                caption = database->GetCaption();
            } catch (...) {
            }
            SystemLogError(fmt::sprintf(Translate(kDatabaseConnectError), caption, e.what()));
            // The ordinary way connects in the background and tries again.
            database->SetActive(true);
        }
    }
}

TRef<IDatabase> TDatabaseList::FindByUniqueID(const std::string& iUniqueID) {
    TReadBracket lock(*this);
    for (int i = 0; i < GetCount(); ++i)
        if (const TRef<IDatabase> database = GetItem(i); database && database->GetUniqueID() == iUniqueID)
            return database;
    return nullptr;
}

} // namespace korvandi
