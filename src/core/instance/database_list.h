#pragma once

// The instance's configured database connections: a configuration object list
// of databases, loaded from category "database", sections "Database%d", and
// activated as a whole. A member's "DATABASE_CHANGE" is passed on as a list
// item change.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/config/config_object_list.h"
#include "core/contracts/database_contracts.h"

namespace korvandi {

// Shown translated: the database's caption, then the error's text.
inline constexpr const char* kDatabaseConnectError = "Error connecting to database %s: %s";

class IDatabaseList : public virtual IConfigObjectList {
public:
    static constexpr TGUID IID = GUID("{3CB43F40-31DC-4DE8-8FD3-150C428AD0E0}");
    virtual TRef<IDatabase> GetItem(int iIndex) = 0;
    // Connects every enabled database on the caller's thread, in list order.
    // A database that fails is logged and left to connect in the background;
    // the call itself does not fail.
    virtual void ConnectAllSync() = 0;
    // The first database with exactly this unique id (letter case counts), or null.
    virtual TRef<IDatabase> FindByUniqueID(const std::string& iUniqueID) = 0;
    // The members as the list's last change left them, read without the
    // list's lock. The list calls into its members while it holds its lock
    // (connecting, loading, switching off), so a database that holds its own
    // lock and looks into the other databases (a file item's database lookup)
    // reads this instead of the list.
    virtual std::vector<TRef<IDatabase>> GetSnapshot() = 0;
};

class TDatabaseList final : public TConfigObjectList, public virtual IDatabaseList {
public:
    static const TClassInfo ClassInfo;
    explicit TDatabaseList(const TCreateArgs& iArgs);
    TGUID GetItemGUID() override { return IDatabase::IID; }
    TRef<IDatabase> GetItem(int iIndex) override;
    void ConnectAllSync() override;
    TRef<IDatabase> FindByUniqueID(const std::string& iUniqueID) override;
    std::vector<TRef<IDatabase>> GetSnapshot() override;

protected:
    void ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) override;
    void ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                     bool iClearing) override;
    void ItemMoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iOldIndex,
                   int iNewIndex) override;

private:
    // Made again from the members inside the list's bracket at every change.
    void TakeSnapshot();
    // A leaf lock: nothing else is taken while it is held.
    std::mutex fSnapshotLock;
    std::shared_ptr<const std::vector<TRef<IDatabase>>> fSnapshot =
        std::make_shared<const std::vector<TRef<IDatabase>>>();
};

} // namespace korvandi
