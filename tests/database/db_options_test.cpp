// The music database's two option sets: the connection's options in the
// program's configuration and the generator's options in the database.

#include <gtest/gtest.h>

#include "database/db_options.h"
#include "music_db_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

using DBOptionsTest = MusicDBFixture;

TEST_F(DBOptionsTest, KeysAndTextsAreTheValueNamesAndTheirDisplayTexts) {
    EXPECT_EQ(DBOptionKey(dboDatabaseButtonInPlayoutWindow), "DatabaseButtonInPlayoutWindow");
    EXPECT_EQ(DBOptionDisplayName(dboUseExternalIDs), "Use external IDs for import and export");
    // A value outside the enumeration gets a placeholder text instead of an error, here and for
    // the scheduler options below.
    EXPECT_EQ(DBOptionDisplayName(static_cast<TDBOption>(7)), "???");
    EXPECT_EQ(DBSchedulerOptionKey(dbsoNoErrorsIfOptional), "NoErrorsIfOptional");
    EXPECT_EQ(DBSchedulerOptionDisplayName(dbsoErrorWhenMissing),
              "Abort scheduling when no matching item can be found for a slot");
    EXPECT_EQ(DBSchedulerOptionDisplayName(static_cast<TDBSchedulerOption>(2)), "???");
}

TEST_F(DBOptionsTest, ConnectionOptionsAreWrittenOnOrOffAndReadWithTheDefaultForMissingKeys) {
    IConfiguration& config = *fInstance->GetConfig();
    // Both keys are written, "off" for the option that is not in the set. The read below therefore
    // ignores its default, while the section Database1 has no keys and gets the default back.
    WriteDBOptions(config, "database", "Database0", TDBOptions{dboUseExternalIDs});
    EXPECT_EQ(config.ReadString("database", "Database0", "DatabaseButtonInPlayoutWindow", ""), "off");
    EXPECT_EQ(config.ReadString("database", "Database0", "UseExternalIDs", ""), "on");
    EXPECT_EQ(ReadDBOptions(config, "database", "Database0", TDBOptions{dboDatabaseButtonInPlayoutWindow}),
              TDBOptions{dboUseExternalIDs});
    EXPECT_EQ(ReadDBOptions(config, "database", "Database1", TDBOptions{dboDatabaseButtonInPlayoutWindow}),
              TDBOptions{dboDatabaseButtonInPlayoutWindow});

    // The connection keeps its options in its section through the same keys.
    TRef<TKorvandiDBLite> db = NewDatabase(CreateDatabaseFile());
    db->LoadConfig("database", "Database0");
    EXPECT_EQ(db->GetOptions(), TDBOptions{dboUseExternalIDs});
    // The new set replaces the loaded one, so UseExternalIDs is written as "off" to the new
    // section.
    db->SetOptions(TDBOptions{dboDatabaseButtonInPlayoutWindow});
    db->SaveConfig("database", "Database2");
    EXPECT_EQ(config.ReadString("database", "Database2", "DatabaseButtonInPlayoutWindow", ""), "on");
    EXPECT_EQ(config.ReadString("database", "Database2", "UseExternalIDs", ""), "off");
}

TEST_F(DBOptionsTest, SchedulerOptionsCountOnlyAnExactOnAndTakeTheDefaultWithoutARow) {
    TKorvandiDBLite& db = Connected();
    const TDBSchedulerOptions both{dbsoErrorWhenMissing, dbsoNoErrorsIfOptional};
    // No rows exist yet, so two different defaults must each come back unchanged; a fixed built-in
    // value would fail one of the two.
    EXPECT_EQ(LoadDBSchedulerOptions(db, both), both);
    EXPECT_EQ(LoadDBSchedulerOptions(db, TDBSchedulerOptions{}), TDBSchedulerOptions{});
    // "ON" counts as off, not as missing: the default holds both options, and yet ErrorWhenMissing
    // is gone from the result below.
    db.SetConfigValue("ErrorWhenMissing", "ON");
    db.SetConfigValue("NoErrorsIfOptional", "on");
    EXPECT_EQ(LoadDBSchedulerOptions(db, both), TDBSchedulerOptions{dbsoNoErrorsIfOptional});
}

} // namespace
