#pragma once

// TBaseZeosDatabase: the base of the database connections that talk SQL. It
// keeps the connection of the SQL layer (set by the back end's DoConnect),
// can ping the server on every cycle of the connect thread, runs raw SQL and
// turns the rows of a query into browse-tree nodes. ISQLDatabase hands the
// connection to callers that run their own statements inside the
// connection's update bracket.

#include <span>
#include <string>
#include <vector>

#include "core/base/variant.h"
#include "database/base_database.h"
#include "database/sql_connection.h"

namespace korvandi {

class ISQLDatabase : public virtual IDatabase {
public:
    static constexpr TGUID IID = GUID("{A00E0AD8-02DF-4FB3-88B1-85250763B806}");
    // Inside the bracket, connected; raises "Not connected." otherwise.
    virtual TRef<ISQLConnection> GetConnection() = 0;
};

class TBaseZeosDatabase : public TBaseDatabase, public virtual ISQLDatabase {
public:
    // The longest caption or data text a tree node takes from a column.
    static constexpr size_t kMaxNodeText = 255;

    TRef<ISQLConnection> GetConnection() override;

    // Binds iParams to the statement in order, runs it and adds one node per
    // row: the caption and data formatted from the texts of the given 0-based
    // columns (one "%s" each), the duration in seconds from the 1-based
    // iDurationColumn (none below 1).
    void AddTreeNodesFromStatement(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                   const TRef<ISQLPreparedStatement>& iStatement,
                                   std::span<const TVariant> iParams, TDatabaseTreeNodeType iNodeType,
                                   const std::string& iCaptionFormat, std::span<const int> iCaptionColumns,
                                   const std::string& iDataFormat, std::span<const int> iDataColumns,
                                   int iDurationColumn, bool iExpectChildren);
    void AddTreeNodesFromSQL(const TRef<IDatabaseTree>& iTree, uint32_t iParent, const std::string& iSQL,
                             std::span<const TVariant> iParams, TDatabaseTreeNodeType iNodeType,
                             const std::string& iCaptionFormat, std::span<const int> iCaptionColumns,
                             const std::string& iDataFormat, std::span<const int> iDataColumns,
                             int iDurationColumn, bool iExpectChildren);

protected:
    using TBaseDatabase::TBaseDatabase;

    // True when ping is off; else whether the server answers.
    bool CheckConnection() override;
    void DoDisconnect() override;
    void DoExecuteSQL(const std::string& iSQL) override;

    // The connection as the back end keeps it (none while disconnected).
    TRef<ISQLConnection> fConnection;
    bool fPingEnabled = false;
};

} // namespace korvandi
