#pragma once

// The SQL layer's back ends, for the layer's own use (sql_connection.h is the
// interface everyone else takes).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/interfaced_object.h"
#include "database/sql_connection.h"

namespace korvandi {

// What the back ends share: the shared handle their statements keep (the
// connection closes by dropping its own reference), and auto-commit and
// isolation. With auto-commit off and an isolation level, a transaction of
// the back end's own is always open; Commit and Rollback end it and open the
// next.
template <class THandle> class TTransactionalSQLConnection : public TInterfacedObject, public ISQLConnection {
public:
    bool IsClosed() override { return !fHandle; }
    void Close() override { fHandle.reset(); }
    void SetAutoCommit(bool iValue) override {
        if (fAutoCommit == iValue) return;
        fAutoCommit = iValue;
        if (!IsOpen()) return;
        if (iValue)
            EndTransaction("COMMIT");
        else
            StartOwnTransaction();
    }
    bool GetAutoCommit() override { return fAutoCommit; }
    void SetTransactionIsolation(TSQLIsolation iValue) override {
        fIsolation = iValue;
        if (IsOpen()) StartOwnTransaction();
    }
    void Commit() override {
        Open();
        EndTransaction("COMMIT");
        StartOwnTransaction();
    }
    void Rollback() override {
        Open();
        EndTransaction("ROLLBACK");
        StartOwnTransaction();
    }

protected:
    bool IsOpen() { return fHandle != nullptr; }
    // Runs the statement when a transaction is open.
    virtual void EndTransaction(const char* iSQL) = 0;
    // Opens the back end's own transaction when auto-commit is off, an
    // isolation level is set and none is open.
    virtual void StartOwnTransaction() = 0;

    std::shared_ptr<THandle> fHandle;
    bool fAutoCommit = true;
    TSQLIsolation fIsolation = tiNone;
};

TRef<ISQLConnection> ConnectSQLite(const std::string& iURL, const std::string& iFilename);

struct TPostgresTarget {
    std::string Host;
    std::string Port;
    std::string Database;
};
TRef<ISQLConnection> ConnectPostgres(const std::string& iURL, const TPostgresTarget& iTarget,
                                     const std::string& iUser, const std::string& iPassword);

// A value of an ODBC connection string's attribute, braced (with "}" doubled)
// when it holds what would end it or lose blanks.
std::string ODBCAttributeValue(const std::string& iValue);
// iConnectionString is the ODBC connection string without the login.
TRef<ISQLConnection> ConnectODBC(const std::string& iURL, const std::string& iConnectionString,
                                 const std::string& iUser, const std::string& iPassword);

// A server reached through SOCI: "mysql" (MySQL and MariaDB) or "firebird".
// The limits are those the client library gives up at by itself.
struct TSociTarget {
    std::string Backend;
    std::string Host;
    std::string Port;
    std::string Database;
    // A local socket instead of TCP (MySQL).
    std::string Socket;
    uint64_t ConnectLimitMs = 10'000;
    // The longest one statement may wait for the server.
    uint64_t CallLimitMs = 30'000;
};
// The URL protocols of the SOCI back ends that can be loaded here.
std::vector<std::string> SociProtocols();
// The connect string SOCI's back end takes, every value quoted.
std::string SociConnectString(const TSociTarget& iTarget, const std::string& iUser, const std::string& iPassword);
TRef<ISQLConnection> ConnectSoci(const std::string& iURL, const TSociTarget& iTarget, const std::string& iUser,
                                 const std::string& iPassword);

// A statement's text as SOCI takes it: each bound value ":p1", ":p2", ... in
// order, comments left out. Slots holds per bound value nothing for a "?"
// (with iPlaceholders) and the text for a MySQL text in double quotes that
// holds a colon (which SOCI would read as a parameter name); Count the
// number of "?".
struct TSociStatementText {
    std::string SQL;
    int Count = 0;
    std::vector<std::optional<std::string>> Slots;
};
TSociStatementText SociStatementText(std::string_view iSQL, bool iMySQL, bool iPlaceholders);

// Binds a variant by its kind.
void BindVariant(ISQLPreparedStatement& iStatement, int iIndex, const TVariant& iValue);

// The text with every "?" outside quoted texts, quoted names and comments
// numbered "$1", "$2", ... for PostgreSQL; oCount receives the number.
std::string NumberPlaceholders(std::string_view iSQL, int& oCount);

} // namespace korvandi
