#pragma once

// A write to the music database as the database program's commands make it:
// inside the connection's update bracket and one transaction, committed after
// the work, rolled back when it raises. The work's failure is what reaches the
// caller, also when the rollback fails as well.

#include <type_traits>

#include "core/object/base_list.h"
#include "database/korvandi_db.h"
#include "database/sql_connection.h"

namespace korvandi {

template <class TWork> auto InUpdateTransaction(IKorvandiDB& iDB, TWork&& iWork) {
    TUpdateBracket bracket(iDB);
    TRef<ISQLConnection> connection = iDB.GetConnection();
    iDB.BeginTransaction();
    try {
        if constexpr (std::is_void_v<decltype(iWork(*connection))>) {
            iWork(*connection);
            iDB.CommitTransaction();
        } else {
            auto result = iWork(*connection);
            iDB.CommitTransaction();
            return result;
        }
    } catch (...) {
        try {
            iDB.RollbackTransaction();
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
}

} // namespace korvandi
