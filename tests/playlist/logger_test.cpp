#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/base/system_log.h"
#include "core/config/configuration.h"
#include "core/contracts/playlist_contracts.h"
#include "core/instance/logger.h"
#include "platform/clock.h"
#include "playlist/items/playlist_item.h"
#include "support/idle.h"
#include "support/services_instance.h"
#include "support/test_recorder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// The instance as the logger sees it: instance clock, on-air state, options.
class TLoggerTestInstance final : public TServicesInstance {
public:
    TDateTime FakeNow() override { return Now() + 1.0; } // one day ahead of the local clock
    bool GetOnAir() override { return onAir; }
    TGlobalOptions GetOptions() override { return options; }
    std::atomic<bool> onAir{true};
    TGlobalOptions options;
};

class TFakeItem final : public TPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlaylistItem::TPlaylistItem;
    // Read last when a play is weighed on the logger's thread: counted, so a
    // test knows when that thread is done with the settings.
    TPlaylistItemOptions GetOptions() override {
        const TPlaylistItemOptions result = TPlaylistItem::GetOptions();
        optionReads.Add("read");
        return result;
    }
    TRecorder<> optionReads;
};
const TClassInfo TFakeItem::ClassInfo = PlaylistItemClassInfo<TFakeItem>("TFakeItem", "Break", "Song");

// Every back end's calls, in the order they ran, as "<caption> start|stop <id> <region> [<duration>]".
TRecorder<>* gCalls = nullptr;

// Settings: "Name" (its caption), "Fail" (every call raises).
class TFakeBackEnd final : public TConfigObject, public ILogInterface {
public:
    static const TClassInfo ClassInfo;
    explicit TFakeBackEnd(const TCreateArgs& iArgs) : TConfigObject(iArgs) {}
    TPlaylistItemTypes GetIncludeItemTypes() override { return {}; }
    void SetIncludeItemTypes(TPlaylistItemTypes) override {}
    TRegions GetRegions() override { return {}; }
    void SetRegions(const TRegions&) override {}
    void StartLog(const TRef<IPlaylistItem>&, TRegion iRegion, const std::string& iUniqueID) override {
        Call("start " + iUniqueID + " " + std::to_string(iRegion));
    }
    void StopLog(const TRef<IPlaylistItem>&, TRegion iRegion, const std::string& iUniqueID,
                 TTimeValue iDuration) override {
        Call("stop " + iUniqueID + " " + std::to_string(iRegion) + " " + fmt_duration(iDuration));
    }

protected:
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override {
        TConfigObject::DoLoadConfig(iCategory, iSection);
        fName = Config().ReadString(iCategory, iSection, "Name", "");
        fFail = Config().ReadOnOff(iCategory, iSection, "Fail", false);
    }
    std::string DoGetCaption() override { return fName; }

private:
    static std::string fmt_duration(double iValue) {
        std::ostringstream text;
        text << iValue;
        return text.str();
    }
    void Call(const std::string& iWhat) {
        if (fFail) throw EMessage("server down");
        gCalls->Add(fName + " " + iWhat);
    }
    std::string fName;
    bool fFail = false;
};
const TClassInfo TFakeBackEnd::ClassInfo = TClassInfo::Of<TFakeBackEnd>("TFakeBackEnd");

class LoggerTest : public testing::Test {
protected:
    LoggerTest() {
        gCalls = &fCalls;
        SetClock(&fClock);
        fReceiver = fInstance->GetMessageDispatcher()->CreateQueue(
            [this](const TRef<IBaseMessage>& m) { fHeard.Add(Describe(m)); }, true);
    }
    ~LoggerTest() override {
        fLogger.Reset();
        fItem.Reset();
        fInstance->GetMessageDispatcher()->DeleteQueue(fReceiver);
        fInstance->Finalize();
        RunUntilIdle();
        SetClock(nullptr);
        gCalls = nullptr;
    }
    // Message type and its data, strings as they are, numbers as numbers.
    static std::string Describe(const TRef<IBaseMessage>& iMessage) {
        std::string text = iMessage->GetMessageType();
        for (int i = 0; i < iMessage->GetDataCount(); ++i) {
            const TVariant value = iMessage->GetData(i);
            if (value.Kind() == TVariant::TKind::vkString)
                text += " " + value.AsString();
            else if (value.Kind() == TVariant::TKind::vkInteger)
                text += " " + std::to_string(value.AsInteger());
            else
                text += " *";
        }
        return text;
    }
    IConfiguration& Config() { return fInstance->Config(); }
    ILogger& Logger() {
        if (!fLogger) {
            fLogger = CreateObject<TLogger>(TRef<IInstanceData>(fInstance));
            fLogger->AddObserver(fReceiver);
        }
        return *fLogger;
    }
    std::vector<std::string> Entries() {
        std::vector<std::string> result;
        auto entries = Logger().GetEntries();
        for (int i = 0; i < entries->GetCount(); ++i)
            result.push_back(entries->GetItem(i)->GetMessage());
        return result;
    }
    std::string LogFile() { return fFolder.Path() + "/system.log"; }
    static std::string ReadFile(const std::string& iName) {
        std::ifstream file(iName, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Back ends "A" (failing when asked) and "B", made from the configuration.
    void LoadBackEnds(bool iFirstFails) {
        fInstance->GetFactory()->RegisterClass(ILogInterface::IID, TFakeBackEnd::ClassInfo.GetFactoryClass(),
                                               0);
        Config().WriteString(kLoggingCategory, "LogInterface0", "Type", "TFakeBackEnd");
        Config().WriteString(kLoggingCategory, "LogInterface0", "Name", "A");
        Config().WriteOnOff(kLoggingCategory, "LogInterface0", "Fail", iFirstFails);
        Config().WriteString(kLoggingCategory, "LogInterface1", "Type", "TFakeBackEnd");
        Config().WriteString(kLoggingCategory, "LogInterface1", "Name", "B");
        Logger().LoadConfig();
        Logger().GetLogInterfaces()->SetActive(true);
    }
    TRef<IPlaylistItem> Item() {
        if (!fItem) fItem = CreateObject<TFakeItem>(TRef<IInstanceData>(fInstance));
        return fItem;
    }

    TVirtualClock fClock{1000, 46000.5};
    TRef<TLoggerTestInstance> fInstance = MakeRef<TLoggerTestInstance>();
    TTempFolder fFolder;
    TRecorder<> fCalls;
    TRecorder<> fHeard;
    TMessageHandle fReceiver = 0;
    TRef<TLogger> fLogger;
    TRef<TFakeItem> fItem;
};

TEST_F(LoggerTest, EntriesAreKeptNumberedCountedAndAnnounced) {
    Logger().SystemLog(lcWarning, "low disk");
    Logger().SystemLog(lcError, "no device");
    Logger().SystemLog(lcWarning, "lower disk");

    auto entries = Logger().GetEntries();
    ASSERT_EQ(entries->GetCount(), 3);
    EXPECT_EQ(entries->GetItem(1)->GetSerial(), entries->GetItem(0)->GetSerial() + 1);
    EXPECT_EQ(entries->GetItem(0)->GetTime(), 46001.5); // the instance clock
    EXPECT_EQ(entries->GetItem(0)->GetSender(), "");
    EXPECT_EQ(entries->GetItem(1)->GetCategory(), lcError);
    EXPECT_EQ(entries->GetEntryCount(lcWarning), 2);
    EXPECT_EQ(entries->GetEntryCount(lcError), 1);
    EXPECT_EQ(entries->GetEntryCount(lcDebug), 0);

    const auto heard = fHeard.Items();
    ASSERT_EQ(heard.size(), 9u);
    EXPECT_EQ(heard[0], "LOGGER_SYSTEMLOG 2 low disk");
    EXPECT_EQ(heard[1].substr(0, 7), "CHANGE ");
    EXPECT_EQ(heard[2], "LOGGER_CHANGE");
    EXPECT_EQ(heard[3], "LOGGER_SYSTEMLOG 1 no device");
}

TEST_F(LoggerTest, SerialsRiseAcrossLoggersOfTheProcess) {
    auto other = MakeRef<TLoggerTestInstance>();
    {
        auto second = CreateObject<TLogger>(TRef<IInstanceData>(other));
        Logger().SystemLog(lcInfo, "a");
        second->SystemLog(lcInfo, "b");
        Logger().SystemLog(lcInfo, "c");
        const uint32_t a = Logger().GetEntries()->GetItem(0)->GetSerial();
        const uint32_t b = second->GetEntries()->GetItem(0)->GetSerial();
        const uint32_t c = Logger().GetEntries()->GetItem(1)->GetSerial();
        EXPECT_LT(a, b);
        EXPECT_LT(b, c);
    }
    RunUntilIdle();
}

TEST_F(LoggerTest, TheLimitDropsTheOldestFirst) {
    struct TCase {
        int limit;
        std::vector<std::string> kept;
    };
    const TCase cases[] = {{2, {"2", "3"}}, {0, {}}, {-5, {}}, {10, {"1", "2", "3"}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.limit);
        Config().WriteInteger(ccMain, kLogSection, kLogLimitKey, c.limit);
        Config().WriteString(ccMain, kLogFileSection, kLogFileNameKey, LogFile());
        std::remove(LogFile().c_str());
        fLogger.Reset();
        const size_t heardBefore = fHeard.Count();
        for (const char* text : {"1", "2", "3"})
            Logger().SystemLog(lcInfo, text);
        EXPECT_EQ(Entries(), c.kept);
        EXPECT_EQ(Logger().GetEntries()->GetEntryCount(lcInfo), static_cast<int>(c.kept.size()));
        // Dropped at once or not, every entry was announced and written.
        EXPECT_EQ(fHeard.Count() - heardBefore, 9u);
        std::string file = ReadFile(LogFile());
        EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3);
    }
}

TEST_F(LoggerTest, TheFileGetsTheSelectedCategoriesOnly) {
    // No file name: nothing reaches the disk.
    Logger().SystemLog(lcInfo, "nowhere");
    EXPECT_TRUE(std::filesystem::is_empty(fFolder.Path()));

    Config().WriteString(ccMain, kLogFileSection, kLogFileNameKey, LogFile());
    Config().WriteOnOff(ccMain, kLogFileSection, "Debug", false);
    fLogger.Reset();
    fClock.SetNow(*TryEncodeDateTime(2026, 3, 4, 5, 6, 7));
    for (TLogCategory category : {lcInfo, lcError, lcWarning, lcStatus, lcPlaylist, lcDebug, lcUnknown})
        Logger().SystemLog(category, "text " + LogCategoryToStr(category));
    // The local clock, not the instance's; every line closed with CR LF.
    EXPECT_EQ(ReadFile(LogFile()), "2026-03-04 05:06:07\tInformation\ttext Info\r\n"
                                   "2026-03-04 05:06:07\tError\ttext Error\r\n"
                                   "2026-03-04 05:06:07\tWarning\ttext Warning\r\n"
                                   "2026-03-04 05:06:07\tStatus\ttext Status\r\n"
                                   "2026-03-04 05:06:07\tPlaylist\ttext Playlist\r\n"
                                   "2026-03-04 05:06:07\tUnknown\ttext Unknown\r\n");
    EXPECT_EQ(Logger().GetEntries()->GetCount(), 7);
}

TEST_F(LoggerTest, URLsAreKeptAnnouncedAndWrittenWithoutCredentials) {
    Config().WriteString(ccMain, kLogFileSection, kLogFileNameKey, LogFile());
    Logger();
    // Through the system log, as every part of the program logs.
    SystemLog(lcWarning, "Reconnecting to http://user:secret@radio.example:8000/live");
    EXPECT_EQ(Entries(), std::vector<std::string>{"Reconnecting to http://radio.example:8000/live"});
    EXPECT_EQ(fHeard.Items().at(0), "LOGGER_SYSTEMLOG 2 Reconnecting to http://radio.example:8000/live");
    const std::string file = ReadFile(LogFile());
    EXPECT_NE(file.find("\tReconnecting to http://radio.example:8000/live\r\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("secret"), std::string::npos) << file;
}

TEST_F(LoggerTest, ControlCharactersCannotForgeLinesOrReachATerminal) {
    Config().WriteString(ccMain, kLogFileSection, kLogFileNameKey, LogFile());
    fClock.SetNow(*TryEncodeDateTime(2026, 3, 4, 5, 6, 7));
    // As a remote's "SYSTEMLOG" hands it on: a forged line, a NUL, a terminal's title and colours.
    const char kHostile[] = "ok\r\n2026-03-04 05:06:07\tError\tforged\0\x1B]0;x\x07\x1B[31m";
    const std::string hostile(kHostile, sizeof(kHostile) - 1);
    const std::string escaped = "ok\\r\\n2026-03-04 05:06:07\\tError\\tforged\\x00\\x1b]0;x\\x07\\x1b[31m";
    Logger();
    SystemLog(lcInfo, hostile);
    EXPECT_EQ(Entries(), std::vector<std::string>{escaped});
    EXPECT_EQ(fHeard.Items().at(0), "LOGGER_SYSTEMLOG 0 " + escaped);
    EXPECT_EQ(ReadFile(LogFile()), "2026-03-04 05:06:07\tInformation\t" + escaped + "\r\n");
    // Without a logger the text goes to standard error, just as escaped.
    fLogger.Reset();
    testing::internal::CaptureStderr();
    SystemLog(lcWarning, hostile);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: " + escaped + "\n");
}

TEST_F(LoggerTest, ADatedFileNameStartsANewFileWhenTheDateChanges) {
    Config().WriteString(ccMain, kLogFileSection, kLogFileNameKey, fFolder.Path() + "log-%Y%M%D.txt");
    // The name follows the instance clock, a day ahead of the local one here.
    fClock.SetNow(*TryEncodeDateTime(2026, 3, 4, 23, 59, 59));
    Logger().SystemLog(lcInfo, "before midnight");
    fClock.Advance(1500);
    Logger().SystemLog(lcError, "after midnight");
    EXPECT_EQ(ReadFile(fFolder.Path() + "log-20260305.txt"),
              "2026-03-04 23:59:59\tInformation\tbefore midnight\r\n");
    EXPECT_EQ(ReadFile(fFolder.Path() + "log-20260306.txt"),
              "2026-03-05 00:00:00\tError\tafter midnight\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fFolder.Path()), {}), 2);
}

TEST_F(LoggerTest, AnUnwritableFileKeepsTheEntryAndSaysSo) {
    Config().WriteString(ccMain, kLogFileSection, kLogFileNameKey, fFolder.Path() + "/missing/system.log");
    testing::internal::CaptureStderr();
    Logger().SystemLog(lcError, "disk full");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("missing/system.log"), std::string::npos) << said;
    EXPECT_NE(said.find("disk full"), std::string::npos) << said;
    EXPECT_EQ(Entries(), std::vector<std::string>{"disk full"});
    EXPECT_EQ(fHeard.Items().at(0), "LOGGER_SYSTEMLOG 1 disk full");
}

// A named pipe nobody reads would hold every thread that logs: refused at once.
TEST_F(LoggerTest, ALogFileThatIsANamedPipeIsRefusedAtOnce) {
    const std::string pipe = fFolder.Path() + "pipe.log";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Config().WriteString(ccMain, kLogFileSection, kLogFileNameKey, pipe);
    testing::internal::CaptureStderr();
    Logger().SystemLog(lcError, "into a pipe");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Cannot write the system log file \"" + pipe + "\": Cannot open file \"" + pipe +
                  "\". Not a regular file\ninto a pipe\n");
}

TEST_F(LoggerTest, TheLoggerIsTheSystemLogWhileItLives) {
    Logger();
    SystemLogError("port busy");
    EXPECT_EQ(Entries(), std::vector<std::string>{"port busy"});
    EXPECT_EQ(Logger().GetEntries()->GetEntryCount(lcError), 1);
    fLogger.Reset();
    testing::internal::CaptureStderr();
    SystemLogError("after");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: after\n");
}

TEST_F(LoggerTest, PlaysAreLoggedAnnouncedAndHandedToEveryBackEnd) {
    LoadBackEnds(true);
    Logger().StartLog(Item(), 2, "p1");
    Logger().StopLog(Item(), 2, "p1", 59.9);
    RunUntilIdle();
    ASSERT_GE(fCalls.Count(), 2u);
    // The failing back end does not keep the next one from its plays, and its
    // errors were logged before the next one ran.
    EXPECT_EQ(fCalls.Items(), (std::vector<std::string>{"B start p1 2", "B stop p1 2 59.9"}));
    const std::vector<std::string> got = Entries();
    ASSERT_EQ(got.size(), 4u);
    ASSERT_NE(fItem->GetSummary(), "");
    EXPECT_EQ(got[0], "Start: " + fItem->GetSummary());
    // The back ends run on the logging thread: the start's error may come
    // before or after the stop's own entry.
    std::vector<std::string> rest(got.begin() + 1, got.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest,
              (std::vector<std::string>{"Logging error (A): server down", "Logging error (A): server down",
                                        "Stop: " + fItem->GetSummary() + " (59 seconds)"}));

    const auto heard = fHeard.Items();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "ITEM_START * 2 p1"), heard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), "ITEM_STOP * 2 p1 *"), heard.end());
}

TEST_F(LoggerTest, BackEndsAreSkippedForUnloggedPlays) {
    LoadBackEnds(false);
    struct TCase {
        bool noLoggingItem;
        bool onAir;
        bool noLoggingOffAir;
        bool logged;
    };
    const TCase cases[] = {
        {false, true, true, true},  {false, false, true, false}, {false, false, false, true},
        {true, true, false, false}, {true, false, false, false},
    };
    Item();
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.noLoggingItem << c.onAir << c.noLoggingOffAir);
        fItem->SetOptions(c.noLoggingItem ? TPlaylistItemOptions{pioNoLogging} : TPlaylistItemOptions{});
        fInstance->onAir = c.onAir;
        fInstance->options = c.noLoggingOffAir ? TGlobalOptions{goNoLoggingOffAir} : TGlobalOptions{};
        const size_t entriesBefore = Entries().size();
        const size_t readsBefore = fItem->optionReads.Count();
        const size_t callsBefore = fCalls.Count();
        Logger().StartLog(Item(), 0, "x");
        Logger().StopLog(Item(), 0, "x", 1);
        // Logged or not, the entries are there.
        EXPECT_EQ(Entries().size(), entriesBefore + 2);
        RunUntilIdle();
        ASSERT_GE(fItem->optionReads.Count(), static_cast<size_t>(readsBefore + 2));
        // A play that is always logged, after it on the same thread, tells when it was handled.
        fItem->SetOptions({});
        fInstance->onAir = true;
        fInstance->options = {};
        Logger().StartLog(Item(), 0, "mark");
        std::vector<std::string> expected;
        if (c.logged) expected = {"A start x 0", "B start x 0", "A stop x 0 1", "B stop x 0 1"};
        expected.insert(expected.end(), {"A start mark 0", "B start mark 0"});
        RunUntilIdle();
        ASSERT_GE(fCalls.Count(), callsBefore + expected.size());
        const auto calls = fCalls.Items();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + callsBefore, calls.end()), expected);
    }
}

} // namespace
