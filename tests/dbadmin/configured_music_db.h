#pragma once

// The local music database connection as the program makes it: read from
// its configuration section, so that its statements run in transactions.

#include "database/music_db_fixture.h"

namespace korvandi::test {

class ConfiguredMusicDBFixture : public MusicDBFixture {
protected:
    // A connected database on a fresh file in fDatabase, its configuration
    // written and read back first.
    void ConnectConfigured() {
        fDatabase = NewDatabase(CreateDatabaseFile());
        fDatabase->SaveConfig("database", "Database0");
        fDatabase->LoadConfig("database", "Database0");
        fDatabase->SetActiveSync();
    }
};

} // namespace korvandi::test
