// The PostgreSQL back end of the SQL layer, on libpq. Statements are prepared
// on the server once per set of parameter types, with "?" numbered "$n";
// values travel as text in the layer's own forms (sql_values.h) with their
// types named, so a NULL is typed too. A query's rows are fetched whole.
//
// libpq allows one call at a time on a connection. Statements hold the
// connection and may be run or dropped on any thread (a list's query dropped
// by a window while the connect thread checks the server), so every call
// that talks to the server or reads the connection's state takes the
// handle's lock for its length; a PGresult is the caller's own and is read
// without it.

#include <libpq-fe.h>

#include <memory>
#include <mutex>

#include "core/base/interfaced_object.h"
#include "database/sql_drivers.h"
#include "database/sql_values.h"
#include "platform/clock.h"

namespace korvandi {

namespace {

// Type ids of the server's built-in types.
constexpr Oid kUnknownOid = 0;
constexpr Oid kInt8Oid = 20;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kTimeOid = 1083;
constexpr Oid kTimestampOid = 1114;
// Used twice in Open: in seconds as libpq's connect_timeout, and times 1000 (10 gives 10000 ms)
// for the deadline of the outside wait.
constexpr int kConnectTimeoutSeconds = 10;

// Shared by the connection and its statements. PQfinish runs when the last holder lets go, so a
// statement that outlives the connection object still has a valid Conn.
struct TPGHandle {
    PGconn* Conn = nullptr;
    // Held for every call on Conn, and for NextStatement.
    std::mutex Lock;
    // Counts up for the names of prepared statements, which must differ within one connection: the
    // first is "kvs1".
    uint64_t NextStatement = 0;
    ~TPGHandle() {
        if (Conn) PQfinish(Conn);
    }
};
using THandleRef = std::shared_ptr<TPGHandle>;

// A null connection is what libpq returns when it cannot allocate one, hence the fixed text. libpq
// ends its messages with a line break, which is cut off here.
std::string ErrorText(PGconn* iConn) {
    std::string text = iConn ? PQerrorMessage(iConn) : "out of memory";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

using TResultRef = std::shared_ptr<PGresult>;

// Takes ownership of iResult before looking at it, so the result is cleared on the throwing path
// too; PQclear accepts null. A null result counts as a fatal error, and its text then comes from
// the connection. Since that reads the connection's state, the caller must hold the handle's lock.
TResultRef Checked(PGconn* iConn, PGresult* iResult) {
    TResultRef result(iResult, [](PGresult* r) { PQclear(r); });
    const ExecStatusType status = iResult ? PQresultStatus(iResult) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::string text = iResult ? PQresultErrorMessage(iResult) : "";
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        throw ESQLError(text.empty() ? ErrorText(iConn) : text);
    }
    return result;
}

// Runs one call on the connection under its lock and raises its error.
template <class TCall> TResultRef Exec(TPGHandle& iHandle, TCall&& iCall) {
    // The lock covers Checked as well: the error text belongs to the connection, and another
    // thread's call in between would overwrite it. The mutex is not recursive, so iCall must not
    // lock the handle again.
    std::lock_guard lock(iHandle.Lock);
    return Checked(iHandle.Conn, iCall(iHandle.Conn));
}

// Runs a statement whose result does not matter (a clean-up).
void ExecQuietly(TPGHandle& iHandle, const std::string& iSQL) {
    std::lock_guard lock(iHandle.Lock);
    PQclear(PQexec(iHandle.Conn, iSQL.c_str()));
}

// PQcmdTuples gives the count as text, "3" for three rows, and an empty text for commands that
// have no count, which becomes 0.
int AffectedRows(PGresult* iResult) {
    const char* count = PQcmdTuples(iResult);
    return count && *count ? std::atoi(count) : 0;
}

// A cursor over a result that is already in memory. fRow starts at -1, before the first row, and
// ends at the row count: with two rows, Next moves it to 0, 1 and 2, returns false at 2 and stays
// there on further calls.
class TPGResultSet final : public TInterfacedObject, public ISQLResultSet {
public:
    explicit TPGResultSet(TResultRef iResult) : fResult(std::move(iResult)) {}
    bool Next() override {
        if (fRow < PQntuples(fResult.get())) ++fRow;
        return fRow < PQntuples(fResult.get());
    }
    // Leaves the cursor on row 0, ready to be read without a Next. With an empty result it returns
    // false, and the column getters then throw because row 0 does not exist.
    bool First() override {
        fRow = 0;
        return PQntuples(fResult.get()) > 0;
    }
    int GetColumnCount() override { return PQnfields(fResult.get()); }
    bool IsNull(int iColumn) override { return Null(iColumn); }
    std::string GetString(int iColumn) override {
        if (Null(iColumn)) return {};
        // The layer counts columns from 1 and libpq from 0, hence the "- 1" here and in the other
        // getters.
        return std::string(PQgetvalue(fResult.get(), fRow, iColumn - 1),
                           static_cast<size_t>(PQgetlength(fResult.get(), fRow, iColumn - 1)));
    }
    int32_t GetInt(int iColumn) override { return static_cast<int32_t>(GetLong(iColumn)); }
    int64_t GetLong(int iColumn) override {
        if (Null(iColumn)) return 0;
        const char* text = PQgetvalue(fResult.get(), fRow, iColumn - 1);
        // The server sends a boolean in text form as "t" or "f", which no number begins with.
        if (*text == 't') return 1;
        if (*text == 'f') return 0;
        return static_cast<int64_t>(std::strtod(text, nullptr));
    }
    float GetFloat(int iColumn) override {
        return Null(iColumn) ? 0.0f : std::strtof(PQgetvalue(fResult.get(), fRow, iColumn - 1), nullptr);
    }
    TDateTime GetTime(int iColumn) override {
        // Both NULL and a text that does not parse come back as 0; IsNull tells a NULL apart.
        return Null(iColumn) ? 0 : ParseSQLTime(GetString(iColumn)).value_or(0);
    }
    TDateTime GetTimestamp(int iColumn) override {
        return Null(iColumn) ? 0 : ParseSQLTimestamp(GetString(iColumn)).value_or(0);
    }

private:
    // The getters go through this check before they touch the result, so the row and column rules
    // live here: a current row must exist and columns run from 1 to the column count.
    bool Null(int iColumn) {
        if (fRow < 0 || fRow >= PQntuples(fResult.get())) throw ESQLError("No current row");
        if (iColumn < 1 || iColumn > PQnfields(fResult.get()))
            throw ESQLError("Column index out of range: " + std::to_string(iColumn));
        return PQgetisnull(fResult.get(), fRow, iColumn - 1) != 0;
    }

    TResultRef fResult;
    int fRow = -1;
};

// Binds values on the client and prepares on the server at the first run. Nothing is sent by the
// constructor or the setters, so an error in the SQL shows up when the statement is executed.
class TPGPreparedStatement final : public TInterfacedObject, public ISQLPreparedStatement {
public:
    // NumberPlaceholders also reports how many parameters there are, which sizes the three
    // parallel vectors. They start out as NULLs of unknown type, so a parameter that is not set is
    // sent as NULL.
    TPGPreparedStatement(THandleRef iHandle, const std::string& iSQL) : fHandle(std::move(iHandle)) {
        int count = 0;
        fSQL = NumberPlaceholders(iSQL, count);
        fTypes.assign(static_cast<size_t>(count), kUnknownOid);
        fValues.resize(static_cast<size_t>(count));
        fNull.assign(static_cast<size_t>(count), true);
    }
    // fName is empty if no prepare has succeeded, and then there is nothing to drop. The quiet
    // form is needed because a destructor must not throw. It takes the handle's lock, so the last
    // reference must not be released while this thread holds that lock.
    ~TPGPreparedStatement() override {
        if (!fName.empty() && fHandle->Conn) ExecQuietly(*fHandle, "DEALLOCATE " + fName);
    }

    void SetNull(int iIndex, TSQLType iType) override {
        // Indexed by the value of iType, so the order must follow TSQLType.
        static constexpr Oid kTypes[] = {kUnknownOid, kInt8Oid, kFloat4Oid, kTimeOid, kTimestampOid};
        Set(iIndex, kTypes[iType], std::string(), true);
    }
    void SetInt(int iIndex, int64_t iValue) override { Set(iIndex, kInt8Oid, std::to_string(iValue)); }
    void SetFloat(int iIndex, float iValue) override { Set(iIndex, kFloat4Oid, FormatSQLFloat(iValue)); }
    // The unknown type lets the server infer the parameter's type from where it stands, so a
    // string can also go into a number or date column.
    void SetString(int iIndex, const std::string& iValue) override { Set(iIndex, kUnknownOid, iValue); }
    void SetTime(int iIndex, TDateTime iValue) override { Set(iIndex, kTimeOid, FormatSQLTime(iValue)); }
    void SetTimestamp(int iIndex, TDateTime iValue) override {
        Set(iIndex, kTimestampOid, FormatSQLTimestamp(iValue));
    }
    void SetValue(int iIndex, const TVariant& iValue) override { BindVariant(*this, iIndex, iValue); }

    TRef<ISQLResultSet> ExecuteQuery() override { return MakeRef<TPGResultSet>(Run()); }
    int ExecuteUpdate() override { return AffectedRows(Run().get()); }
    void Execute() override { Run(); }

private:
    // A new value of the same type keeps the prepared statement; a new type discards it, because
    // the types are part of the prepare. SetInt(1, 5) then SetInt(1, 7) prepares once, while a
    // SetString(1, "x") after them changes the type from 20 to 0 and makes the next Run prepare
    // again.
    void Set(int iIndex, Oid iType, std::string iValue, bool iNull = false) {
        if (iIndex < 1 || iIndex > static_cast<int>(fTypes.size()))
            throw ESQLError("Parameter index out of range: " + std::to_string(iIndex));
        const auto i = static_cast<size_t>(iIndex - 1);
        if (fTypes[i] != iType) {
            fTypes[i] = iType;
            fPrepared = false;
        }
        fValues[i] = std::move(iValue);
        fNull[i] = iNull;
    }
    TResultRef Run() {
        if (!fPrepared) {
            // Drops the statement made for the old types. Clearing fName afterwards keeps the
            // destructor from dropping it a second time if the new prepare fails.
            if (!fName.empty()) ExecQuietly(*fHandle, "DEALLOCATE " + fName);
            fName.clear();
            std::string name;
            Exec(*fHandle, [&](PGconn* iConn) {
                // Exec holds the lock while this runs, which NextStatement needs. The name goes
                // into fName after Exec has returned without an error, so a failed prepare leaves
                // fName empty and fPrepared false, and the next Run tries again.
                name = "kvs" + std::to_string(++fHandle->NextStatement);
                return PQprepare(iConn, name.c_str(), fSQL.c_str(), static_cast<int>(fTypes.size()),
                                 fTypes.data());
            });
            fName = name;
            fPrepared = true;
        }
        // Pointers into fValues, which stays unchanged until the call returns. A null pointer is
        // how libpq takes a NULL; passing no lengths and no formats means that the values are
        // zero-terminated text.
        std::vector<const char*> values(fValues.size());
        for (size_t i = 0; i < fValues.size(); ++i)
            values[i] = fNull[i] ? nullptr : fValues[i].c_str();
        return Exec(*fHandle, [&](PGconn* iConn) {
            return PQexecPrepared(iConn, fName.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                  nullptr, 0);
        });
    }

    THandleRef fHandle;
    std::string fSQL;
    std::string fName;
    std::vector<Oid> fTypes;
    // Prepared on the server with the types of fTypes.
    bool fPrepared = false;
    std::vector<std::string> fValues;
    std::vector<bool> fNull;
};

// Sends the text as it stands, without parameters. PQexec accepts several commands in one string
// and returns the result of the last one run.
class TPGPlainStatement final : public TInterfacedObject, public ISQLStatement {
public:
    explicit TPGPlainStatement(THandleRef iHandle) : fHandle(std::move(iHandle)) {}
    void Execute(const std::string& iSQL) override { Run(iSQL); }
    int ExecuteUpdate(const std::string& iSQL) override { return AffectedRows(Run(iSQL).get()); }
    TRef<ISQLResultSet> ExecuteQuery(const std::string& iSQL) override {
        return MakeRef<TPGResultSet>(Run(iSQL));
    }

private:
    TResultRef Run(const std::string& iSQL) {
        return Exec(*fHandle, [&](PGconn* iConn) { return PQexec(iConn, iSQL.c_str()); });
    }
    THandleRef fHandle;
};

class TPGConnection final : public TTransactionalSQLConnection<TPGHandle> {
public:
    TPGConnection(std::string iURL, TPostgresTarget iTarget, std::string iUser, std::string iPassword)
        : fURL(std::move(iURL)), fTarget(std::move(iTarget)), fUser(std::move(iUser)),
          fPassword(std::move(iPassword)) {}

    // Does nothing when already connected. CreateStatement and PrepareStatement call it first, so
    // they connect on demand if there is no handle.
    void Open() override {
        if (fHandle) return;
        const std::string timeout = std::to_string(kConnectTimeoutSeconds);
        std::vector<const char*> keys, values;
        // The values must outlive the connect: no temporaries.
        const auto add = [&](const char* iKey, const char* iValue) {
            // An empty setting is left out, so that libpq uses its own default for it.
            if (!*iValue) return;
            keys.push_back(iKey);
            values.push_back(iValue);
        };
        add("host", fTarget.Host.c_str());
        add("port", fTarget.Port.c_str());
        add("dbname", fTarget.Database.c_str());
        add("user", fUser.c_str());
        add("password", fPassword.c_str());
        add("connect_timeout", timeout.c_str());
        add("client_encoding", "UTF8");
        // libpq finds the end of both arrays by the null entry.
        keys.push_back(nullptr);
        values.push_back(nullptr);
        // The handle stays local until the connect has succeeded. On failure the throw below
        // destroys it, which frees the connection, and fHandle stays empty so that a later Open
        // tries again.
        auto handle = std::make_shared<TPGHandle>();
        {
            TTimedOutsideWait wait(TickCount() + kConnectTimeoutSeconds * 1000);
            handle->Conn = PQconnectdbParams(keys.data(), values.data(), 0);
        }
        // libpq hands back a connection object even when the connect failed, so the status has to
        // be checked and not just the pointer.
        if (!handle->Conn || PQstatus(handle->Conn) != CONNECTION_OK)
            throw ESQLError(ErrorText(handle->Conn));
        fHandle = std::move(handle);
        // Works on fHandle, so it has to come after the assignment.
        StartOwnTransaction();
    }
    TRef<ISQLStatement> CreateStatement() override {
        Open();
        return MakeRef<TPGPlainStatement>(fHandle);
    }
    TRef<ISQLPreparedStatement> PrepareStatement(const std::string& iSQL) override {
        Open();
        return MakeRef<TPGPreparedStatement>(fHandle, iSQL);
    }
    // Returns 0 when the server answers and 1 when it does not. Without a handle it reports 1 and
    // does not try to connect.
    int PingServer() override {
        if (!fHandle) return 1;
        std::lock_guard lock(fHandle->Lock);
        PGresult* result = PQexec(fHandle->Conn, "SELECT 1");
        const bool alive = result && PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
        return alive ? 0 : 1;
    }
    std::string GetURL() override { return fURL; }

private:
    // The status and the statement in one hold of the lock: no other call
    // comes between them.
    void EndTransaction(const char* iSQL) override {
        std::lock_guard lock(fHandle->Lock);
        const PGTransactionStatusType status = PQtransactionStatus(fHandle->Conn);
        // A failed transaction (INERROR) is still open and must be ended too. When none is open,
        // nothing is sent.
        if (status == PQTRANS_INTRANS || status == PQTRANS_INERROR)
            Checked(fHandle->Conn, PQexec(fHandle->Conn, iSQL));
    }
    void StartOwnTransaction() override {
        if (fAutoCommit || fIsolation == tiNone) return;
        std::lock_guard lock(fHandle->Lock);
        // Leaves a transaction that is already running alone, and also a broken connection, whose
        // status is not idle either.
        if (PQtransactionStatus(fHandle->Conn) != PQTRANS_IDLE) return;
        // Indexed by fIsolation, so the order must follow the isolation values; with tiNone the
        // method has already returned.
        static constexpr const char* kBegin[] = {
            "", "BEGIN ISOLATION LEVEL READ UNCOMMITTED", "BEGIN ISOLATION LEVEL READ COMMITTED",
            "BEGIN ISOLATION LEVEL REPEATABLE READ", "BEGIN ISOLATION LEVEL SERIALIZABLE"};
        Checked(fHandle->Conn, PQexec(fHandle->Conn, kBegin[fIsolation]));
    }

    const std::string fURL;
    const TPostgresTarget fTarget;
    const std::string fUser;
    const std::string fPassword;
};

} // namespace

// Opens at once, so a wrong address or password is raised here as ESQLError and not at the first
// statement.
TRef<ISQLConnection> ConnectPostgres(const std::string& iURL, const TPostgresTarget& iTarget,
                                     const std::string& iUser, const std::string& iPassword) {
    TRef<ISQLConnection> connection = MakeRef<TPGConnection>(iURL, iTarget, iUser, iPassword);
    connection->Open();
    return connection;
}

} // namespace korvandi
