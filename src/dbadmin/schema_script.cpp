#include "dbadmin/schema_script.h"

#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/translate.h"
#include "database/database_resources.h"
#include "database/sql_connection.h"

namespace korvandi {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string Trimmed(std::string_view iText) {
    size_t begin = 0;
    size_t end = iText.size();
    while (begin < end && IsSpace(iText[begin])) ++begin;
    while (end > begin && IsSpace(iText[end - 1])) --end;
    return std::string(iText.substr(begin, end - begin));
}

} // namespace

std::vector<std::string> SplitSQLScript(std::string_view iText) {
    // The lines without their comments, joined with blanks: a comment left in
    // would swallow the statements joined after it.
    std::string text;
    text.reserve(iText.size());
    size_t start = 0;
    while (start < iText.size()) {
        size_t end = iText.find('\n', start);
        if (end == std::string_view::npos) end = iText.size();
        std::string line;
        for (char c : iText.substr(start, end - start))
            if (c != '\r') line += c;
        text += line.substr(0, line.find("--"));
        text += ' ';
        start = end + 1;
    }
    std::vector<std::string> statements;
    start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string statement = Trimmed(std::string_view(text).substr(start, end - start));
        if (!statement.empty()) statements.push_back(std::move(statement));
        start = end + 1;
    }
    return statements;
}

void ExecuteScript(ISQLConnection& iConnection, const std::string& iResourceName) {
    const std::optional<std::string_view> resource = FindDatabaseResource(iResourceName);
    if (!resource) throw EMessage(fmt::sprintf(_(kResourceNotFound), iResourceName));
    TRef<ISQLStatement> statement = iConnection.CreateStatement();
    for (const std::string& sql : SplitSQLScript(*resource)) {
        try {
            statement->Execute(sql);
        } catch (const std::exception& e) {
            throw EMessage(fmt::sprintf(_(kSQLError), e.what(), sql));
        }
    }
}

} // namespace korvandi
