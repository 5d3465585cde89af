/*
 * Runs one configured SQL statement when a playlist item starts and another when it stops. Both
 * entry points end in ExecuteStatement, which has PrepareLogStatement split the configured text
 * into SQL with "?" and a list of values, then binds the values by position and runs the result on
 * a fresh connection. The settings come in from the configuration through the setters and are
 * written back under the same keys.
 */
#include "database/sql_play_log.h"

#include <regex>

#include <fmt/printf.h>

#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/instance/placeholders.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "database/sql_connection.h"

namespace korvandi {

const TClassInfo TDatabaseLogInterface::ClassInfo =
    TClassInfo::Of<TDatabaseLogInterface>("TDatabaseLogInterface")
        .ClassID("Database")
        .Description("SQL Database")
        .TypeDescription("Logging interface");

TLogStatement PrepareLogStatement(const std::string& iStatement,
                                  const std::function<std::string(char, const std::string&)>& iExpand) {
    // Group 2 is the letter and group 4 the text inside the braces; the lazy match ends at the
    // first "}". With "VALUES (%a, %b{x})" the rounds give ('a', "") and ('b', "x") and leave
    // "VALUES (?, ?)".
    static const std::regex kPlaceholder(R"((%(\S)(\{(.*?)\})?))");
    TLogStatement result{iStatement, {}};
    std::smatch match;
    // Each round looks from the start again: the "?" put in is no placeholder.
    while (std::regex_search(result.SQL, match, kPlaceholder)) {
        // Letter and parameter are copied out before the replace, since match points into
        // result.SQL and is invalid once that string changes.
        const std::string letter = match[2].str();
        const std::string parameter = match[4].matched ? match[4].str() : std::string();
        result.SQL.replace(static_cast<size_t>(match.position(0)), static_cast<size_t>(match.length(0)), "?");
        result.Values.push_back(iExpand(letter[0], parameter));
    }
    return result;
}

void TDatabaseLogInterface::DoStartLog(const TRef<IPlaylistItem>& iItem, TRegion,
                                       const std::string& iUniqueID) {
    // An empty statement turns start entries off. A start entry has no duration yet, so 0 is
    // passed.
    if (!fStartStatement.empty()) ExecuteStatement(fStartStatement, iItem, 0, iUniqueID);
}

void TDatabaseLogInterface::DoStopLog(const TRef<IPlaylistItem>& iItem, TRegion, const std::string& iUniqueID,
                                      TTimeValue iDuration) {
    if (!fStopStatement.empty()) ExecuteStatement(fStopStatement, iItem, iDuration, iUniqueID);
}

void TDatabaseLogInterface::ExecuteStatement(const std::string& iStatement, const TRef<IPlaylistItem>& iItem,
                                             TTimeValue iDuration, const std::string& iUniqueID) {
    const TRef<IInstanceData> instance = GetInstance();
    // The values are expanded before the connection is opened, so an expansion that throws leaves
    // no connection behind.
    const TLogStatement statement =
        PrepareLogStatement(iStatement, [&](char iLetter, const std::string& iParameter) {
            return ExpandVariable(iItem.Get(), *instance, iLetter, iUniqueID, instance->FakeNow(), iDuration,
                                  iParameter);
        });
    if (instance->GetOptions().Contains(goDebugMode))
        SystemLog(lcInfo, fmt::sprintf("Database log: url=%s, user=%s", fURL, fUser));
    TRef<ISQLConnection> connection = SQLConnect("zdbc:" + fURL, fUser, fPassword);
    try {
        TRef<ISQLPreparedStatement> prepared = connection->PrepareStatement(statement.SQL);
        // SQL parameters count from 1, Values from 0.
        for (size_t i = 0; i < statement.Values.size(); ++i)
            prepared->SetString(static_cast<int>(i) + 1, statement.Values[i]);
        prepared->ExecuteUpdate();
        // With auto-commit off the update stays in an open transaction until this commit.
        if (!connection->GetAutoCommit()) connection->Commit();
        // The statement goes before the connection closes, because dropping it can still talk to
        // the server, as the PostgreSQL one does with DEALLOCATE.
        prepared.Reset();
    } catch (...) {
        // Unwinding has already released prepared by now, so the order is the same as on the
        // normal path.
        connection->Close();
        throw;
    }
    connection->Close();
}

void TDatabaseLogInterface::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseLogInterface::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    // A missing key reads as empty, which for the two statements means that no such entry is
    // written.
    SetURL(config.ReadString(iCategory, iSection, "URL", ""));
    SetUser(config.ReadString(iCategory, iSection, "User", ""));
    SetPassword(config.ReadPassword(iCategory, iSection, "Password", ""));
    SetStartStatement(config.ReadString(iCategory, iSection, "StartStatement", ""));
    SetStopStatement(config.ReadString(iCategory, iSection, "StopStatement", ""));
}

void TDatabaseLogInterface::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseLogInterface::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    config.WriteString(iCategory, iSection, "URL", fURL);
    config.WriteString(iCategory, iSection, "User", fUser);
    config.WritePassword(iCategory, iSection, "Password", fPassword);
    config.WriteString(iCategory, iSection, "StartStatement", fStartStatement);
    config.WriteString(iCategory, iSection, "StopStatement", fStopStatement);
}

std::string TDatabaseLogInterface::DoGetCaption() {
    return Translate("SQL Database");
}

} // namespace korvandi
