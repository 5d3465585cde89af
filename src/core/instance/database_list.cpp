#include "core/instance/database_list.h"

#include <fmt/printf.h>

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

// Holds the read lock throughout, so a change of the list waits until every
// database has been tried.
void TDatabaseList::ConnectAllSync() {
    TReadBracket lock(*this);
    for (int i = 0; i < GetCount(); ++i) {
        const TRef<IDatabase> database = GetItem(i);
        if (!database || !database->GetEnabled()) continue;
        try {
            database->SetActiveSync();
        } catch (const std::exception& e) {
            std::string caption;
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
