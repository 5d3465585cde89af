#pragma once

// The program's instance on the virtual clock and the Qt main-thread loop,
// with a music database on a real SQLite file (or on the run's PostgreSQL
// cluster) in its database list, for the database program's windows.

#include <gtest/gtest.h>

#include <string>

#include "core/instance/database_list.h"
#include "core/instance/korvandi_instance.h"
#include "database/music_db_fixture.h"
#include "gui/qt_main_thread.h"
#include "platform/clock.h"
#include "support/gui_idle.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/widget_check.h"

namespace korvandi::test {

class DBWindowFixture : public testing::Test {
protected:
    DBWindowFixture() {
        std::filesystem::create_directory(fData.Path() + kConfigFolderName);
        fInstance = TKorvandiInstance::Create(fData.Path());
        fInstance->Initialize();
    }
    ~DBWindowFixture() override {
        RunGuiUntilIdle();
        for (const TRef<IDatabase>& database : fOwnDatabases)
            database->SetActive(false);
        fOwnDatabases.clear();
        fInstance->Finalize();
        RunGuiUntilIdle();
        TInstanceData::Release(std::move(fInstance));
    }

    // A connected local database on a new file of the current schema, in
    // the instance's database list.
    TRef<TKorvandiDBLite> LocalDatabase() {
        const std::string file = fData.File("music.db");
        RunSQLite(file, std::string(*FindDatabaseResource(kSchemaLiteResource)));
        RunSQLite(file, "INSERT INTO config (name, value) VALUES ('schemaversion', '18')");
        RunSQLite(file,
                  std::string("INSERT INTO config (name, value) VALUES ('dbid', '") + kTestDatabaseID + "')");
        // Configured as the program configures it.
        IConfiguration& config = *fInstance->GetConfig();
        config.WriteString("database", "Database0", kFilenameKey, file);
        config.WriteString("database", "Database0", kDatabaseIDKey, kTestDatabaseID);
        TRef<TKorvandiDBLite> database = CreateObject<TKorvandiDBLite>(fInstance);
        database->LoadConfig("database", "Database0");
        fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(database.Get())));
        database->SetActiveSync();
        fOwnDatabases.push_back(TRef<IDatabase>(static_cast<IDatabase*>(database.Get())));
        return database;
    }

    // A connected PostgreSQL connection to a new music database as iUser
    // (on the run's cluster unless the test brings its own); the database's
    // name in oName.
    TRef<TKorvandiDBProPG> PostgresDatabase(std::string& ioName, const std::string& iUser = "postgres",
                                            TPostgresCluster& cluster = TPostgresCluster::Shared()) {
        if (!cluster.Running()) throw std::runtime_error("the PostgreSQL cluster did not start");
        if (ioName.empty()) ioName = CreatePostgresMusicDatabase(cluster);
        TRef<TKorvandiDBProPG> database = CreateObject<TKorvandiDBProPG>(fInstance);
        database->SetHost(cluster.Host());
        database->SetDatabase(ioName);
        database->SetUser(iUser);
        database->SetDatabaseID(kTestDatabaseID);
        database->SetActiveSync();
        fOwnDatabases.push_back(TRef<IDatabase>(static_cast<IDatabase*>(database.Get())));
        return database;
    }

    TVirtualClock fClock{1000, 46368.375}; // 2026-12-12 09:00
    TScopedClock fScopedClock{fClock};
    std::unique_ptr<TQtMainThreadLoopGuard> fLoop = InstallQtMainThreadLoop();
    TTempFolder fData;
    TRef<TKorvandiInstance> fInstance;
    std::vector<TRef<IDatabase>> fOwnDatabases;
};

} // namespace korvandi::test
