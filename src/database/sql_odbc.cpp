// The ODBC back end of the SQL layer, on unixODBC: "zdbc:odbc:///" followed
// by a connection string (the user and password are added to it). Values are
// bound as the statement runs, each by its type (a NULL as well); a query's
// rows are fetched whole, as text. With auto-commit off and an isolation level
// the driver runs in manual-commit mode, so a transaction is always open;
// otherwise it stays in its auto-commit mode.

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <memory>
#include <optional>

#include "core/base/interfaced_object.h"
#include "database/sql_drivers.h"
#include "database/sql_values.h"

namespace korvandi {

namespace {

// The diagnostics of a handle, one record after the other.
std::string Diagnostics(SQLSMALLINT iType, SQLHANDLE iHandle) {
    // Must run right after the failed call, since the next ODBC call on the same handle replaces
    // its records. The loop ends at the first record number that yields nothing. A message longer
    // than the buffer is cut but still counts as read, and a handle without records gives the
    // fixed text.
    std::string text;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[8] = {};
        SQLCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN result =
            SQLGetDiagRec(iType, iHandle, record, state, &native, message, sizeof(message), &length);
        if (!SQL_SUCCEEDED(result)) break;
        if (!text.empty()) text += "\n";
        text += reinterpret_cast<const char*>(message);
    }
    return text.empty() ? "ODBC error" : text;
}

// SQL_NO_DATA passes because it is an ordinary answer: the end of a fetch, or an update or delete
// that matched no row. Callers that must tell it apart compare the result themselves, as
// ReadResult does.
void Check(SQLRETURN iResult, SQLSMALLINT iType, SQLHANDLE iHandle) {
    if (!SQL_SUCCEEDED(iResult) && iResult != SQL_NO_DATA) throw ESQLError(Diagnostics(iType, iHandle));
}

// The environment and the connection; statements keep it alive.
struct TODBCHandle {
    SQLHENV Environment = SQL_NULL_HENV;
    SQLHDBC Connection = SQL_NULL_HDBC;
    bool Connected = false;
    // The order matters: ODBC refuses to free a connection that is still connected, or an
    // environment that still has connections. The tests let a handle that failed halfway through
    // Open clean up just what it got.
    ~TODBCHandle() {
        if (Connected) SQLDisconnect(Connection);
        if (Connection != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, Connection);
        if (Environment != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, Environment);
    }
};
using THandleRef = std::shared_ptr<TODBCHandle>;

// A statement handle of its own for each run.
class TStatementHandle {
public:
    // A failed allocation leaves no statement to ask, so the diagnostics come from the connection.
    // The connection is not kept alive from here; the statement object that calls Run holds the
    // reference.
    explicit TStatementHandle(const THandleRef& iHandle) {
        korvandi::Check(SQLAllocHandle(SQL_HANDLE_STMT, iHandle->Connection, &fStatement), SQL_HANDLE_DBC,
                        iHandle->Connection);
    }
    ~TStatementHandle() { SQLFreeHandle(SQL_HANDLE_STMT, fStatement); }
    // A copy would free the same handle twice.
    TStatementHandle(const TStatementHandle&) = delete;
    TStatementHandle& operator=(const TStatementHandle&) = delete;
    SQLHSTMT Get() const { return fStatement; }
    void Check(SQLRETURN iResult) const { korvandi::Check(iResult, SQL_HANDLE_STMT, fStatement); }

private:
    SQLHSTMT fStatement = SQL_NULL_HSTMT;
};

using TRow = std::vector<std::optional<std::string>>;

// What one run leaves behind. Columns is 0 for a statement without a result set, and Affected is
// filled in that case alone; a cell without a value is NULL, which keeps it distinct from an empty
// text.
struct TRows {
    int Columns = 0;
    std::vector<TRow> Rows;
    int Affected = 0;
};

// Reads the result of an executed statement: its rows whole, else the count of changed rows.
TRows ReadResult(const TStatementHandle& iStatement) {
    TRows result;
    SQLSMALLINT columns = 0;
    iStatement.Check(SQLNumResultCols(iStatement.Get(), &columns));
    result.Columns = columns;
    if (columns == 0) {
        SQLLEN count = 0;
        iStatement.Check(SQLRowCount(iStatement.Get(), &count));
        // Drivers report -1 when they don't know the count; that becomes 0.
        result.Affected = count < 0 ? 0 : static_cast<int>(count);
        return result;
    }
    for (;;) {
        const SQLRETURN fetched = SQLFetch(iStatement.Get());
        if (fetched == SQL_NO_DATA) break;
        iStatement.Check(fetched);
        TRow row(static_cast<size_t>(columns));
        for (SQLUSMALLINT column = 1; column <= columns; ++column) {
            std::string value;
            char buffer[4096];
            // Fetches one cell in parts, as each call returns the next piece and length tells what
            // was left before it. A text of 10000 bytes reports 10000, then 5905, then 1810: two
            // parts of 4095 bytes are appended, and the third fits and ends the loop.
            for (;;) {
                SQLLEN length = 0;
                const SQLRETURN got = SQLGetData(iStatement.Get(), column, SQL_C_CHAR, buffer, sizeof(buffer), &length);
                if (got == SQL_NO_DATA) break;
                iStatement.Check(got);
                // Leaves the cell without a value, which is how NULL is kept. An empty text has
                // length 0 instead and is stored as "" further down.
                if (length == SQL_NULL_DATA) break;
                // A part: the buffer is full but for its terminating zero.
                if (length == SQL_NO_TOTAL || length >= static_cast<SQLLEN>(sizeof(buffer))) {
                    value.append(buffer, sizeof(buffer) - 1);
                    if (got == SQL_SUCCESS_WITH_INFO) continue;
                    break;
                }
                value.append(buffer, static_cast<size_t>(length));
                row[column - 1] = std::move(value);
                value.clear();
                break;
            }
            // Stores a text whose last part came through the branch for full buffers, or whose end
            // was reported by SQL_NO_DATA; a value that fitted has been moved out already.
            if (!value.empty()) row[column - 1] = std::move(value);
        }
        result.Rows.push_back(std::move(row));
    }
    return result;
}

// Works on its own copy of the rows, so it needs neither the statement nor the connection, and
// stays readable after the statement runs again or the connection closes.
class TODBCResultSet final : public TInterfacedObject, public ISQLResultSet {
public:
    explicit TODBCResultSet(TRows iRows) : fRows(std::move(iRows)) {}
    bool Next() override {
        // Stops at Count() and stays there: with two rows the position goes -1, 0, 1, 2, and
        // further calls keep returning false.
        if (fRow < Count()) ++fRow;
        return fRow < Count();
    }
    bool First() override {
        // The first row is now the current one, so a following Next() moves to the second. A loop
        // that begins with First() has to read before it calls Next().
        fRow = 0;
        return Count() > 0;
    }
    int GetColumnCount() override { return fRows.Columns; }
    bool IsNull(int iColumn) override { return !Cell(iColumn); }
    std::string GetString(int iColumn) override { return Cell(iColumn).value_or(std::string()); }
    int32_t GetInt(int iColumn) override { return static_cast<int32_t>(GetLong(iColumn)); }
    int64_t GetLong(int iColumn) override {
        const std::optional<std::string>& cell = Cell(iColumn);
        if (!cell || cell->empty()) return 0;
        // Booleans may arrive as words, so a leading "t" counts as 1 and a leading "f" as 0. Other
        // text is read as a decimal number and cut toward zero: "3.9" gives 3.
        if ((*cell)[0] == 't' || (*cell)[0] == 'T') return 1;
        if ((*cell)[0] == 'f' || (*cell)[0] == 'F') return 0;
        return static_cast<int64_t>(std::strtod(cell->c_str(), nullptr));
    }
    float GetFloat(int iColumn) override {
        const std::optional<std::string>& cell = Cell(iColumn);
        return cell ? std::strtof(cell->c_str(), nullptr) : 0.0f;
    }
    TDateTime GetTime(int iColumn) override {
        const std::optional<std::string>& cell = Cell(iColumn);
        // A text that doesn't parse reads as 0, just like NULL; IsNull tells the two apart.
        return cell ? ParseSQLTime(*cell).value_or(0) : 0;
    }
    TDateTime GetTimestamp(int iColumn) override {
        const std::optional<std::string>& cell = Cell(iColumn);
        return cell ? ParseSQLTimestamp(*cell).value_or(0) : 0;
    }

private:
    int Count() const { return static_cast<int>(fRows.Rows.size()); }
    // Every getter and IsNull go through here, so reading before the first Next(), past the last
    // row or outside columns 1 to Columns raises instead of touching memory out of range.
    const std::optional<std::string>& Cell(int iColumn) {
        if (fRow < 0 || fRow >= Count()) throw ESQLError("No current row");
        if (iColumn < 1 || iColumn > fRows.Columns)
            throw ESQLError("Column index out of range: " + std::to_string(iColumn));
        return fRows.Rows[static_cast<size_t>(fRow)][static_cast<size_t>(iColumn - 1)];
    }

    TRows fRows;
    int fRow = -1;
};

// Counts the "?" outside texts, names and comments.
int PlaceholderCount(const std::string& iSQL) {
    int count = 0;
    // Just the count is wanted: ODBC understands "?" itself, so the numbered text is dropped and
    // the statement goes to the driver unchanged.
    NumberPlaceholders(iSQL, count);
    return count;
}

class TODBCPreparedStatement final : public TInterfacedObject, public ISQLPreparedStatement {
public:
    TODBCPreparedStatement(THandleRef iHandle, std::string iSQL)
        : fHandle(std::move(iHandle)), fSQL(std::move(iSQL)) {
        // The slots are fixed here, and each starts as a text NULL, so a placeholder that was not
        // bound is sent as NULL. Nothing reaches the driver yet; an error in the SQL shows when
        // the statement first runs.
        fParameters.resize(static_cast<size_t>(PlaceholderCount(fSQL)));
    }

    void SetNull(int iIndex, TSQLType iType) override {
        // Indexed by TSQLType, so the entries must keep the order of that enum.
        static constexpr SQLSMALLINT kTypes[] = {SQL_VARCHAR, SQL_BIGINT, SQL_REAL, SQL_TYPE_TIME,
                                                 SQL_TYPE_TIMESTAMP};
        TParameter& parameter = At(iIndex);
        parameter = TParameter{};
        parameter.SQLType = kTypes[iType];
        parameter.Null = true;
    }
    void SetInt(int iIndex, int64_t iValue) override {
        TParameter& parameter = At(iIndex);
        // Each setter starts from a fresh slot, so nothing of an earlier value or type stays
        // behind. As a fresh slot is NULL, the flag has to be cleared for a real value.
        parameter = TParameter{};
        parameter.SQLType = SQL_BIGINT;
        parameter.Null = false;
        parameter.Integer = iValue;
    }
    void SetFloat(int iIndex, float iValue) override {
        TParameter& parameter = At(iIndex);
        parameter = TParameter{};
        parameter.SQLType = SQL_REAL;
        parameter.Null = false;
        parameter.Float = iValue;
    }
    void SetString(int iIndex, const std::string& iValue) override { SetText(iIndex, SQL_VARCHAR, iValue); }
    void SetTime(int iIndex, TDateTime iValue) override { SetText(iIndex, SQL_TYPE_TIME, FormatSQLTime(iValue)); }
    void SetTimestamp(int iIndex, TDateTime iValue) override {
        SetText(iIndex, SQL_TYPE_TIMESTAMP, FormatSQLTimestamp(iValue));
    }
    void SetValue(int iIndex, const TVariant& iValue) override { BindVariant(*this, iIndex, iValue); }

    // A statement that returns no columns gives a set without rows rather than an error.
    TRef<ISQLResultSet> ExecuteQuery() override { return MakeRef<TODBCResultSet>(Run()); }
    int ExecuteUpdate() override { return Run().Affected; }
    void Execute() override { Run(); }

private:
    struct TParameter {
        SQLSMALLINT SQLType = SQL_VARCHAR;
        bool Null = true;
        bool IsText = false;
        std::string Text;
        int64_t Integer = 0;
        float Float = 0;
        // Lives in the slot and not in Run's loop because the driver reads it through a pointer
        // when the statement executes.
        SQLLEN Indicator = 0;
    };

    TParameter& At(int iIndex) {
        if (iIndex < 1 || iIndex > static_cast<int>(fParameters.size()))
            throw ESQLError("Parameter index out of range: " + std::to_string(iIndex));
        return fParameters[static_cast<size_t>(iIndex - 1)];
    }
    void SetText(int iIndex, SQLSMALLINT iType, std::string iValue) {
        TParameter& parameter = At(iIndex);
        parameter = TParameter{};
        parameter.SQLType = iType;
        parameter.Null = false;
        parameter.IsText = true;
        parameter.Text = std::move(iValue);
    }

    // Prepares on a new handle each time, binds all slots, executes and copies the result before
    // the handle is freed on return. SQLBindParameter takes addresses, not values, so fParameters
    // must not be resized or changed between the binding and SQLExecute.
    TRows Run() {
        TStatementHandle statement(fHandle);
        statement.Check(SQLPrepare(statement.Get(), reinterpret_cast<SQLCHAR*>(fSQL.data()),
                                   static_cast<SQLINTEGER>(fSQL.size())));
        for (size_t i = 0; i < fParameters.size(); ++i) {
            TParameter& parameter = fParameters[i];
            const auto number = static_cast<SQLUSMALLINT>(i + 1);
            SQLSMALLINT cType = SQL_C_CHAR;
            SQLPOINTER value = nullptr;
            SQLULEN size = 0;
            SQLSMALLINT digits = 0;
            // Sizes are the length of the text form with three decimals: a date and time such as
            // "2000-01-02 03:04:05.678" has 23 characters, the time alone 12.
            if (parameter.SQLType == SQL_TYPE_TIMESTAMP) {
                size = 23;
                digits = 3;
            } else if (parameter.SQLType == SQL_TYPE_TIME) {
                size = 12;
                digits = 3;
            }
            // No value pointer is needed for NULL, as the indicator says it all, but the C type
            // must still suit the SQL type. The size of 1 avoids a zero-length varchar, which
            // drivers may refuse; an empty text gets the same below.
            if (parameter.Null) {
                parameter.Indicator = SQL_NULL_DATA;
                if (parameter.SQLType == SQL_BIGINT) cType = SQL_C_SBIGINT;
                if (parameter.SQLType == SQL_REAL) cType = SQL_C_FLOAT;
                if (parameter.SQLType == SQL_VARCHAR) size = 1;
            } else if (parameter.IsText) {
                value = parameter.Text.data();
                parameter.Indicator = static_cast<SQLLEN>(parameter.Text.size());
                if (parameter.SQLType == SQL_VARCHAR)
                    size = parameter.Text.empty() ? 1 : parameter.Text.size();
            } else if (parameter.SQLType == SQL_BIGINT) {
                cType = SQL_C_SBIGINT;
                value = &parameter.Integer;
                parameter.Indicator = 0;
            } else {
                cType = SQL_C_FLOAT;
                value = &parameter.Float;
                parameter.Indicator = 0;
            }
            // The buffer length matters for texts alone. NULL has a negative indicator and numbers
            // have 0, so both pass 0.
            statement.Check(SQLBindParameter(statement.Get(), number, SQL_PARAM_INPUT, cType, parameter.SQLType,
                                             size, digits, value, parameter.Indicator > 0 ? parameter.Indicator : 0,
                                             &parameter.Indicator));
        }
        statement.Check(SQLExecute(statement.Get()));
        return ReadResult(statement);
    }

    THandleRef fHandle;
    std::string fSQL;
    std::vector<TParameter> fParameters;
};

class TODBCPlainStatement final : public TInterfacedObject, public ISQLStatement {
public:
    explicit TODBCPlainStatement(THandleRef iHandle) : fHandle(std::move(iHandle)) {}
    void Execute(const std::string& iSQL) override { Run(iSQL); }
    int ExecuteUpdate(const std::string& iSQL) override { return Run(iSQL).Affected; }
    TRef<ISQLResultSet> ExecuteQuery(const std::string& iSQL) override { return MakeRef<TODBCResultSet>(Run(iSQL)); }

private:
    // Takes its own copy because the ODBC call wants a pointer to non-const characters. No
    // parameters are bound here, so values have to be part of the text.
    TRows Run(std::string iSQL) {
        TStatementHandle statement(fHandle);
        statement.Check(SQLExecDirect(statement.Get(), reinterpret_cast<SQLCHAR*>(iSQL.data()),
                                      static_cast<SQLINTEGER>(iSQL.size())));
        return ReadResult(statement);
    }
    THandleRef fHandle;
};

class TODBCConnection final : public TTransactionalSQLConnection<TODBCHandle> {
public:
    TODBCConnection(std::string iURL, std::string iConnectionString, std::string iUser, std::string iPassword)
        : fURL(std::move(iURL)), fConnectionString(std::move(iConnectionString)), fUser(std::move(iUser)),
          fPassword(std::move(iPassword)) {}

    // Does nothing when already connected, so the other methods may call it freely. The new handle
    // stays local until the login succeeds; if a step raises, what was allocated is released and
    // fHandle remains empty. URL and login are kept in the object, so a closed connection can be
    // opened again.
    void Open() override {
        if (fHandle) return;
        auto handle = std::make_shared<TODBCHandle>();
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle->Environment)))
            throw ESQLError("Cannot allocate an ODBC environment");
        // The version has to be declared before a connection can be allocated from the
        // environment.
        Check(SQLSetEnvAttr(handle->Environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, handle->Environment);
        Check(SQLAllocHandle(SQL_HANDLE_DBC, handle->Environment, &handle->Connection), SQL_HANDLE_ENV,
              handle->Environment);
        // Limits the login to 10 seconds and must precede the connect. The result is ignored, so a
        // driver that doesn't know the attribute can still connect.
        SQLSetConnectAttr(handle->Connection, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(10), 0);
        std::string text = fConnectionString;
        // The separator is added when missing: "DSN=main" with the user "ann" becomes
        // "DSN=main;UID=ann;". An empty user or password adds nothing, leaving the login to the
        // connection string or the data source.
        if (!text.empty() && text.back() != ';') text += ';';
        if (!fUser.empty()) text += "UID=" + ODBCAttributeValue(fUser) + ";";
        if (!fPassword.empty()) text += "PWD=" + ODBCAttributeValue(fPassword) + ";";
        SQLCHAR out[1024];
        SQLSMALLINT outLength = 0;
        Check(SQLDriverConnect(handle->Connection, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                               static_cast<SQLSMALLINT>(text.size()), out, sizeof(out), &outLength,
                               SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, handle->Connection);
        handle->Connected = true;
        fHandle = std::move(handle);
        // A new ODBC connection begins in auto-commit mode, and Close() leaves this flag as it
        // was, so it is reset before StartOwnTransaction reads it. That call also needs fHandle to
        // be set.
        fManual = false;
        StartOwnTransaction();
    }
    TRef<ISQLStatement> CreateStatement() override {
        Open();
        // The statement shares the handle, so after Close() the actual disconnect waits until the
        // last such statement is gone.
        return MakeRef<TODBCPlainStatement>(fHandle);
    }
    TRef<ISQLPreparedStatement> PrepareStatement(const std::string& iSQL) override {
        Open();
        return MakeRef<TODBCPreparedStatement>(fHandle, iSQL);
    }
    int PingServer() override {
        if (!fHandle) return 1;
        // Starts as dead, so a driver that fails the call or leaves the value alone counts as not
        // answering. A closed connection gives 1 and is not opened for the ping.
        SQLUINTEGER dead = SQL_CD_TRUE;
        const SQLRETURN result =
            SQLGetConnectAttr(fHandle->Connection, SQL_ATTR_CONNECTION_DEAD, &dead, sizeof(dead), nullptr);
        return SQL_SUCCEEDED(result) && dead == SQL_CD_FALSE ? 0 : 1;
    }
    std::string GetURL() override { return fURL; }

private:
    void EndTransaction(const char* iSQL) override {
        if (!fManual) return;
        // The base class passes SQL text, but ODBC ends transactions by a call, so the text just
        // selects the kind; anything other than "COMMIT" rolls back.
        const SQLSMALLINT kind = std::strcmp(iSQL, "COMMIT") == 0 ? SQL_COMMIT : SQL_ROLLBACK;
        Check(SQLEndTran(SQL_HANDLE_DBC, fHandle->Connection, kind), SQL_HANDLE_DBC, fHandle->Connection);
        // Back to the driver's auto-commit until a transaction of our own is due.
        if (fAutoCommit || fIsolation == tiNone) SetDriverAutoCommit(true);
    }
    void StartOwnTransaction() override {
        if (fAutoCommit || fIsolation == tiNone) {
            // Reached with a transaction open when the isolation is set to tiNone: the pending
            // work is committed and the driver returns to auto-commit.
            if (fManual) EndTransaction("COMMIT");
            return;
        }
        // Indexed by TSQLIsolation, so the order must match that enum. The first entry is a
        // filler, as tiNone has returned above.
        static constexpr SQLULEN kLevels[] = {0, SQL_TXN_READ_UNCOMMITTED, SQL_TXN_READ_COMMITTED,
                                              SQL_TXN_REPEATABLE_READ, SQL_TXN_SERIALIZABLE};
        // Setting an isolation level in the middle of a transaction therefore commits the work
        // done so far. After Commit() or Rollback() this ends an empty transaction.
        if (fManual) {
            // The level changes between transactions only.
            Check(SQLEndTran(SQL_HANDLE_DBC, fHandle->Connection, SQL_COMMIT), SQL_HANDLE_DBC, fHandle->Connection);
        }
        Check(SQLSetConnectAttr(fHandle->Connection, SQL_ATTR_TXN_ISOLATION,
                                reinterpret_cast<SQLPOINTER>(kLevels[fIsolation]), 0),
              SQL_HANDLE_DBC, fHandle->Connection);
        SetDriverAutoCommit(false);
    }
    void SetDriverAutoCommit(bool iOn) {
        Check(SQLSetConnectAttr(fHandle->Connection, SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(iOn ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
              SQL_HANDLE_DBC, fHandle->Connection);
        // Set after the driver has accepted the change; if Check raises, the flag still tells the
        // mode the driver was in.
        fManual = !iOn;
    }

    const std::string fURL;
    const std::string fConnectionString;
    const std::string fUser;
    const std::string fPassword;
    // The driver is in manual-commit mode: a transaction is open.
    bool fManual = false;
};

} // namespace

// For example, "a;b}" becomes "{a;b}}}": the opening brace, the text with its brace doubled, and
// the closing brace. An empty value stays empty.
std::string ODBCAttributeValue(const std::string& iValue) {
    const bool plain = iValue.find_first_of(";{}=") == std::string::npos &&
                       (iValue.empty() || (iValue.front() != ' ' && iValue.back() != ' '));
    if (plain) return iValue;
    std::string braced = "{";
    for (const char c : iValue) {
        braced += c;
        if (c == '}') braced += '}';
    }
    return braced + "}";
}

TRef<ISQLConnection> ConnectODBC(const std::string& iURL, const std::string& iConnectionString,
                                 const std::string& iUser, const std::string& iPassword) {
    TRef<ISQLConnection> connection = MakeRef<TODBCConnection>(iURL, iConnectionString, iUser, iPassword);
    // Opened here so that a wrong connection string or login raises at once and not at the first
    // statement.
    connection->Open();
    return connection;
}

} // namespace korvandi
