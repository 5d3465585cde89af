// The back end of the SQL layer for servers reached through SOCI: MySQL and
// MariaDB (SOCI's "mysql" back end) and Firebird, each loaded by SOCI when
// first used. Statements take "?" placeholders, renamed to SOCI's ":pN";
// values are bound by position. A query's rows are read whole when it runs,
// each cell kept as text, so the set may be read on another thread.
//
// The client library gives up by itself after its connect, read and write
// timeouts; the connect runs as a timed outside wait.

#include <soci/soci.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "core/base/interfaced_object.h"
#include "database/sql_drivers.h"
#include "database/sql_values.h"
#include "platform/clock.h"

namespace korvandi {

namespace {

// Shared by the connection and its statements, so the session lives until the last of them is
// gone. InTransaction records whether a transaction begun by StartOwnTransaction is still open.
struct TSociHandle {
    explicit TSociHandle(std::string iBackend) : Backend(std::move(iBackend)) {}
    std::string Backend;
    soci::session Session;
    bool InTransaction = false;
};
using THandleRef = std::shared_ptr<TSociHandle>;

// The text of a SOCI failure: the server's or the library's own message,
// without the statement SOCI adds.
[[noreturn]] void Rethrow(const soci::soci_error& iError) {
    std::string text = iError.get_error_message();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    // Falls back to the full SOCI text when the short message is empty, so the error is not raised
    // without one.
    throw ESQLError(text.empty() ? std::string(iError.what()) : text);
}

// Runs a call that talks to the server, its failures as the layer's. The
// thread counts as busy meanwhile: the call ends by itself at the latest
// after the client library's read and write timeouts.
template <class TCall> auto ServerCall(const TSociHandle&, TCall&& iCall) {
    try {
        return iCall();
    } catch (const soci::soci_error& e) {
        Rethrow(e);
    }
}

// One bound value.
struct TSociParam {
    // Kind says which of Text, Integer and Float is bound. A fresh object is a NULL, which the
    // setters use to wipe a parameter's old value.
    enum TKind : uint8_t { pkNull, pkString, pkInteger, pkFloat } Kind = pkNull;
    std::string Text;
    long long Integer = 0;
    double Float = 0;
    soci::indicator Indicator = soci::i_null;
};

// A cell as text; a NULL has no text.
struct TSociCell {
    bool Null = true;
    std::string Text;
};

// std::tm counts years from 1900 and months from 0: tm_year 124, tm_mon 0, tm_mday 5 gives
// "2024-01-05". It has no fraction of a second, which is why MySQL dates are read again by
// MySQLTexts.
std::string FormatTm(const std::tm& iTime) {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", iTime.tm_year + 1900, iTime.tm_mon + 1, iTime.tm_mday,
                       iTime.tm_hour, iTime.tm_min, iTime.tm_sec);
}

// Turns one column of the current row into text. SOCI's get must be asked for the C++ type that
// belongs to the column's data type and throws on another, hence one case per type.
TSociCell CellOf(const soci::row& iRow, std::size_t iColumn) {
    TSociCell cell;
    // The indicator comes first, because reading a NULL through get throws.
    if (iRow.get_indicator(iColumn) == soci::i_null) return cell;
    cell.Null = false;
    switch (iRow.get_properties(iColumn).get_data_type()) {
    case soci::dt_string:
    case soci::dt_xml:
        cell.Text = iRow.get<std::string>(iColumn);
        break;
    case soci::dt_integer:
        cell.Text = std::to_string(iRow.get<int>(iColumn));
        break;
    case soci::dt_long_long:
        cell.Text = std::to_string(iRow.get<long long>(iColumn));
        break;
    case soci::dt_unsigned_long_long:
        cell.Text = std::to_string(iRow.get<unsigned long long>(iColumn));
        break;
    case soci::dt_double:
        // The plain "{}" writes the shortest text that reads back as the same double, so 0.1
        // becomes "0.1".
        cell.Text = fmt::format("{}", iRow.get<double>(iColumn));
        break;
    case soci::dt_date:
        cell.Text = FormatTm(iRow.get<std::tm>(iColumn));
        break;
    // The cell counts as not NULL but has an empty text.
    default:
        // Binary columns are not read as text.
        break;
    }
    return cell;
}

// Keeps the cells in one flat vector, row after row, and owns them, so reading needs neither the
// session nor the statement. fRow starts at -1 before the first row and stops at fRows after the
// last.
class TSociResultSet final : public TInterfacedObject, public ISQLResultSet {
public:
    // The row count follows from the cells: 6 cells in 3 columns make 2 rows. No columns means no
    // rows, which also avoids a division by zero.
    TSociResultSet(int iColumns, std::vector<TSociCell> iCells)
        : fColumns(iColumns), fRows(iColumns ? static_cast<int>(iCells.size()) / iColumns : 0),
          fCells(std::move(iCells)) {}
    bool Next() override {
        if (fRow < fRows) ++fRow;
        return fRow < fRows;
    }
    // Puts the cursor on row 0 for reading without a Next. On an empty set it returns false, and
    // reading a cell then throws "No current row".
    bool First() override {
        fRow = 0;
        return fRows > 0;
    }
    int GetColumnCount() override { return fColumns; }
    bool IsNull(int iColumn) override { return Cell(iColumn).Null; }
    std::string GetString(int iColumn) override { return Cell(iColumn).Text; }
    int32_t GetInt(int iColumn) override { return static_cast<int32_t>(GetLong(iColumn)); }
    // Reads the text as a whole number first, so that large values keep all their digits. A text
    // with something after the digits, or one out of range, goes through strtod: "12.7" gives 12
    // and "abc" gives 0.
    int64_t GetLong(int iColumn) override {
        const TSociCell& cell = Cell(iColumn);
        if (cell.Null) return 0;
        const char* text = cell.Text.c_str();
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old value would
        // be taken for an overflow.
        errno = 0;
        const long long whole = std::strtoll(text, &end, 10);
        if (end != text && *end == 0 && errno == 0) return whole;
        const double value = std::strtod(text, nullptr);
        // Converting a double that does not fit into int64_t is undefined, so infinities, NaN and
        // values near or beyond the limit of about 9.22e18 become 0.
        if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return 0;
        return static_cast<int64_t>(value);
    }
    float GetFloat(int iColumn) override {
        const TSociCell& cell = Cell(iColumn);
        return cell.Null ? 0.0f : std::strtof(cell.Text.c_str(), nullptr);
    }
    TDateTime GetTime(int iColumn) override {
        const TSociCell& cell = Cell(iColumn);
        // NULL and a text that does not parse both give 0, here and in GetTimestamp; IsNull tells
        // a NULL apart.
        return cell.Null ? 0 : ParseSQLTime(cell.Text).value_or(0);
    }
    TDateTime GetTimestamp(int iColumn) override {
        const TSociCell& cell = Cell(iColumn);
        return cell.Null ? 0 : ParseSQLTimestamp(cell.Text).value_or(0);
    }

private:
    // Every read of a cell goes through here, so the range checks stand in one place. Columns
    // count from 1: with 3 columns, row 1 and column 2 give index 1 * 3 + 1 = 4.
    const TSociCell& Cell(int iColumn) {
        if (fRow < 0 || fRow >= fRows) throw ESQLError("No current row");
        if (iColumn < 1 || iColumn > fColumns) throw ESQLError("Column index out of range: " + std::to_string(iColumn));
        return fCells[static_cast<size_t>(fRow) * static_cast<size_t>(fColumns) + static_cast<size_t>(iColumn - 1)];
    }

    const int fColumns;
    // Must stay declared before fCells: members are initialised in this order, and the constructor
    // takes the size of iCells before moving it away.
    const int fRows;
    const std::vector<TSociCell> fCells;
    int fRow = -1;
};

// The outcome of one run: a query fills Rows and leaves Affected at 0, another statement fills
// Affected and leaves Rows empty.
struct TSociRun {
    TRef<ISQLResultSet> Rows;
    int Affected = 0;
};

// Runs the statement text (placeholders already renamed) with the values.
// Binds the values to the statement, in order.
void BindParams(soci::statement& ioStatement, std::vector<TSociParam>& iParams) {
    // soci::use keeps references to the fields and reads them when the statement runs. The vector
    // must therefore neither be resized nor destroyed until the execution is over, which is also
    // why it is not taken as const.
    for (TSociParam& param : iParams) {
        switch (param.Kind) {
        case TSociParam::pkNull:
            // A NULL is bound as a text whose indicator says null; the text itself does not count.
            param.Indicator = soci::i_null;
            ioStatement.exchange(soci::use(param.Text, param.Indicator));
            break;
        case TSociParam::pkString:
            param.Indicator = soci::i_ok;
            ioStatement.exchange(soci::use(param.Text, param.Indicator));
            break;
        case TSociParam::pkInteger:
            param.Indicator = soci::i_ok;
            ioStatement.exchange(soci::use(param.Integer, param.Indicator));
            break;
        case TSociParam::pkFloat:
            param.Indicator = soci::i_ok;
            ioStatement.exchange(soci::use(param.Float, param.Indicator));
            break;
        }
    }
}

// MySQL sends every value as text, and SOCI hands a column over as a
// std::string whatever its type: so the query runs once more with one text
// per column, keeping what SOCI's own conversion of points in time to
// std::tm would cut off (their milliseconds).
std::vector<TSociCell> MySQLTexts(TSociHandle& iHandle, const std::string& iSQL, std::vector<TSociParam>& iParams,
                                  int iColumns) {
    // A separate statement with the same SQL and values, since the first one is tied to a
    // soci::row. Its cells replace those of the first run completely, so the number of rows in the
    // result set comes from this second run.
    soci::statement statement(iHandle.Session);
    BindParams(statement, iParams);
    // Both vectors get their full size before the loop binds references to their elements; growing
    // them later would leave those references dangling.
    std::vector<std::string> texts(static_cast<size_t>(iColumns));
    std::vector<soci::indicator> indicators(static_cast<size_t>(iColumns), soci::i_ok);
    for (int i = 0; i < iColumns; ++i)
        statement.exchange(soci::into(texts[static_cast<size_t>(i)], indicators[static_cast<size_t>(i)]));
    statement.alloc();
    statement.prepare(iSQL);
    statement.define_and_bind();
    std::vector<TSociCell> cells;
    // execute(true) already fetches the first row, so the loop body handles that row before it
    // calls fetch. With no rows it returns false at once.
    for (bool got = statement.execute(true); got; got = statement.fetch())
        for (int i = 0; i < iColumns; ++i) {
            TSociCell cell;
            // For a NULL the indicator alone counts, and whatever the buffer holds is not copied.
            cell.Null = indicators[static_cast<size_t>(i)] == soci::i_null;
            if (!cell.Null) cell.Text = texts[static_cast<size_t>(i)];
            cells.push_back(std::move(cell));
        }
    return cells;
}

// Runs the statement text (placeholders already renamed) with the values.
TSociRun RunSoci(TSociHandle& iHandle, const std::string& iSQL, std::vector<TSociParam>& iParams, bool iQuery) {
    // Everything that can raise a SOCI error sits inside ServerCall, the second run for MySQL
    // dates included, so callers see ESQLError.
    return ServerCall(iHandle, [&] {
        // SOCI's order of steps must be kept: bind the values and the row, then alloc, prepare,
        // define_and_bind and finally execute.
        soci::statement statement(iHandle.Session);
        BindParams(statement, iParams);
        soci::row row;
        // The row is bound for queries alone, as other statements have no columns to deliver.
        if (iQuery) statement.exchange(soci::into(row));
        statement.alloc();
        statement.prepare(iSQL);
        statement.define_and_bind();
        TSociRun run;
        if (!iQuery) {
            statement.execute(true);
            run.Affected = static_cast<int>(statement.get_affected_rows());
            return run;
        }
        std::vector<TSociCell> cells;
        int columns = 0;
        bool dates = false;
        // The first row comes with execute(true), further ones with fetch. The row object is
        // reused for each of them, so its cells are converted before the next fetch overwrites
        // them.
        for (bool got = statement.execute(true); got; got = statement.fetch()) {
            columns = static_cast<int>(row.size());
            for (std::size_t i = 0; i < row.size(); ++i) {
                // Once a date column has been seen the flag stays set for the rest of the rows.
                dates = dates || row.get_properties(i).get_data_type() == soci::dt_date;
                cells.push_back(CellOf(row, i));
            }
        }
        // Without rows the loop has not set the column count, so it is taken from the row's
        // description and an empty result still reports its columns.
        if (columns == 0) columns = static_cast<int>(row.size());
        // A MySQL query that returned a date is sent a second time. An empty result is not,
        // because dates is set inside the row loop.
        if (dates && iHandle.Backend == "mysql") cells = MySQLTexts(iHandle, iSQL, iParams, columns);
        run.Rows = MakeRef<TSociResultSet>(columns, std::move(cells));
        return run;
    });
}

// MySQL's escapes inside a quoted text.
std::string UnescapeMySQL(std::string_view iText, char iQuote) {
    std::string result;
    for (size_t i = 0; i < iText.size(); ++i) {
        const char c = iText[i];
        if (c == iQuote && i + 1 < iText.size() && iText[i + 1] == iQuote) {
            result += c;
            ++i;
        } else if (c == '\\' && i + 1 < iText.size()) {
            const char e = iText[++i];
            switch (e) {
            case '0': result += '\0'; break;
            case 'b': result += '\b'; break;
            case 'n': result += '\n'; break;
            case 'r': result += '\r'; break;
            case 't': result += '\t'; break;
            case 'Z': result += '\x1a'; break;
            // MySQL keeps the backslash of these two, since they are escapes for LIKE patterns and
            // not for the text itself.
            case '%':
            case '_':
                result += '\\';
                result += e;
                break;
            default: result += e;
            }
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace

// Rewrites a statement for SOCI in one pass over its characters. Each ":pN" in the output has an
// entry in Slots, in order: empty for a placeholder the caller fills, or the text of a literal
// that was lifted out. Count covers the placeholders alone. For MySQL, SELECT "a:b", ? becomes
// SELECT :p1, :p2 with Slots {a:b, empty} and Count 1.
TSociStatementText SociStatementText(std::string_view iSQL, bool iMySQL, bool iPlaceholders) {
    TSociStatementText result;
    std::string& text = result.SQL;
    text.reserve(iSQL.size() + 8);
    const auto addSlot = [&](std::optional<std::string> iLiteral) {
        if (!iLiteral) ++result.Count;
        result.Slots.push_back(std::move(iLiteral));
        // Numbered after the push, so the first slot is ":p1".
        text += ":p" + std::to_string(result.Slots.size());
    };
    size_t i = 0;
    while (i < iSQL.size()) {
        const char c = iSQL[i];
        if (c == '\'' || c == '"' || c == '`') {
            // Up to the closing quote; a doubled quote or (MySQL) a backslash escapes.
            size_t end = i + 1;
            while (end < iSQL.size()) {
                // Backslashes escape in MySQL's texts but not in names between backticks. The
                // check on end + 1 keeps a backslash at the end of the statement from skipping
                // past it.
                if (iMySQL && c != '`' && iSQL[end] == '\\' && end + 1 < iSQL.size()) {
                    end += 2;
                    continue;
                }
                if (iSQL[end] == c) {
                    if (end + 1 < iSQL.size() && iSQL[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            // Without a closing quote end equals the size, and the rest of the statement is copied
            // as it is. The test "end < iSQL.size()" below keeps such a text from being lifted
            // into a slot.
            const size_t stop = std::min(end + 1, iSQL.size());
            const std::string_view quoted = iSQL.substr(i, stop - i);
            // SOCI takes a colon outside single quotes for a parameter name:
            // a MySQL text in double quotes that holds one is bound instead.
            if (iMySQL && c == '"' && end < iSQL.size() && quoted.find(':') != std::string_view::npos)
                addSlot(UnescapeMySQL(iSQL.substr(i + 1, end - i - 1), '"'));
            else
                text.append(quoted);
            i = stop;
        } else if ((c == '-' && i + 1 < iSQL.size() && iSQL[i + 1] == '-') || (iMySQL && c == '#')) {
            // A comment to the end of the line goes, so that no colon in it is read.
            const size_t end = iSQL.find('\n', i);
            // Stops on the line break and not after it, so the next round copies it. A comment
            // without one runs to the end of the statement.
            i = end == std::string_view::npos ? iSQL.size() : end;
            // The blank keeps the words on both sides of the comment apart.
            text += ' ';
        } else if (c == '/' && i + 1 < iSQL.size() && iSQL[i + 1] == '*' &&
                   !(i + 2 < iSQL.size() && iSQL[i + 2] == '!')) {
            const size_t end = iSQL.find("*/", i + 2);
            i = end == std::string_view::npos ? iSQL.size() : end + 2;
            text += ' ';
        } else if (c == '?' && iPlaceholders) {
            // A "?" inside quotes or a comment does not get this far, because those branches
            // consume their text whole.
            addSlot(std::nullopt);
            ++i;
        } else {
            text += c;
            ++i;
        }
    }
    return result;
}

namespace {

// Holds the rewritten SQL and its parameters on the client. A run hands both to RunSoci, which
// prepares the statement anew, so an error in the SQL is raised at execution and not in the
// constructor. Values stay set between runs.
class TSociPreparedStatement final : public TInterfacedObject, public ISQLPreparedStatement {
public:
    TSociPreparedStatement(THandleRef iHandle, const std::string& iSQL) : fHandle(std::move(iHandle)) {
        TSociStatementText text = SociStatementText(iSQL, fHandle->Backend == "mysql", true);
        fSQL = std::move(text.SQL);
        fCount = text.Count;
        // One parameter per slot, NULL until it is set. Lifted literals are filled in here, and
        // fSlots records where the caller's placeholders stand: for the slots {a:b, empty} it
        // holds {1}, so index 1 of the caller reaches fParams[1].
        fParams.resize(text.Slots.size());
        for (size_t position = 0; position < text.Slots.size(); ++position) {
            if (text.Slots[position]) {
                fParams[position].Kind = TSociParam::pkString;
                fParams[position].Text = std::move(*text.Slots[position]);
            } else {
                fSlots.push_back(position);
            }
        }
    }

    // The type is not needed, since a NULL is bound as text whatever the column.
    void SetNull(int iIndex, TSQLType) override { Param(iIndex) = TSociParam(); }
    void SetInt(int iIndex, int64_t iValue) override {
        TSociParam& param = Param(iIndex);
        // Reset first, so that no text or number of an earlier call stays behind under the new
        // kind.
        param = TSociParam();
        param.Kind = TSociParam::pkInteger;
        param.Integer = iValue;
    }
    void SetFloat(int iIndex, float iValue) override {
        TSociParam& param = Param(iIndex);
        param = TSociParam();
        param.Kind = TSociParam::pkFloat;
        param.Float = iValue;
    }
    void SetString(int iIndex, const std::string& iValue) override { SetText(iIndex, iValue); }
    void SetTime(int iIndex, TDateTime iValue) override { SetText(iIndex, FormatSQLTime(iValue)); }
    void SetTimestamp(int iIndex, TDateTime iValue) override { SetText(iIndex, FormatSQLTimestamp(iValue)); }
    void SetValue(int iIndex, const TVariant& iValue) override { BindVariant(*this, iIndex, iValue); }

    TRef<ISQLResultSet> ExecuteQuery() override { return RunSoci(*fHandle, fSQL, fParams, true).Rows; }
    int ExecuteUpdate() override { return RunSoci(*fHandle, fSQL, fParams, false).Affected; }
    void Execute() override { RunSoci(*fHandle, fSQL, fParams, false); }

private:
    void SetText(int iIndex, const std::string& iValue) {
        TSociParam& param = Param(iIndex);
        param = TSociParam();
        param.Kind = TSociParam::pkString;
        param.Text = iValue;
    }
    // Maps the caller's index, which counts from 1, to its parameter. The check uses fCount and
    // not the size of fParams, so the lifted literals cannot be reached or overwritten from
    // outside.
    TSociParam& Param(int iIndex) {
        if (iIndex < 1 || iIndex > fCount) throw ESQLError("Parameter index out of range: " + std::to_string(iIndex));
        return fParams[fSlots[static_cast<size_t>(iIndex - 1)]];
    }

    THandleRef fHandle;
    std::string fSQL;
    int fCount = 0;
    std::vector<TSociParam> fParams;
    // The position in fParams of each placeholder.
    std::vector<size_t> fSlots;
};

class TSociPlainStatement final : public TInterfacedObject, public ISQLStatement {
public:
    explicit TSociPlainStatement(THandleRef iHandle) : fHandle(std::move(iHandle)) {}
    void Execute(const std::string& iSQL) override { Run(iSQL, false); }
    int ExecuteUpdate(const std::string& iSQL) override { return Run(iSQL, false).Affected; }
    TRef<ISQLResultSet> ExecuteQuery(const std::string& iSQL) override { return Run(iSQL, true).Rows; }

private:
    TSociRun Run(const std::string& iSQL, bool iQuery) {
        // A "?" in a plain statement is text, not a placeholder.
        TSociStatementText text = SociStatementText(iSQL, fHandle->Backend == "mysql", false);
        std::vector<TSociParam> params(text.Slots.size());
        for (size_t i = 0; i < params.size(); ++i) {
            params[i].Kind = TSociParam::pkString;
            // With placeholders switched off each slot comes from a lifted literal, so the
            // optional has a value.
            params[i].Text = std::move(*text.Slots[i]);
        }
        return RunSoci(*fHandle, text.SQL, params, iQuery);
    }

    THandleRef fHandle;
};

class TSociConnection final : public TTransactionalSQLConnection<TSociHandle> {
public:
    TSociConnection(std::string iURL, TSociTarget iTarget, std::string iUser, std::string iPassword)
        : fURL(std::move(iURL)), fTarget(std::move(iTarget)), fUser(std::move(iUser)),
          fPassword(std::move(iPassword)) {}

    // Does nothing when already connected. The new handle stays local until the connect is
    // through, so a failure leaves fHandle empty and a later call can try again.
    void Open() override {
        if (fHandle) return;
        auto handle = std::make_shared<TSociHandle>(fTarget.Backend);
        {
            // The braces end the wait together with the connect; the statements below are not part
            // of it.
            TTimedOutsideWait wait(TickCount() + fTarget.ConnectLimitMs);
            try {
                handle->Session.open(fTarget.Backend, SociConnectString(fTarget, fUser, fPassword));
            } catch (const soci::soci_error& e) {
                Rethrow(e);
            }
        }
        if (fTarget.Backend == "mysql") {
            // MariaDB joins through a hash table from this level on: a LIKE
            // search over a song list joined to its artists takes a third
            // of the time. A MySQL server has no such setting.
            try {
                // GREATEST leaves a higher level of the server in place. The error of a server
                // that does not know the variable is dropped, so the connect still succeeds.
                handle->Session << "SET SESSION join_cache_level=GREATEST(@@join_cache_level, 4)";
            } catch (const soci::soci_error&) {
            }
        }
        fHandle = std::move(handle);
        // Uses fHandle, so it must follow the assignment above.
        StartOwnTransaction();
    }
    TRef<ISQLStatement> CreateStatement() override {
        Open();
        return MakeRef<TSociPlainStatement>(fHandle);
    }
    TRef<ISQLPreparedStatement> PrepareStatement(const std::string& iSQL) override {
        Open();
        return MakeRef<TSociPreparedStatement>(fHandle, iSQL);
    }
    // Returns 0 for a live connection and 1 otherwise. Without a handle it reports 1 and does not
    // connect.
    int PingServer() override {
        if (!fHandle) return 1;
        return fHandle->Session.is_connected() ? 0 : 1;
    }
    std::string GetURL() override { return fURL; }

private:
    void EndTransaction(const char* iSQL) override {
        if (!fHandle->InTransaction) return;
        // Cleared before the call, so that a commit or rollback that fails does not leave the flag
        // set; a later StartOwnTransaction can then begin again.
        fHandle->InTransaction = false;
        ServerCall(*fHandle, [&] {
            // Exactly "COMMIT" commits; a different text rolls back.
            if (std::string_view(iSQL) == "COMMIT")
                fHandle->Session.commit();
            else
                fHandle->Session.rollback();
        });
    }
    void StartOwnTransaction() override {
        if (fAutoCommit || fIsolation == tiNone || fHandle->InTransaction) return;
        // Indexed by fIsolation, so the order must follow the isolation values; with tiNone the
        // method has already returned.
        static constexpr const char* kLevels[] = {"", "READ UNCOMMITTED", "READ COMMITTED", "REPEATABLE READ",
                                                  "SERIALIZABLE"};
        ServerCall(*fHandle, [&] {
            // In MySQL the session's level applies to the transactions that start after it is set,
            // so it has to go before begin. For Firebird no level is sent.
            if (fHandle->Backend == "mysql")
                fHandle->Session << (std::string("SET SESSION TRANSACTION ISOLATION LEVEL ") + kLevels[fIsolation]);
            fHandle->Session.begin();
        });
        // Reached when both calls have succeeded; after an error the flag stays false, and
        // EndTransaction has nothing to end.
        fHandle->InTransaction = true;
    }

    const std::string fURL;
    const TSociTarget fTarget;
    const std::string fUser;
    const std::string fPassword;
};

// A value of a SOCI connect string, quoted.
std::string Quoted(const std::string& iValue) {
    std::string result = "'";
    for (const char c : iValue) {
        // A quote or backslash in the value gets a backslash before it, so it cannot end the value
        // early: it's becomes 'it\'s'.
        if (c == '\'' || c == '\\') result += '\\';
        result += c;
    }
    return result + "'";
}

} // namespace

// Builds "key='value'" pairs separated by blanks. Empty values are left out, so the client
// library's defaults apply to them.
std::string SociConnectString(const TSociTarget& iTarget, const std::string& iUser, const std::string& iPassword) {
    std::string result;
    const auto add = [&](const char* iKey, const std::string& iValue) {
        if (iValue.empty()) return;
        if (!result.empty()) result += ' ';
        result += std::string(iKey) + "=" + Quoted(iValue);
    };
    if (iTarget.Backend == "firebird") {
        // Firebird takes server and database in one value: host "db", port "3050" and database
        // "/data/x.fdb" give "db/3050:/data/x.fdb". Without host and port it is the database
        // alone, with no colon.
        std::string service = iTarget.Host;
        if (!iTarget.Port.empty()) service += "/" + iTarget.Port;
        if (!service.empty()) service += ":";
        add("service", service + iTarget.Database);
        add("user", iUser);
        add("password", iPassword);
        add("charset", "UTF8");
        return result;
    }
    add("host", iTarget.Host);
    add("port", iTarget.Port);
    add("dbname", iTarget.Database);
    add("user", iUser);
    add("password", iPassword);
    add("unix_socket", iTarget.Socket);
    // MySQL's full UTF-8; its older "utf8" stops at three bytes per character.
    add("charset", "utf8mb4");
    // Rounds up to whole seconds with at least 1: 1500 ms gives 2, and 0 gives 1. Rounding down
    // would turn short limits into 0.
    const auto seconds = [](uint64_t iMs) { return std::to_string(std::max<uint64_t>(1, (iMs + 999) / 1000)); };
    add("connect_timeout", seconds(iTarget.ConnectLimitMs));
    // The client library tries a read up to three times before it gives up.
    add("read_timeout", seconds(iTarget.CallLimitMs / 3));
    // A third of the call limit as for reading: 30000 ms gives 10 seconds.
    add("write_timeout", seconds(iTarget.CallLimitMs / 3));
    return result;
}

std::vector<std::string> SociProtocols() {
    // Filled once, at the first call, and kept for the life of the program. A back end that could
    // not be loaded then stays out of the list until a restart.
    static const std::vector<std::string> protocols = [] {
        std::vector<std::string> result;
        for (const char* backend : {"mysql", "firebird"}) {
            try {
                // Registers a back end only if SOCI does not have it loaded yet.
                const std::vector<std::string> loaded = soci::dynamic_backends::list_all();
                if (std::find(loaded.begin(), loaded.end(), backend) == loaded.end())
                    soci::dynamic_backends::register_backend(backend);
            } catch (const soci::soci_error&) {
                // A back end that cannot be loaded, for instance because its client library is not
                // installed, is skipped and its protocols are not offered.
                continue;
            }
            if (std::string_view(backend) == "mysql") {
                // One back end serves both protocol names.
                result.emplace_back("mysql");
                result.emplace_back("mariadb");
            } else {
                result.emplace_back(backend);
            }
        }
        return result;
    }();
    return protocols;
}

// Opens at once, so a failed connect is raised to the caller here and not at the first statement.
TRef<ISQLConnection> ConnectSoci(const std::string& iURL, const TSociTarget& iTarget, const std::string& iUser,
                                 const std::string& iPassword) {
    TRef<ISQLConnection> connection = MakeRef<TSociConnection>(iURL, iTarget, iUser, iPassword);
    connection->Open();
    return connection;
}

} // namespace korvandi
