#pragma once

// The SQL layer's back ends, for the layer's own use (sql_connection.h is the
// interface everyone else takes).

#include <memory>
#include <string>
#include <string_view>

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

// Binds a variant by its kind.
void BindVariant(ISQLPreparedStatement& iStatement, int iIndex, const TVariant& iValue);

// The text with every "?" outside quoted texts, quoted names and comments
// numbered "$1", "$2", ... for PostgreSQL; oCount receives the number.
std::string NumberPlaceholders(std::string_view iSQL, int& oCount);

} // namespace korvandi
