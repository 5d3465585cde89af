#pragma once

// The SQL layer the databases talk through: a connection chosen by URL, plain
// and prepared statements with "?" placeholders bound by 1-based position and
// by type, result sets read by 1-based column, transactions and their
// isolation, and a server ping. The back ends are native: SQLite through
// sqlite3 ("zdbc:sqlite-3:" followed by the file name), PostgreSQL through
// libpq ("zdbc:postgresql://host[:port]/database", also "postgresql-7" ...)
// ODBC through unixODBC ("zdbc:odbc:///" followed by a connection string),
// and through SOCI MySQL and MariaDB ("zdbc:mysql://host[:port]/database",
// also "mariadb") and Firebird ("zdbc:firebird://host/database"); their
// database part may end in "?connect_timeout=s&read_timeout=s" (the longest
// a connect and one statement may take) or "&unix_socket=path".
//
// None of these objects is safe for two threads at once; a database keeps its
// connection under its own lock. A result set may be read on another thread
// while the connection serves others (SQLite handles are serialized, and a
// PostgreSQL result is fetched whole when the query runs).

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/guid.h"
#include "core/base/interface.h"
#include "core/base/variant.h"
#include "platform/exception.h"

namespace korvandi {

// A failure reported by the database library; the text is the library's own.
class ESQLError : public Exception {
public:
    using Exception::Exception;
};

// The column type a NULL is bound as.
enum TSQLType : uint8_t { stString, stInteger, stFloat, stTime, stTimestamp };

// The isolation of the transactions a connection starts with auto-commit off;
// tiNone starts none of its own.
enum TSQLIsolation : uint8_t { tiNone, tiReadUncommitted, tiReadCommitted, tiRepeatableRead, tiSerializable };

// The rows of a query. A new set stands before its first row.
class ISQLResultSet : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{0F6A6C2E-6E3B-4C5D-9B1A-2C7E8D4F5A01}");
    // Moves to the next row; false past the last one.
    virtual bool Next() = 0;
    // Moves to the first row; false when there is none.
    virtual bool First() = 0;
    virtual int GetColumnCount() = 0;
    virtual bool IsNull(int iColumn) = 0;
    // NULL reads as an empty text or 0.
    virtual std::string GetString(int iColumn) = 0;
    virtual int32_t GetInt(int iColumn) = 0;
    virtual int64_t GetLong(int iColumn) = 0;
    virtual float GetFloat(int iColumn) = 0;
    // A time of day (the fraction of a day).
    virtual TDateTime GetTime(int iColumn) = 0;
    virtual TDateTime GetTimestamp(int iColumn) = 0;
};

// A statement prepared from text with "?" placeholders. Bound values stay
// until they are bound again; executing again reuses the prepared form, and
// a result set of an earlier run ends when the statement runs again.
class ISQLPreparedStatement : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{0F6A6C2E-6E3B-4C5D-9B1A-2C7E8D4F5A02}");
    virtual void SetNull(int iIndex, TSQLType iType) = 0;
    virtual void SetInt(int iIndex, int64_t iValue) = 0;
    virtual void SetFloat(int iIndex, float iValue) = 0;
    // UTF-8 text.
    virtual void SetString(int iIndex, const std::string& iValue) = 0;
    virtual void SetTime(int iIndex, TDateTime iValue) = 0;
    virtual void SetTimestamp(int iIndex, TDateTime iValue) = 0;
    // By the variant's kind: empty and null as a text NULL, a boolean as 0/1.
    virtual void SetValue(int iIndex, const TVariant& iValue) = 0;
    virtual TRef<ISQLResultSet> ExecuteQuery() = 0;
    // The number of rows changed.
    virtual int ExecuteUpdate() = 0;
    virtual void Execute() = 0;
};

// A statement that runs texts as they are.
class ISQLStatement : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{0F6A6C2E-6E3B-4C5D-9B1A-2C7E8D4F5A03}");
    virtual void Execute(const std::string& iSQL) = 0;
    virtual int ExecuteUpdate(const std::string& iSQL) = 0;
    virtual TRef<ISQLResultSet> ExecuteQuery(const std::string& iSQL) = 0;
};

class ISQLConnection : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{0F6A6C2E-6E3B-4C5D-9B1A-2C7E8D4F5A04}");
    // Connects when not connected yet; preparing or creating a statement opens too.
    virtual void Open() = 0;
    virtual bool IsClosed() = 0;
    virtual void Close() = 0;
    virtual TRef<ISQLStatement> CreateStatement() = 0;
    virtual TRef<ISQLPreparedStatement> PrepareStatement(const std::string& iSQL) = 0;
    // On by default. Switched off, the connection starts a transaction of its
    // own only when an isolation level is set.
    virtual void SetAutoCommit(bool iValue) = 0;
    virtual bool GetAutoCommit() = 0;
    virtual void SetTransactionIsolation(TSQLIsolation iValue) = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // 0 when the server answers.
    virtual int PingServer() = 0;
    virtual std::string GetURL() = 0;
};

// A driver and the URL protocols it serves.
struct TSQLDriverInfo {
    std::string Name;
    std::vector<std::string> Protocols;
};

// Every driver, in a fixed order.
std::vector<TSQLDriverInfo> SQLDrivers();
// A connection for the URL, opened; raises ESQLError for an unknown protocol
// or a failed connect.
TRef<ISQLConnection> SQLConnect(const std::string& iURL, const std::string& iUser = {},
                                const std::string& iPassword = {});

} // namespace korvandi
