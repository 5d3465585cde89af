// The SQLite back end of the SQL layer, on sqlite3 itself. Handles open in
// serialized mode, so a result set may be read on another thread while the
// connection serves others; a busy file is waited for on the process clock.

#include <sqlite3.h>

#include <cmath>
#include <memory>

#include "core/base/interfaced_object.h"
#include "core/base/regular_file.h"
#include "database/sql_drivers.h"
#include "database/sql_values.h"
#include "platform/clock.h"
#include "platform/exception.h"

namespace korvandi {

namespace {

// Together these two allow 5000 / 5 = 1000 sleeps for one lock before BusyHandler gives up.
constexpr uint64_t kBusyWaitMs = 5000;
constexpr uint64_t kBusyStepMs = 5;

// The open database; statements keep it alive until they are finalized.
struct TSQLiteHandle {
    sqlite3* DB = nullptr;
    ~TSQLiteHandle() {
        // DB can be set even when opening failed, so it is closed here in that case too.
        if (DB) sqlite3_close_v2(DB);
    }
};
using THandleRef = std::shared_ptr<TSQLiteHandle>;

// The message is the one of the connection's latest failed call, so this must run before another
// call on that connection replaces it. A null connection is what a failed allocation in
// sqlite3_open_v2 leaves behind.
[[noreturn]] void Fail(sqlite3* iDB) {
    throw ESQLError(iDB ? sqlite3_errmsg(iDB) : "out of memory");
}

void Check(sqlite3* iDB, int iResult) {
    if (iResult != SQLITE_OK) Fail(iDB);
}

// A prepared statement and the count of its runs: a result set belongs to one run.
struct TSQLiteStatement {
    THandleRef Handle;
    sqlite3_stmt* Stmt = nullptr;
    // Goes up whenever the statement is started again or rebound. A result set remembers the
    // number it was made with and treats itself as over once the two differ.
    uint64_t Run = 0;
    ~TSQLiteStatement() {
        if (Stmt) sqlite3_finalize(Stmt);
    }
};
using TStatementRef = std::shared_ptr<TSQLiteStatement>;

TStatementRef Prepare(const THandleRef& iHandle, const std::string& iSQL) {
    auto statement = std::make_shared<TSQLiteStatement>();
    statement->Handle = iHandle;
    Check(iHandle->DB, sqlite3_prepare_v2(iHandle->DB, iSQL.c_str(), static_cast<int>(iSQL.size()),
                                          &statement->Stmt, nullptr));
    // Text with only blanks or comments compiles without an error but yields no statement, so the
    // check above does not catch it.
    if (!statement->Stmt) throw ESQLError("empty SQL statement");
    return statement;
}

// Steps to the end; the number of rows changed.
int RunToEnd(TSQLiteStatement& ioStatement) {
    // An earlier run may have stopped halfway; the reset rewinds it, and the new run number ends
    // any result set still reading it.
    sqlite3_reset(ioStatement.Stmt);
    ++ioStatement.Run;
    int result;
    // Rows that come back are dropped: the loop only drives the statement to its end.
    while ((result = sqlite3_step(ioStatement.Stmt)) == SQLITE_ROW) {
    }
    if (result != SQLITE_DONE) {
        // The reset reports the failed step's error again, so the message is still there for Fail.
        sqlite3_reset(ioStatement.Stmt);
        Fail(ioStatement.Handle->DB);
    }
    const int changes = sqlite3_changes(ioStatement.Handle->DB);
    sqlite3_reset(ioStatement.Stmt);
    return changes;
}

// A cursor over one run of a shared statement. It copies no rows: the getters read SQLite's
// current row, and the result set shares ownership of the statement. Once the statement moves to
// another run, Next and First return false and the getters throw.
class TSQLiteResultSet final : public TInterfacedObject, public ISQLResultSet {
public:
    TSQLiteResultSet(TStatementRef iStatement) : fStatement(std::move(iStatement)), fRun(fStatement->Run) {}
    // A run left half read would keep the file's read lock.
    ~TSQLiteResultSet() override {
        // With a different run number the statement is already serving someone else, and a reset
        // here would cut that newer run short.
        if (fRun == fStatement->Run) sqlite3_reset(fStatement->Stmt);
    }

    bool Next() override {
        // Without fEnded, a further step on a finished statement would start the query again from
        // its first row.
        if (fEnded || fRun != fStatement->Run) return false;
        const int result = sqlite3_step(fStatement->Stmt);
        if (result == SQLITE_ROW) {
            fOnRow = true;
            return true;
        }
        // The flags are settled before Fail can throw, so after an error the set stays ended and
        // has no current row.
        fEnded = true;
        fOnRow = false;
        if (result != SQLITE_DONE) Fail(fStatement->Handle->DB);
        return false;
    }
    // Rewinds by running the query again, with its bindings kept, so it can show changes made
    // since the first pass. It also revives a set that had reached its end.
    bool First() override {
        if (fRun != fStatement->Run) return false;
        sqlite3_reset(fStatement->Stmt);
        fEnded = false;
        return Next();
    }
    int GetColumnCount() override { return sqlite3_column_count(fStatement->Stmt); }
    bool IsNull(int iColumn) override { return Type(iColumn) == SQLITE_NULL; }
    std::string GetString(int iColumn) override {
        if (Type(iColumn) == SQLITE_NULL) return {};
        // The order matters: sqlite3_column_text converts the value to UTF-8 first, and
        // sqlite3_column_bytes then gives the length of that text. Using the length keeps zero
        // bytes inside the value.
        const auto* text = sqlite3_column_text(fStatement->Stmt, iColumn - 1);
        const int size = sqlite3_column_bytes(fStatement->Stmt, iColumn - 1);
        return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size))
                    : std::string();
    }
    int32_t GetInt(int iColumn) override { return static_cast<int32_t>(GetLong(iColumn)); }
    int64_t GetLong(int iColumn) override {
        if (Type(iColumn) == SQLITE_NULL) return 0;
        return sqlite3_column_int64(fStatement->Stmt, iColumn - 1);
    }
    float GetFloat(int iColumn) override {
        if (Type(iColumn) == SQLITE_NULL) return 0;
        return static_cast<float>(sqlite3_column_double(fStatement->Stmt, iColumn - 1));
    }
    TDateTime GetTime(int iColumn) override {
        const int type = Type(iColumn);
        if (type == SQLITE_NULL) return 0;
        // A number counts days, so the whole days are dropped: 2.25 gives 0.25, which is 06:00.
        if (type != SQLITE_TEXT) return std::fmod(sqlite3_column_double(fStatement->Stmt, iColumn - 1), 1.0);
        return ParseSQLTime(GetString(iColumn)).value_or(0);
    }
    TDateTime GetTimestamp(int iColumn) override {
        const int type = Type(iColumn);
        if (type == SQLITE_NULL) return 0;
        if (type != SQLITE_TEXT) return sqlite3_column_double(fStatement->Stmt, iColumn - 1);
        // Text that cannot be parsed reads as 0, just like NULL; IsNull tells the two apart.
        return ParseSQLTimestamp(GetString(iColumn)).value_or(0);
    }

private:
    // The common gate of the value getters: it demands a current row of this run and a column from
    // 1 to the column count. SQLite itself counts from 0, hence the minus one in the calls.
    int Type(int iColumn) {
        if (!fOnRow || fRun != fStatement->Run) throw ESQLError("No current row");
        if (iColumn < 1 || iColumn > sqlite3_column_count(fStatement->Stmt))
            throw ESQLError("Column index out of range: " + std::to_string(iColumn));
        return sqlite3_column_type(fStatement->Stmt, iColumn - 1);
    }

    TStatementRef fStatement;
    const uint64_t fRun;
    bool fOnRow = false;
    bool fEnded = false;
};

// Binds parameters, then runs the statement. Bindings survive a reset, so a caller may change one
// parameter and run again with the others as they were; a parameter never bound is NULL.
class TSQLitePreparedStatement final : public TInterfacedObject, public ISQLPreparedStatement {
public:
    explicit TSQLitePreparedStatement(TStatementRef iStatement) : fStatement(std::move(iStatement)) {}

    void SetNull(int iIndex, TSQLType) override { Bind(sqlite3_bind_null(Stmt(iIndex), iIndex)); }
    void SetInt(int iIndex, int64_t iValue) override {
        Bind(sqlite3_bind_int64(Stmt(iIndex), iIndex, iValue));
    }
    void SetFloat(int iIndex, float iValue) override {
        // Widening keeps the float's exact value, so 0.1f is stored as about 0.10000000149 and
        // GetFloat narrows it back to the same float.
        Bind(sqlite3_bind_double(Stmt(iIndex), iIndex, static_cast<double>(iValue)));
    }
    void SetString(int iIndex, const std::string& iValue) override { BindText(iIndex, iValue); }
    void SetTime(int iIndex, TDateTime iValue) override { BindText(iIndex, FormatSQLTime(iValue)); }
    void SetTimestamp(int iIndex, TDateTime iValue) override { BindText(iIndex, FormatSQLTimestamp(iValue)); }
    void SetValue(int iIndex, const TVariant& iValue) override { BindVariant(*this, iIndex, iValue); }

    // Nothing is stepped here, so an error in running the query appears at the first Next. The run
    // number must go up before the result set is made, since its constructor copies it.
    TRef<ISQLResultSet> ExecuteQuery() override {
        sqlite3_reset(fStatement->Stmt);
        ++fStatement->Run;
        return MakeRef<TSQLiteResultSet>(fStatement);
    }
    int ExecuteUpdate() override { return RunToEnd(*fStatement); }
    void Execute() override { RunToEnd(*fStatement); }

private:
    // The setters call this inside the argument list of the bind, so the reset comes before the
    // bind. Even a refused index ends the current run.
    sqlite3_stmt* Stmt(int iIndex) {
        // A run still being read ends: SQLite binds only between runs.
        sqlite3_reset(fStatement->Stmt);
        ++fStatement->Run;
        if (iIndex < 1 || iIndex > sqlite3_bind_parameter_count(fStatement->Stmt))
            throw ESQLError("Parameter index out of range: " + std::to_string(iIndex));
        return fStatement->Stmt;
    }
    // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because the formatted times
    // are temporaries that die when the setter returns. An empty string is bound as empty text,
    // not as NULL.
    void BindText(int iIndex, const std::string& iValue) {
        Bind(sqlite3_bind_text(Stmt(iIndex), iIndex, iValue.data(), static_cast<int>(iValue.size()),
                               SQLITE_TRANSIENT));
    }
    void Bind(int iResult) { Check(fStatement->Handle->DB, iResult); }

    TStatementRef fStatement;
};

class TSQLitePlainStatement final : public TInterfacedObject, public ISQLStatement {
public:
    explicit TSQLitePlainStatement(THandleRef iHandle) : fHandle(std::move(iHandle)) {}
    void Execute(const std::string& iSQL) override { ExecuteUpdate(iSQL); }
    // sqlite3_exec runs each statement in the text in turn, so a script separated by semicolons
    // works here.
    int ExecuteUpdate(const std::string& iSQL) override {
        char* error = nullptr;
        if (sqlite3_exec(fHandle->DB, iSQL.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // The message is copied before its buffer is freed.
            std::string text = error ? error : sqlite3_errmsg(fHandle->DB);
            sqlite3_free(error);
            throw ESQLError(text);
        }
        return sqlite3_changes(fHandle->DB);
    }
    TRef<ISQLResultSet> ExecuteQuery(const std::string& iSQL) override {
        // Each query gets a statement of its own, so result sets from here do not end one another.
        TStatementRef statement = Prepare(fHandle, iSQL);
        return MakeRef<TSQLiteResultSet>(statement);
    }

private:
    THandleRef fHandle;
};

int BusyHandler(void*, int iCount) {
    // iCount is the number of earlier calls for the same lock. At 999 the product is 4995 and it
    // sleeps once more; at 1000 it is 5000, and returning 0 lets the waiting call fail as busy.
    if (static_cast<uint64_t>(iCount) * kBusyStepMs >= kBusyWaitMs) return 0;
    Clock().Sleep(kBusyStepMs);
    return 1;
}

class TSQLiteConnection final : public TTransactionalSQLConnection<TSQLiteHandle> {
public:
    TSQLiteConnection(std::string iURL, std::string iFilename)
        : fURL(std::move(iURL)), fFilename(std::move(iFilename)) {}

    // Does nothing when already open. The handle is stored in fHandle only after it is set up, so
    // a failed open leaves the connection closed and a later call tries again.
    void Open() override {
        if (fHandle) return;
        // SQLite opens the file by its name itself: a named pipe or a device
        // in its place is refused before it could make the open wait.
        try {
            CheckRegularFileIfExists(fFilename);
        } catch (const EOSError& e) {
            throw ESQLError(e.Message());
        }
        auto handle = std::make_shared<TSQLiteHandle>();
        const int result =
            sqlite3_open_v2(fFilename.c_str(), &handle->DB,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
        if (result != SQLITE_OK) Fail(handle->DB);
        sqlite3_extended_result_codes(handle->DB, 1);
        // Must be in place before StartOwnTransaction, whose BEGIN IMMEDIATE may already meet a
        // locked file.
        sqlite3_busy_handler(handle->DB, &BusyHandler, nullptr);
        // A library of 150,000 items with its indexes is some tens of MB: a
        // search that scans it is served from the connection's own pages
        // instead of reading each page again from the file (64 MB at most).
        sqlite3_exec(handle->DB, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
        fHandle = std::move(handle);
        StartOwnTransaction();
    }
    TRef<ISQLStatement> CreateStatement() override {
        Open();
        return MakeRef<TSQLitePlainStatement>(fHandle);
    }
    TRef<ISQLPreparedStatement> PrepareStatement(const std::string& iSQL) override {
        Open();
        return MakeRef<TSQLitePreparedStatement>(Prepare(fHandle, iSQL));
    }
    // Reports only whether a handle is open, 0 for yes and 1 for no; no SQL is run.
    int PingServer() override { return fHandle ? 0 : 1; }
    std::string GetURL() override { return fURL; }

private:
    void Exec(const char* iSQL) {
        char* error = nullptr;
        if (sqlite3_exec(fHandle->DB, iSQL, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string text = error ? error : sqlite3_errmsg(fHandle->DB);
            sqlite3_free(error);
            throw ESQLError(text);
        }
    }
    void EndTransaction(const char* iSQL) override {
        // SQLite can roll a transaction back by itself after some errors, and ending one that is
        // no longer open would fail.
        if (!sqlite3_get_autocommit(fHandle->DB)) Exec(iSQL);
    }
    // With auto-commit off and an isolation level, a transaction is always open.
    void StartOwnTransaction() override {
        // The last test avoids a BEGIN inside an open transaction, which SQLite rejects.
        if (fAutoCommit || fIsolation == tiNone || !sqlite3_get_autocommit(fHandle->DB)) return;
        // SQLite's transactions are serializable whatever was asked; a
        // read-uncommitted one only reads, so it need not take the write lock.
        Exec(fIsolation == tiReadUncommitted ? "BEGIN DEFERRED" : "BEGIN IMMEDIATE");
    }

    const std::string fURL;
    const std::string fFilename;
};

} // namespace

TRef<ISQLConnection> ConnectSQLite(const std::string& iURL, const std::string& iFilename) {
    TRef<ISQLConnection> connection = MakeRef<TSQLiteConnection>(iURL, iFilename);
    // Opening at once makes a bad file fail here instead of at the first statement.
    connection->Open();
    return connection;
}

} // namespace korvandi
