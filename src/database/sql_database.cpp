/*
 * Gives the SQL databases their common ground: handing out the live connection, pinging it,
 * running raw text and turning query rows into browse-tree nodes. fConnection is the state they
 * share, and DoDisconnect drops it. For the tree, AddTreeNodesFromSQL prepares the text and passes
 * the statement to AddTreeNodesFromStatement, which binds, runs and adds one node per row.
 * ColumnTexts reads the cells there and FormatTexts sets them into the caption and the data.
 */
#include "database/sql_database.h"

#include <fmt/printf.h>

#include "core/object/base_list.h"

namespace korvandi {

namespace {

// "%s" of the format filled with the texts in turn.
std::string FormatTexts(const std::string& iFormat, const std::vector<std::string>& iTexts) {
    std::string result;
    size_t next = 0;
    for (size_t i = 0; i < iFormat.size(); ++i) {
        if (iFormat[i] == '%' && i + 1 < iFormat.size()) {
            const char c = iFormat[++i];
            if (c == 's') {
                // A "%s" beyond the last text becomes nothing: "%s (%s)" with the single text "a"
                // gives "a ()". Surplus texts are dropped.
                if (next < iTexts.size()) result += iTexts[next++];
                continue;
            }
            if (c == '%') {
                result += '%';
                continue;
            }
            // Another letter keeps its percent sign, so "%d" stays "%d"; a "%" ending the format
            // is copied below as well.
            result += '%';
        }
        result += iFormat[i];
    }
    return result;
}

// Columns come 0-based, while the result set counts from 1. The cut is per column and in bytes, so
// a caption built from several columns can exceed kMaxNodeText.
std::vector<std::string> ColumnTexts(ISQLResultSet& iRows, std::span<const int> iColumns) {
    std::vector<std::string> texts;
    for (const int column : iColumns) {
        std::string text = iRows.GetString(column + 1);
        if (text.size() > TBaseZeosDatabase::kMaxNodeText) text.resize(TBaseZeosDatabase::kMaxNodeText);
        texts.push_back(std::move(text));
    }
    return texts;
}

} // namespace

// The bracket ends on return, so a caller that goes on using the connection needs one of its own.
TRef<ISQLConnection> TBaseZeosDatabase::GetConnection() {
    TUpdateBracket bracket(*this);
    CheckConnected();
    return fConnection;
}

bool TBaseZeosDatabase::CheckConnection() {
    if (!fPingEnabled) return true;
    return fConnection && fConnection->PingServer() == 0;
}

void TBaseZeosDatabase::DoDisconnect() {
    fConnection.Reset();
}

// Neither brackets nor checks here: fConnection must already be set.
void TBaseZeosDatabase::DoExecuteSQL(const std::string& iSQL) {
    fConnection->CreateStatement()->Execute(iSQL);
}

void TBaseZeosDatabase::AddTreeNodesFromStatement(
    const TRef<IDatabaseTree>& iTree, uint32_t iParent, const TRef<ISQLPreparedStatement>& iStatement,
    std::span<const TVariant> iParams, TDatabaseTreeNodeType iNodeType, const std::string& iCaptionFormat,
    std::span<const int> iCaptionColumns, const std::string& iDataFormat, std::span<const int> iDataColumns,
    int iDurationColumn, bool iExpectChildren) {
    TUpdateBracket bracket(*this);
    for (size_t i = 0; i < iParams.size(); ++i)
        iStatement->SetValue(static_cast<int>(i) + 1, iParams[i]);
    TRef<ISQLResultSet> rows = iStatement->ExecuteQuery();
    const TRef<IDatabase> self(static_cast<IDatabase*>(this));
    while (rows->Next()) {
        const std::string caption = FormatTexts(iCaptionFormat, ColumnTexts(*rows, iCaptionColumns));
        const std::string data =
            iDataColumns.empty() ? std::string() : FormatTexts(iDataFormat, ColumnTexts(*rows, iDataColumns));
        // Unlike the caption and data columns this position is 1-based; a NULL reads as 0 seconds.
        const double duration =
            iDurationColumn >= 1 ? static_cast<double>(rows->GetLong(iDurationColumn)) : 0.0;
        iTree->AddNode(iParent, self, iNodeType, caption, iExpectChildren, duration, data);
    }
}

void TBaseZeosDatabase::AddTreeNodesFromSQL(const TRef<IDatabaseTree>& iTree, uint32_t iParent,
                                            const std::string& iSQL, std::span<const TVariant> iParams,
                                            TDatabaseTreeNodeType iNodeType,
                                            const std::string& iCaptionFormat,
                                            std::span<const int> iCaptionColumns,
                                            const std::string& iDataFormat, std::span<const int> iDataColumns,
                                            int iDurationColumn, bool iExpectChildren) {
    TUpdateBracket bracket(*this);
    CheckConnected();
    AddTreeNodesFromStatement(iTree, iParent, fConnection->PrepareStatement(iSQL), iParams, iNodeType,
                              iCaptionFormat, iCaptionColumns, iDataFormat, iDataColumns, iDurationColumn,
                              iExpectChildren);
}

} // namespace korvandi
