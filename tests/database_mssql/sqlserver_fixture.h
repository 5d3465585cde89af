#pragma once

// A real SQL Server for the SQL Server back end's suite: the connection comes
// from KORVANDI_MSSQL_CONNECTION, an ODBC connection string such as
// "Driver=FreeTDS;Server=host,1433;Database=scratch;TDS_Version=7.4;UID=user;PWD=secret".
// Its login needs the right to create databases: each test works in a new
// database of its own beside the named one, dropped when the test ends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include <fmt/format.h>

#include "core/base/text.h"
#include "database/korvandi_db_pro.h"
#include "database/music_db_fixture.h"
#include "dbadmin/schema_setup.h"

namespace korvandi::test {

inline constexpr const char* kSQLServerVariable = "KORVANDI_MSSQL_CONNECTION";
inline constexpr const char* kNoSQLServer =
    "KORVANDI_MSSQL_CONNECTION is not set: the SQL Server tests need a server, named as "
    "\"Driver=FreeTDS;Server=...;Database=...;TDS_Version=7.4;UID=...;PWD=...\" (see scripts/sqlserver-tests.sh).";

struct TSQLServer {
    // The whole string, for the connection that makes and drops the test databases.
    std::string ConnectionString;
    std::string Host;
    std::string Database;
    std::string User;
    std::string Password;
};

// The server of the environment; nothing when the variable is not set or names no server.
inline std::optional<TSQLServer> SQLServerFromEnvironment() {
    const char* value = std::getenv(kSQLServerVariable);
    if (!value || !*value) return std::nullopt;
    TSQLServer server;
    server.ConnectionString = value;
    const std::string text = value;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        start = end + 1;
        const size_t equals = pair.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = LowerCase(TrimControl(pair.substr(0, equals)));
        std::string attribute(TrimControl(std::string_view(pair).substr(equals + 1)));
        if (attribute.size() >= 2 && attribute.front() == '{' && attribute.back() == '}')
            attribute = attribute.substr(1, attribute.size() - 2);
        if (key == "server")
            server.Host = attribute;
        else if (key == "database")
            server.Database = attribute;
        else if (key == "uid" || key == "user id")
            server.User = attribute;
        else if (key == "pwd" || key == "password")
            server.Password = attribute;
    }
    if (server.Host.empty() || server.Database.empty()) return std::nullopt;
    return server;
}

class SQLServerFixture : public MusicDBFixture {
protected:
    void SetUp() override {
        const std::optional<TSQLServer> server = SQLServerFromEnvironment();
        if (!server) GTEST_SKIP() << kNoSQLServer;
        fServer = *server;
        fAdmin = ConnectMSSQLSetup("zdbc:odbc:///" + fServer.ConnectionString, fServer.User, fServer.Password);
        std::random_device seed;
        fScratch = fmt::format("{}_korvandi_{:08x}", fServer.Database, std::uniform_int_distribution<uint32_t>()(seed));
        fAdmin->CreateStatement()->Execute("CREATE DATABASE [" + fScratch + "]");
    }
    void TearDown() override {
        if (fDB) {
            fDB->SetActive(false);
            RunUntilIdle();
            fDB.Reset();
        }
        if (fAdmin && !fScratch.empty()) {
            try {
                fAdmin->CreateStatement()->Execute("ALTER DATABASE [" + fScratch +
                                                   "] SET SINGLE_USER WITH ROLLBACK IMMEDIATE");
                fAdmin->CreateStatement()->Execute("DROP DATABASE [" + fScratch + "]");
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the test database " << fScratch << " stays: " << e.what();
            }
        }
    }

    // A setup connection to the test's database, each statement committed as it runs.
    TRef<ISQLConnection> SetupConnection() {
        return ConnectMSSQLSetup(MSSQLSetupURL(fServer.Host, fScratch), fServer.User, fServer.Password);
    }
    // The first column of the first row as text, "<none>" without a row.
    static std::string Value(const TRef<ISQLConnection>& iConnection, const std::string& iSQL) {
        TRef<ISQLResultSet> rows = iConnection->CreateStatement()->ExecuteQuery(iSQL);
        return rows->Next() ? rows->GetString(1) : "<none>";
    }
    // The schema made as the setup dialog makes it, with one storage; the database id.
    std::string CreateSchema() {
        TRef<ISQLConnection> connection = SetupConnection();
        const std::string id = SetupSchema(*connection, kProMSSQLSuffix);
        connection->CreateStatement()->Execute(
            "INSERT INTO storages (name, defaultLocation) VALUES ('Music', '/audio/music/')");
        return id;
    }
    // The back end, not yet connected, on the test's database.
    TRef<TKorvandiDBProMSSQL> NewSQLServerDatabase(const std::string& iID) {
        TRef<TKorvandiDBProMSSQL> database = CreateObject<TKorvandiDBProMSSQL>(fInstance);
        database->SetHost(fServer.Host);
        database->SetDatabase(fScratch);
        database->SetUser(fServer.User);
        database->SetPassword(fServer.Password);
        database->SetDatabaseID(iID);
        database->AddObserver(fMessageQueue);
        return database;
    }

    TSQLServer fServer;
    TRef<ISQLConnection> fAdmin;
    std::string fScratch;
};

} // namespace korvandi::test
