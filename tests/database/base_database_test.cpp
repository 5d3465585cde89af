// The connection base: its state machine on the virtual clock, the messages
// and log lines of each transition, the synchronous connect and the wrappers.

#include <gtest/gtest.h>

#include "core/base/strings_adapter.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "database/base_database.h"
#include "music_db_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// A connection to a server the test switches on and off.
class TSwitchedDatabase final : public TBaseDatabase {
public:
    static const TClassInfo ClassInfo;
    explicit TSwitchedDatabase(const TCreateArgs& iArgs) : TBaseDatabase(iArgs) {}
    std::string GetUniqueID() override { return "switched"; }
    // The connect thread reads this flag while the test body writes it, hence the atomic. It
    // steers both CheckConnection and DoConnect, so switching it off makes the check fail and the
    // following attempt raise.
    std::atomic<bool> fServerUp{false};
    // Counts the cycles that end connected: the test below finds 1 after the first connect, still
    // 1 after the cycle that loses the connection, and 2 after the reconnect.
    std::atomic<int> fIdleCalls{0};
    // What a reverse lookup raises; nothing when empty.
    std::string fLookupFailure;

protected:
    bool CheckConnection() override { return fServerUp; }
    // The text raised here is what the base puts after the colon of its "Error connecting" line,
    // and what GetErrorMessage returns after a failed SetActiveSync.
    void DoConnect() override {
        if (!fServerUp) throw EMessage("server down");
    }
    void DoDisconnect() override {}
    void DoIdle() override { ++fIdleCalls; }
    // A null result is a lookup that worked and found no match, while a raised EMessage is a
    // failed one. The base tells the two apart when it decides whether to log.
    TRef<IPlaylistItem> DoReverseLookup(const std::string&) override {
        if (!fLookupFailure.empty()) throw EMessage(fLookupFailure);
        return nullptr;
    }
};
// The description, not the class name or the unique id, is the name in the expected log lines as
// long as no custom caption is set.
const TClassInfo TSwitchedDatabase::ClassInfo =
    TClassInfo::Of<TSwitchedDatabase>("TSwitchedDatabase").Description("Switched");

class BaseDatabaseTest : public MusicDBFixture {
protected:
    // A derived destructor's body runs before the base fixture is torn down, so whatever the
    // connection leaves in the queue is handled while the recorders and the instance still exist.
    ~BaseDatabaseTest() override {
        fSwitched.Reset();
        RunUntilIdle();
    }
    // The caller gets a plain reference that relies on fSwitched to keep the object alive; giving
    // fSwitched a new object can end the old one. The queue must be attached before the first
    // transition, or its messages would be missed.
    TSwitchedDatabase& Switched() {
        fSwitched = CreateObject<TSwitchedDatabase>(fInstance);
        fSwitched->AddObserver(fMessageQueue);
        RunUntilIdle();
        return *fSwitched;
    }
    // The messages and log lines since the last call.
    std::vector<std::string> Taken(TRecorder<>& iRecorder, size_t& ioSeen) {
        // One snapshot serves both the range and the new position, so nothing recorded in between
        // is lost. With three items and a position of 1 it returns the last two and moves the
        // position to 3. The recorder must not be emptied between calls, or the start would lie
        // past the end.
        std::vector<std::string> items = iRecorder.Items();
        std::vector<std::string> result(items.begin() + static_cast<long>(ioSeen), items.end());
        ioSeen = items.size();
        return result;
    }
    std::vector<std::string> NewMessages() { return Taken(fMessages, fMessagesSeen); }
    std::vector<std::string> NewLog() { return Taken(fLog, fLogSeen); }

    TRef<TSwitchedDatabase> fSwitched;
    // Messages and log lines have separate positions, so taking one kind leaves the other
    // untouched.
    size_t fMessagesSeen = 0;
    size_t fLogSeen = 0;
};

// The text of a change that carries the state flag alone, as the cycles produce it. Steps that
// also switch the activity expect cdCOStatus joined to it.
const std::string kStateChange = "DATABASE_CHANGE " + std::to_string(cdDBState);

TEST_F(BaseDatabaseTest, ConnectsRetriesEveryCycleNoticesALossAndReconnectsInTheSameCycle) {
    TSwitchedDatabase& db = Switched();
    EXPECT_EQ(db.GetState(), dsDisconnected);

    // The activation wakes the connect thread for its first try at once.
    db.SetActive(true);
    RunUntilIdle();
    // A failed try leaves the connection in dsConnecting, because it is still active and will try
    // again; dsDisconnected belongs to an inactive one.
    EXPECT_EQ(db.GetState(), dsConnecting);
    EXPECT_EQ(NewLog(),
              (std::vector<std::string>{"Connecting to Switched", "Error connecting to Switched: server down"}));
    // The switch's own flag joins the state's.
    EXPECT_EQ(NewMessages(),
              (std::vector<std::string>{"DATABASE_CHANGE " + std::to_string(cdDBState | cdCOStatus)}));

    // The server is down: one error line per cycle, nothing else.
    for (int cycle = 0; cycle < 2; ++cycle) {
        // One step must give exactly one retry. The lists are compared whole, so a second try or a
        // repeated "Connecting to" line would fail here, as would a message, since the state does
        // not change.
        fClock.Step(TBaseDatabase::kConnectCycleMs);
        EXPECT_EQ(NewLog(), (std::vector<std::string>{"Error connecting to Switched: server down"}));
        EXPECT_EQ(NewMessages(), (std::vector<std::string>{}));
        EXPECT_EQ(db.GetState(), dsConnecting);
    }

    db.fServerUp = true;
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    EXPECT_EQ(db.GetState(), dsConnected);
    EXPECT_EQ(NewLog(), (std::vector<std::string>{"Connected to Switched"}));
    EXPECT_EQ(NewMessages(), (std::vector<std::string>{"DATABASE_CONNECTED", kStateChange}));
    EXPECT_EQ(db.fIdleCalls, 1);

    // Lost while connected: the reconnect comes in the same cycle.
    db.fServerUp = false;
    // A single step runs through check, loss and new attempt: CheckConnection returns false, the
    // loss is logged and announced, then DoConnect raises because the server is still down.
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    EXPECT_EQ(db.GetState(), dsConnecting);
    EXPECT_EQ(NewLog(), (std::vector<std::string>{"Lost connection to Switched: connection lost",
                                                  "Error connecting to Switched: server down"}));
    EXPECT_EQ(NewMessages(), (std::vector<std::string>{"DATABASE_DISCONNECTED", kStateChange}));

    db.fServerUp = true;
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    EXPECT_EQ(NewMessages(), (std::vector<std::string>{"DATABASE_CONNECTED", kStateChange}));
    EXPECT_EQ(db.fIdleCalls, 2);

    db.SetActive(false);
    RunUntilIdle();
    EXPECT_EQ(db.GetState(), dsDisconnected);
    EXPECT_EQ(NewMessages(),
              (std::vector<std::string>{"DATABASE_DISCONNECTED",
                                        "DATABASE_CHANGE " + std::to_string(cdDBState | cdCOStatus)}));
    // No cycle connects an inactive connection.
    db.fServerUp = true;
    // Two cycles pass with the server up, so a connect thread that still acted on its cycle would
    // have had time to connect.
    fClock.Step(2 * TBaseDatabase::kConnectCycleMs);
    EXPECT_EQ(db.GetState(), dsDisconnected);
    EXPECT_EQ(NewMessages(), (std::vector<std::string>{}));
}

TEST_F(BaseDatabaseTest, SetActiveSyncConnectsAtOnceOrStoresTheErrorAndRaises) {
    TSwitchedDatabase& db = Switched();
    // The server is down from the start. Unlike SetActive(true), a failed synchronous connect
    // leaves the connection inactive, with no further tries behind it.
    EXPECT_THROW(db.SetActiveSync(), EMessage);
    EXPECT_EQ(db.GetErrorMessage(), "server down");
    EXPECT_EQ(db.GetState(), dsDisconnected);
    EXPECT_FALSE(db.GetActive());

    db.SetEnabled(false);
    // The server is still down here, so getting this text instead of "server down" shows that the
    // disabled state is tested before any attempt.
    EXPECT_THROW(db.SetActiveSync(), EMessage);
    EXPECT_EQ(db.GetErrorMessage(), "Cannot connect to database because connection is disabled.");

    db.SetEnabled(true);
    db.fServerUp = true;
    // Called only to move the position past what the failed attempts recorded, so that the
    // comparison below sees the successful connect alone.
    NewMessages();
    db.SetActiveSync();
    RunUntilIdle();
    EXPECT_EQ(db.GetState(), dsConnected);
    EXPECT_TRUE(db.GetActive());
    EXPECT_EQ(NewMessages(),
              (std::vector<std::string>{"DATABASE_CONNECTED",
                                        "DATABASE_CHANGE " + std::to_string(cdDBState | cdCOStatus)}));
    // Already active: nothing happens, nothing raises.
    db.fServerUp = false;
    // With the server off a real attempt would raise, so the quiet return shows that none was
    // made.
    EXPECT_NO_THROW(db.SetActiveSync());
    EXPECT_EQ(NewMessages(), (std::vector<std::string>{}));
}

TEST_F(BaseDatabaseTest, DataOperationsNeedTheConnectedStateButReverseLookupNeverRaises) {
    TSwitchedDatabase& db = Switched();
    // No wait is needed: the server is down, so the state is not connected whether or not the
    // first try has already run.
    db.SetActive(true);
    EXPECT_THROW(db.CreatePlaylistItem("1"), EMessage);
    EXPECT_THROW(db.GetPlaylist(46368.375, 0), EMessage);
    EXPECT_THROW(db.ExecuteSQL("SELECT 1"), EMessage);
    EXPECT_EQ(db.ReverseLookup("/music/a.mp3"), nullptr);
    try {
        db.GetNextPlaylist(0);
        ADD_FAILURE() << "no exception";
    } catch (const EMessage& e) {
        EXPECT_STREQ(e.what(), "Not connected.");
    }

    db.fServerUp = true;
    fClock.Step(TBaseDatabase::kConnectCycleMs);
    // A back end without the features: "not implemented"; an empty hour; a search over at once.
    EXPECT_THROW(db.CreatePlaylistItem("1"), EMessage);
    // The base answers with an empty list, not with null, so callers may use the result directly.
    EXPECT_EQ(db.GetCurrentPlaylist(0)->GetCount(), 0);
    EXPECT_FALSE(db.SearchItems("x", fInstance->GetFactory()->CreatePlaylist())->IsActive());
    TRef<IStrings> categories = db.GetPlaylistCategories();
    ASSERT_EQ(categories->GetCount(), 1);
    EXPECT_EQ(categories->GetItem(0), "Master Playlist");
    EXPECT_EQ(categories->GetData(0), 3600u);
}

// A failing lookup is "not found" to its caller; its cause goes to the log
// once, and again only after a lookup succeeded or the cause changed.
TEST_F(BaseDatabaseTest, AFailedReverseLookupLogsItsCauseOnce) {
    TSwitchedDatabase& db = Switched();
    db.fServerUp = true;
    db.SetActiveSync();
    // Drops the lines of the connect, so that only the lookups' lines are compared at the end.
    NewLog();
    db.fLookupFailure = "disk I/O error";
    EXPECT_EQ(db.ReverseLookup("/music/a.mp3"), nullptr);
    EXPECT_EQ(db.ReverseLookup("/music/b.mp3"), nullptr);
    db.fLookupFailure = "database is locked";
    EXPECT_EQ(db.ReverseLookup("/music/c.mp3"), nullptr);
    db.fLookupFailure.clear();
    EXPECT_EQ(db.ReverseLookup("/music/d.mp3"), nullptr);
    db.fLookupFailure = "database is locked";
    EXPECT_EQ(db.ReverseLookup("/music/e.mp3"), nullptr);
    RunUntilIdle();
    // Five lookups leave three lines: b repeats the cause of a and is silent, c brings a new
    // cause, d succeeds and clears the remembered one, so e is logged although its cause equals
    // that of c.
    EXPECT_EQ(NewLog(), (std::vector<std::string>{
                            "Error looking up /music/a.mp3 in Switched: disk I/O error",
                            "Error looking up /music/c.mp3 in Switched: database is locked",
                            "Error looking up /music/e.mp3 in Switched: database is locked",
                        }));
}

TEST_F(BaseDatabaseTest, TheCustomCaptionIsStoredOnlyWhenSetAndNamesTheConnection) {
    TSwitchedDatabase& db = Switched();
    db.SaveConfig("database", "Database0");
    // The odd default tells a missing key from a stored empty caption, which would come back as an
    // empty string.
    EXPECT_EQ(fInstance->GetConfig()->ReadString("database", "Database0", "CustomCaption", "<none>"),
              "<none>");
    db.SetCustomCaption("Studio A");
    EXPECT_EQ(db.GetCaption(), "Studio A");
    db.SaveConfig("database", "Database0");
    // A second object reads the section the first one wrote, so the caption must have passed
    // through the configuration. The reference db must not be used after this line, as fSwitched
    // no longer holds its object.
    fSwitched = CreateObject<TSwitchedDatabase>(fInstance);
    fSwitched->LoadConfig("database", "Database0");
    EXPECT_EQ(fSwitched->GetCustomCaption(), "Studio A");
}

} // namespace
