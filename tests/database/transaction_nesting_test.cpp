// Transactions of the music database nest on both back ends: an item saved
// inside a caller's transaction (its save opens a level of its own) is
// committed or rolled back with it, and an inner level's failure undoes only
// that level, also where the server aborts a transaction on a failed statement.

#include <gtest/gtest.h>

#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "music_db_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class TransactionNestingTest : public MusicDBFixture, public testing::WithParamInterface<std::string> {
protected:
    TransactionNestingTest() { ConnectedOn(GetParam(), true); }

    void Save(const std::string& iTitle) {
        TRef<IPlaylistItem> item;
        for (const TRef<IFactoryClass>& itemClass : fInstance->GetFactory()->GetClasses(IPlaylistItem::IID))
            if (itemClass->GetClassID() == "Dummy") item = Supports<IPlaylistItem>(itemClass->CreateInstance(fInstance));
        ASSERT_TRUE(item);
        item->SetTitle(iTitle);
        fDB->SavePlaylistItemEx(item, {soAddItem}, 0);
    }
    // What another connection sees: the titles in row order, then the config row "mark".
    std::string Seen() {
        std::string result;
        TRef<ISQLResultSet> rows = fSQL->CreateStatement()->ExecuteQuery("SELECT title FROM items ORDER BY idx");
        while (rows->Next())
            result += rows->GetString(1) + " ";
        rows = fSQL->CreateStatement()->ExecuteQuery("SELECT value FROM config WHERE name='mark'");
        return result + (rows->Next() ? "mark=" + rows->GetString(1) : "-");
    }
    void Mark(const std::string& iValue) { fDB->SetConfigValue("mark", iValue); }
};

TEST_P(TransactionNestingTest, InnerLevelsCommitWithTheOuterOneAndRollBackAlone) {
    TUpdateBracket bracket(*fDB);
    struct TCase {
        const char* Name;
        std::function<void()> Run;
        std::string Seen;
    };
    const TCase cases[] = {
        {"an inner rollback undoes only its level",
         [&] {
             fDB->BeginTransaction();
             Save("A");
             fDB->BeginTransaction();
             Mark("inner");
             Save("B");
             fDB->RollbackTransaction();
             EXPECT_EQ(Seen(), "-") << "nothing is seen before the outer commit";
             fDB->CommitTransaction();
         },
         "A -"},
        {"an outer rollback undoes what inner levels committed",
         [&] {
             fDB->BeginTransaction();
             Save("C");
             fDB->BeginTransaction();
             Mark("outer");
             fDB->CommitTransaction();
             fDB->RollbackTransaction();
         },
         "A -"},
        {"three levels, the middle one rolled back",
         [&] {
             fDB->BeginTransaction();
             fDB->BeginTransaction();
             Save("D");
             fDB->BeginTransaction();
             Mark("deep");
             fDB->CommitTransaction();
             fDB->RollbackTransaction();
             Save("E");
             fDB->CommitTransaction();
         },
         "A E -"},
        {"a save outside any transaction is committed at once", [&] { Save("F"); }, "A E F -"},
    };
    for (const TCase& c : cases) {
        c.Run();
        EXPECT_EQ(Seen(), c.Seen) << c.Name;
    }
}

// PostgreSQL refuses every statement of a transaction after a failed one; the
// inner level's rollback makes the transaction usable again.
TEST_P(TransactionNestingTest, AFailedStatementInAnInnerLevelLeavesTheOuterTransactionUsable) {
    TUpdateBracket bracket(*fDB);
    fDB->BeginTransaction();
    Save("A");
    fDB->BeginTransaction();
    EXPECT_THROW(fDB->GetConnection()->CreateStatement()->Execute("SELECT * FROM no_such_table"), ESQLError);
    fDB->RollbackTransaction();
    Save("B");
    fDB->CommitTransaction();
    EXPECT_EQ(Seen(), "A B -");
}

INSTANTIATE_TEST_SUITE_P(Backends, TransactionNestingTest, testing::Values("sqlite", "postgresql"));

} // namespace
