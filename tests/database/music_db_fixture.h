#pragma once

// A real instance on the virtual clock with music database files made from
// the compiled-in SQLite schema in a temporary folder, or databases made from
// the PostgreSQL schema on the run's throwaway cluster, the system log's
// lines and a connection's messages recorded.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "core/base/errors.h"
#include "core/config/configuration.h"
#include "core/instance/database_list.h"
#include "core/instance/korvandi_instance.h"
#include "core/instance/logger.h"
#include "core/object/message_dispatcher.h"
#include "database/database_resources.h"
#include "database/korvandi_db_lite.h"
#include "database/korvandi_db_pro.h"
#include "support/idle.h"
#include "support/postgres_cluster.h"
#include "support/temp_folder.h"
#include "support/test_recorder.h"

namespace korvandi::test {

inline constexpr const char* kTestDatabaseID = "00112233445566778899AABBCCDDEEFF";

// Runs SQL on a database file with sqlite3 itself, outside the layer under test.
inline void RunSQLite(const std::string& iFile, const std::string& iSQL) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(iFile.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int result = sqlite3_exec(db, iSQL.c_str(), nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << text;
}

// The first column of the first row as text ("<none>" without a row, "<null>" for NULL).
inline std::string QuerySQLite(const std::string& iFile, const std::string& iSQL) {
    sqlite3* db = nullptr;
    sqlite3_open(iFile.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    std::string result = "<error>";
    if (sqlite3_prepare_v2(db, iSQL.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        if (sqlite3_step(statement) != SQLITE_ROW)
            result = "<none>";
        else if (sqlite3_column_type(statement, 0) == SQLITE_NULL)
            result = "<null>";
        else
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

// A new database of the current schema on the cluster, with its id; its name.
inline std::string CreatePostgresMusicDatabase(const TPostgresCluster& iCluster) {
    static int counter = 0;
    const std::string name = "music" + std::to_string(++counter);
    iCluster.Connect()->CreateStatement()->Execute("DROP DATABASE IF EXISTS " + name);
    iCluster.Connect()->CreateStatement()->Execute("CREATE DATABASE " + name);
    TRef<ISQLStatement> statement = iCluster.Connect(name)->CreateStatement();
    statement->Execute(std::string(*FindDatabaseResource(kSchemaProResource)));
    statement->Execute("INSERT INTO config (name, value) VALUES ('schemaversion', '18')");
    statement->Execute(std::string("INSERT INTO config (name, value) VALUES ('dbid', '") + kTestDatabaseID + "')");
    return name;
}

class MusicDBFixture : public testing::Test {
protected:
    MusicDBFixture() {
        std::filesystem::create_directory(fData.Path() + kConfigFolderName);
        fInstance = TKorvandiInstance::Create(fData.Path());
        fLogQueue = fInstance->GetMessageDispatcher()->CreateQueue(
            [this](const TRef<IBaseMessage>& iMessage) {
                if (iMessage->GetMessageType() == kMsgLoggerSystemLog)
                    fLog.Add(iMessage->GetData(1).AsString());
            },
            true);
        fInstance->GetLogger()->AddObserver(fLogQueue);
        fMessageQueue = fInstance->GetMessageDispatcher()->CreateQueue(
            [this](const TRef<IBaseMessage>& iMessage) {
                std::string text = iMessage->GetMessageType();
                if (text == kMsgDatabaseChange)
                    text += " " + std::to_string(iMessage->GetData(0).AsInteger());
                fMessages.Add(text);
            },
            true);
    }
    ~MusicDBFixture() override {
        fSQL.Reset();
        fDB.Reset();
        fDatabase.Reset();
        RunUntilIdle();
        fInstance->GetMessageDispatcher()->DeleteQueue(fLogQueue);
        fInstance->GetMessageDispatcher()->DeleteQueue(fMessageQueue);
        fInstance->Finalize();
        TInstanceData::Release(std::move(fInstance));
    }

    // A database file of the current schema with the given config rows ("" leaves one out).
    std::string CreateDatabaseFile(const std::string& iName = "database.db",
                                   const std::string& iVersion = "18",
                                   const std::string& iID = kTestDatabaseID) {
        const std::string file = fData.File(iName);
        RunSQLite(file, std::string(*FindDatabaseResource(kSchemaLiteResource)));
        if (!iVersion.empty())
            RunSQLite(file, "INSERT INTO config (name, value) VALUES ('schemaversion', '" + iVersion + "')");
        if (!iID.empty()) RunSQLite(file, "INSERT INTO config (name, value) VALUES ('dbid', '" + iID + "')");
        return file;
    }

    // A local connection to the file, made in code, its messages recorded.
    TRef<TKorvandiDBLite> NewDatabase(const std::string& iFile, const std::string& iID = kTestDatabaseID) {
        TRef<TKorvandiDBLite> database = CreateObject<TKorvandiDBLite>(fInstance);
        database->SetFilename(iFile);
        database->SetDatabaseID(iID);
        database->AddObserver(fMessageQueue);
        return database;
    }

    // A connected database on a fresh file.
    TKorvandiDBLite& Connected() {
        fDatabase = NewDatabase(CreateDatabaseFile());
        fDatabase->SetActiveSync();
        return *fDatabase;
    }

    // A connected database on a fresh file, made from its configuration as
    // the program makes it, which switches its transactions on.
    TKorvandiDBLite& ConnectedThroughConfig() {
        NewDatabase(CreateDatabaseFile())->SaveConfig("database", "Configured");
        fDatabase = CreateObject<TKorvandiDBLite>(fInstance);
        fDatabase->LoadConfig("database", "Configured");
        fDatabase->AddObserver(fMessageQueue);
        fDatabase->SetActiveSync();
        return *fDatabase;
    }

    // A PostgreSQL connection to the database on the cluster (the run's own
    // when none is given), made in code, its messages recorded.
    TRef<TKorvandiDBProPG> NewPostgresDatabase(const std::string& iDatabase, const std::string& iUser = "postgres",
                                               const TPostgresCluster& iCluster = TPostgresCluster::Shared()) {
        TRef<TKorvandiDBProPG> database = CreateObject<TKorvandiDBProPG>(fInstance);
        database->SetHost(iCluster.Host());
        database->SetDatabase(iDatabase);
        database->SetUser(iUser);
        database->SetDatabaseID(kTestDatabaseID);
        database->AddObserver(fMessageQueue);
        return database;
    }

    // A connected database of a back end ("sqlite" or "postgresql") in fDB on
    // a fresh file or database, with a connection of the test's own to it in
    // fSQL. A file made in code runs without transactions unless iTransactions.
    IKorvandiDB& ConnectedOn(const std::string& iBackend, bool iTransactions = false) {
        if (iBackend == "sqlite") {
            if (iTransactions)
                ConnectedThroughConfig();
            else
                Connected();
            fDB = fDatabase;
            fSQL = SQLConnect("zdbc:sqlite-3:" + fDatabase->GetFilename());
            return *fDB;
        }
        TPostgresCluster& cluster = TPostgresCluster::Shared();
        if (!cluster.Running()) throw std::runtime_error("the PostgreSQL cluster did not start");
        fPostgresDatabase = CreatePostgresMusicDatabase(cluster);
        const std::string& name = fPostgresDatabase;
        TRef<TKorvandiDBProPG> database = NewPostgresDatabase(name);
        database->SetActiveSync();
        fDB = database;
        fSQL = cluster.Connect(name);
        return *fDB;
    }

    // A second connection, not yet connected, to the database ConnectedOn made.
    TRef<TKorvandiDB> SecondConnection() {
        if (fPostgresDatabase.empty()) return NewDatabase(fDatabase->GetFilename());
        return NewPostgresDatabase(fPostgresDatabase);
    }

    // Installed before the instance: its threads wait on it until they end.
    TVirtualClock fClock{1000, 46368.375}; // 2026-12-12 09:00
    TScopedClock fScopedClock{fClock};
    TTempFolder fData;
    TRef<TKorvandiInstance> fInstance;
    TRef<TKorvandiDBLite> fDatabase;
    TRef<TKorvandiDB> fDB;
    TRef<ISQLConnection> fSQL;
    std::string fPostgresDatabase;
    TRecorder<> fLog;
    TRecorder<> fMessages;
    TMessageHandle fLogQueue = 0;
    TMessageHandle fMessageQueue = 0;
};

} // namespace korvandi::test
