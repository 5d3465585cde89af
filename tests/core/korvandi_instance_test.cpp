/*
 * Exercises a whole application instance, from construction through configuration, messages and
 * commands to its release. InstanceTest gives a test a temporary data folder with a main
 * configuration file, and TTestInstance reads that file while it is created, so settings have to
 * be written before Create. Hooks reached through a global pointer let a test swap the modules and
 * learn which thread destroyed the instance. InstanceCommandTest adds recording action lists and
 * an observer queue on top. An instance has to be finalised before it is released; where threads
 * deliver the results, the tests wait with RunUntilIdle before they compare.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "core/base/text.h"
#include "core/base/time_value.h"
#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/contracts/playlist_contracts.h"
#include "core/contracts/playout_contracts.h"
#include "core/instance/instance_services.h"
#include "core/instance/korvandi_instance.h"
#include "core/instance/logger.h"
#include "core/instance/playlist_makers.h"
#include "core/object/client_list.h"
#include "core/object/factory.h"
#include "core/object/message_dispatcher.h"
#include "core/object/module.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/platform.h"
#include "platform/version.h"
#include "support/idle.h"
#include "support/temp_folder.h"
#include "support/test_recorder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Threads of the process. Sanitizer runtimes start a helper thread of their
// own with the first thread, so one thread has come and gone before counting.
// The threads the program started that run now (platform/thread_registry.h).
int ThreadCount() {
    return static_cast<int>(RegisteredThreads().size());
}

// Whether the threads are back to iBefore once the system is idle: an object
// let go of on its own thread is destroyed by a short-lived thread of its own,
// which counts until it has done so.
bool ThreadsBackTo(int iBefore) {
    RunUntilIdle();
    return ThreadCount() == iBefore;
}

using Texts = std::vector<std::string>;

// What a test instance's modules do, and where the instance was destroyed.
struct TTestHooks {
    // When left empty, the instance creates the product's own modules; when set, it replaces them
    // altogether.
    std::function<void(IInstanceData&)> CreateModules;
    std::thread::id DestroyedOn;
};
// Set by the fixture's SetUp and cleared in TearDown. The instance is built inside
// TInstanceData::Create, which takes just the folder, so the hooks reach it through this global.
TTestHooks* gHooks = nullptr;

class TTestInstance final : public TKorvandiInstance {
public:
    ~TTestInstance() override {
        // The null check matters for an instance destroyed after TearDown, when the fixture's
        // hooks may no longer exist.
        if (gHooks) gHooks->DestroyedOn = std::this_thread::get_id();
    }

private:
    // The constructor is private, so TInstanceData needs friendship to build the object.
    friend class TInstanceData;
    explicit TTestInstance(std::string iDataFolder) : TKorvandiInstance(std::move(iDataFolder)) {}
    void CreateModules() override {
        // Both the pointer and the function are tested, because calling an empty std::function
        // would throw std::bad_function_call.
        if (gHooks && gHooks->CreateModules)
            gHooks->CreateModules(*this);
        else
            TKorvandiInstance::CreateModules();
    }
};

// A module whose ID, log and failure are set from outside between CreateObject and AddModule. fLog
// is a borrowed pointer, so the recorder must outlive the instance that finalises the module.
class TTestModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TTestModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetID() override { return fID; }
    TRef<IStrings> GetCommandList() override {
        TRef<IStrings> list = TStringsAdapter::CreateEmpty();
        list->Add("TEST " + fID);
        return list;
    }
    void Initialize() override {
        // Logged before the throw, so a failing module still shows that its initialisation was
        // attempted.
        if (fLog) fLog->Add("Initialize " + fID);
        if (fFailInitialize) throw Exception("module broken");
    }
    void Finalize() override {
        if (fLog) fLog->Add("Finalize " + fID);
    }

    std::string fID;
    TRecorder<>* fLog = nullptr;
    bool fFailInitialize = false;
};
const TClassInfo TTestModule::ClassInfo = TClassInfo::Of<TTestModule>("TTestModule");

// Owns the folder and the hooks for one test. Instances are created by the test itself, which lets
// it write its configuration first.
class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This comes first because WriteMainConfig writes into the folder.
        std::filesystem::create_directory(fData.Path() + kConfigFolderName); // as the start-up does
        gHooks = &fHooks;
        WriteMainConfig("");
    }
    void TearDown() override {
        // fHooks dies with the fixture, so the global must stop pointing at it here.
        gHooks = nullptr;
        // The compatibility mode is global, not part of the instance. Without the reset, a test
        // that read Compat3x=on could change the outcome of later ones.
        SetCompat3xMode(false);
    }

    // The main category's file, written before the instance reads it. The
    // system log goes to a file, so what the instance logged can be read
    // also when it is gone.
    void WriteMainConfig(const std::string& iText) {
        // The given text follows the log section, so it has to begin with a section header of its
        // own; otherwise its keys would land in [SystemLogFile].
        fData.WriteFile("config/Korvandi.ini",
                        "[SystemLogFile]\n" + std::string(kLogFileNameKey) + "=" + LogFile() + "\n" + iText);
    }
    std::string LogFile() { return fData.Path() + "system.log"; }
    // The log file's lines as "Category: text", without their time.
    Texts LogLines() {
        // A line holds time, category and text, separated by tabs. In "12:00\tStatus\tLoading" the
        // first tab is at 5, so category is 6 and text is 12, which gives "Status: Loading".
        Texts lines;
        // A log that was never written counts as empty and not as an error.
        if (!std::filesystem::exists(LogFile())) return lines;
        std::istringstream file(fData.Read("system.log"));
        for (std::string line; std::getline(file, line);) {
            // getline removes just the line feed, so a carriage return before it would stay at the
            // end of the text and spoil the comparison.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t category = line.find('\t') + 1;
            const size_t text = line.find('\t', category);
            lines.push_back(line.substr(category, text - category) + ": " + line.substr(text + 1));
        }
        return lines;
    }
    TRef<TTestInstance> Create() { return TInstanceData::Create<TTestInstance>(fData.Path()); }
    // Takes the reference by value: the caller moves its own in, and it is then handed on to
    // Release, leaving the test without one. Finalize has to come first.
    static void Finish(TRef<TTestInstance> iInstance) {
        iInstance->Finalize();
        TInstanceData::Release(std::move(iInstance));
    }

    TTempFolder fData;
    TTestHooks fHooks;
};

Texts StringsOf(IStrings& iList) {
    Texts result;
    for (int i = 0; i < iList.GetCount(); ++i)
        result.push_back(iList.GetItem(i));
    return result;
}

// Turns a message's data item into text so that whole messages can be compared as strings.
// Booleans become words, as in "INSTANCE_ONAIRCHANGE true"; kinds without a case of their own rely
// on AsString.
std::string DataText(const TVariant& iValue) {
    switch (iValue.Kind()) {
    case TVariant::TKind::vkBoolean:
        return iValue.AsBoolean() ? "true" : "false";
    case TVariant::TKind::vkInteger:
        return std::to_string(iValue.AsInteger());
    default:
        return iValue.AsString();
    }
}

} // namespace

TEST_F(InstanceTest, WithoutConfigurationEverythingHasItsDefault) {
    TRef<TTestInstance> instance = Create();
    EXPECT_EQ(instance->GetProductName(), "Korvandi");
    EXPECT_EQ(instance->GetRootFolder(), fData.Path());
    EXPECT_EQ(instance->GetName(), GetComputerNameText());
    EXPECT_EQ(instance->GetDescription(), "");
    // Comparing the whole mask catches a changed default of any single option; the feature mask
    // below is checked the same way.
    EXPECT_EQ(instance->GetOptions().Mask(), 234);
    EXPECT_EQ(instance->GetFeatures().Mask(), 1919);
    EXPECT_FALSE(IsCompat3xMode());
    EXPECT_EQ(instance->GetDefaultFadeDuration(), 5.0);
    EXPECT_EQ(instance->GetEndMonDuration(), 10.0);
    EXPECT_EQ(StringsOf(*instance->GetRegions()), Texts{"Common"});
    EXPECT_EQ(instance->GetSupportedFileExtensions()->GetCount(), 0);
    EXPECT_FALSE(instance->GetOnAir());
    EXPECT_FALSE(instance->GetPlayoutMode());
    EXPECT_EQ(instance->GetRepositoryItem(riHookOpener), nullptr);
    // Without an engine among the clients the instance answers for it.
    EXPECT_EQ(instance->GetEngine(), nullptr);
    // The cast selects the instance's IEngineInfo base. Comparing pointers needs that exact
    // subobject, since the address of a base can differ from that of the object.
    EXPECT_EQ(instance->GetEngineInfo().Get(), static_cast<IEngineInfo*>(instance.Get()));
    EXPECT_EQ(instance->GetPlaybackControlCount(), 1);
    EXPECT_EQ(instance->GetPlayerCount(0), 2);
    EXPECT_EQ(instance->GetCartPlayerCount(), 6);
    // Once a client offers it, the client answers.
    struct TEngineShape final : TInterfacedObject, IEngineInfo {
        // 9 differs from the instance's own answer of 1, so the later check tells which of the two
        // replied.
        int GetPlaybackControlCount() override { return 9; }
        int GetPlayerCount(int) override { return 0; }
        int GetCartPlayerCount() override { return 0; }
        void SetCartPlayerCount(int) override {}
    };
    // The temporary reference ends with this statement, so the client list has to keep the object
    // alive for the next check.
    instance->GetClients()->AddStrong(MakeRef<TEngineShape>());
    EXPECT_EQ(instance->GetEngineInfo()->GetPlaybackControlCount(), 9);
    // The client offers IEngineInfo alone, which is enough to answer for the counts but does not
    // make it the engine.
    EXPECT_EQ(instance->GetEngine(), nullptr);
    const std::string version = std::to_string(version::kMajor) + "." + std::to_string(version::kMinor) +
                                "." + std::to_string(version::kRelease) + " Build " +
                                std::to_string(version::kBuild);
    // The product's modules follow the start line, in their order.
    EXPECT_EQ(LogLines(), (Texts{"Information: Korvandi Version " + version + " is starting...",
                                 "Status: Loading module Events...",
                                 "Status: Loading module MultiInstance..."}));
    EXPECT_EQ(instance->GetModules()->GetCount(), 2);
    EXPECT_TRUE(Supports<IMultiInstanceModule>(instance->GetModules()->GetItem(1)));
    Finish(std::move(instance));
}

TEST_F(InstanceTest, ReadsItsSettingsFromTheMainCategory) {
    // One file sets many values so that their conversions and defaults can be checked together.
    // Some entries are irregular on purpose: a doubled blank, a repeated extension in another case
    // and a gap in the region numbers.
    WriteMainConfig("[General]\nInstanceName=Studio 2\nDescription=Night\nPlaylistCount=3\n"
                    "[Playlist1]\nPlayerCount=4\n"
                    "[Options]\nFadeOutDuration=2500\nCompat3x=on\nSplashScreen=off\nKMDFolder=/srv/kmd\n"
                    "ExtraFileExtensions=MP4  M4A mp4\n"
                    "[Regions]\nItem1=North\nItem3=South\n"
                    "[EnabledFeatures]\nMixdown=off\nDirectoryContextMenu=on\n"
                    "[Cartwall]\nEnabled=off\nPlayerCountX=5\n"
                    "[Repository]\nHookOpener=\n");
    TRef<TTestInstance> instance = Create();
    EXPECT_EQ(instance->GetName(), "Studio 2");
    EXPECT_EQ(instance->GetDescription(), "Night");
    EXPECT_EQ(instance->GetKMDFolder(), "/srv/kmd");
    // Stored in milliseconds and returned in seconds: 2500 becomes 2.5, with the fraction kept.
    EXPECT_EQ(instance->GetDefaultFadeDuration(), 2.5);
    EXPECT_TRUE(instance->GetOptions().Contains(goCompat3x));
    EXPECT_FALSE(instance->GetOptions().Contains(goSplashScreen));
    EXPECT_TRUE(IsCompat3xMode());
    EXPECT_FALSE(instance->GetFeatures().Contains(kfMixdown));
    EXPECT_TRUE(instance->GetFeatures().Contains(kfDirectoryContextMenu));
    // Sorted, lower case, each once; the double blank adds nothing.
    EXPECT_EQ(StringsOf(*instance->GetSupportedFileExtensions()), (Texts{".m4a", ".mp4"}));
    // The first missing region key ends the list.
    EXPECT_EQ(StringsOf(*instance->GetRegions()), (Texts{"Common", "North"}));
    EXPECT_EQ(instance->GetPlaybackControlCount(), 3);
    // Section numbers and the index both count from 0, so [Playlist1] sets the second playlist.
    // Playlist 2 has no section and falls back to 2 players.
    EXPECT_EQ(instance->GetPlayerCount(1), 4);
    EXPECT_EQ(instance->GetPlayerCount(2), 2);
    // Enabled=off wins over PlayerCountX=5, so no cart players are reported.
    EXPECT_EQ(instance->GetCartPlayerCount(), 0);
    EXPECT_EQ(instance->GetRepositoryItem(riHookOpener), nullptr);

    // Options set later switch the compatibility mode too.
    instance->SetOptions({});
    EXPECT_FALSE(IsCompat3xMode());
    // The views are the instance's own lists, not copies.
    instance->GetSupportedFileExtensions()->Add(".WAV");
    // Index 2 places the new entry behind .m4a and .mp4, and the lookup finds it although it was
    // added in capitals.
    EXPECT_EQ(instance->GetSupportedFileExtensions()->IndexOf(".wav"), 2);
    Finish(std::move(instance));
}

TEST_F(InstanceTest, EndMonitoringBelow1000IsSecondsAboveMilliseconds) {
    // From 1000 on, the value is divided by 1000 and the rest dropped: 2500 gives 2 and not 2.5,
    // unlike the fade duration. 999 is still taken as seconds.
    const std::pair<int, double> cases[] = {{999, 999}, {1000, 1}, {2500, 2}, {0, 0}};
    for (const auto& [stored, seconds] : cases) {
        WriteMainConfig("[Options]\nEndMonDuration=" + std::to_string(stored) + "\n");
        // The setting is read during creation, so each case needs a fresh instance after its file
        // is written.
        TRef<TTestInstance> instance = Create();
        EXPECT_EQ(instance->GetEndMonDuration(), seconds) << stored;
        Finish(std::move(instance));
    }
}

TEST_F(InstanceTest, TimeCorrectionMovesFakeNow) {
    TRef<TTestInstance> instance = Create();
    instance->SetTimeCorrection(1.0 / 24);
    // The real clock is read on both sides of the call. Taking the correction off the result must
    // give a time between the two readings, whatever the time of day is.
    const TDateTime before = Now();
    const TDateTime fake = instance->FakeNow();
    const TDateTime after = Now();
    EXPECT_GE(fake - 1.0 / 24, before);
    EXPECT_LE(fake - 1.0 / 24, after);
    Finish(std::move(instance));
}

// The whole life leaves no thread behind and keeps the configuration's changes.
TEST_F(InstanceTest, FinalizeEndsEveryThreadAndWritesTheConfiguration) {
    // Counted before Create, so that the final check covers the threads that the instance starts.
    const int before = ThreadCount();
    TRef<TTestInstance> instance = Create();
    EXPECT_GT(ThreadCount(), before); // the DispatchThread, the DelayThread and the message thread
    // Initialize loads the remotes through the instance;
    // no remote class is registered here, so the section fails to load.
    fData.WriteFile("config/remote.ini", "[Remote0]\nType=TNoSuchRemote\n");
    instance->Initialize();
    const Texts log = LogLines();
    ASSERT_FALSE(log.empty());
    // rfind with position 0 tests for a prefix. The reason that follows the colon is left open,
    // and is printed if the check fails.
    EXPECT_EQ(log.back().rfind("Error: Error creating object Remote0: ", 0), 0u) << log.back();
    // Written to the configuration while it is still available; the file is read back after
    // Finalize, which is what has to store the change.
    instance->GetConfig()->WriteString(ccMain, "General", "Description", "kept");

    instance->Finalize();
    // Finalize drops the services while the test still holds the instance, so these getters must
    // answer null and not a dangling object.
    EXPECT_EQ(instance->GetConfig(), nullptr);
    EXPECT_EQ(instance->GetFactory(), nullptr);
    EXPECT_EQ(instance->GetLogger(), nullptr);
    EXPECT_NE(fData.Read("config/Korvandi.ini").find("Description=kept"), std::string::npos);
    instance->Finalize(); // a second time does nothing
    TInstanceData::Release(std::move(instance));
    // Checked after Release and not straight after Finalize, because the destruction of the
    // instance itself may still involve a thread.
    EXPECT_TRUE(ThreadsBackTo(before));
}

TEST_F(InstanceTest, ModulesAreLoggedInitialisedAndFinalisedInReverse) {
    // Declared before the instance because the modules keep a pointer to it and write their last
    // lines during Finalize.
    TRecorder<> calls;
    fHooks.CreateModules = [&](IInstanceData& iInstance) {
        for (const char* id : {"First", "Second"}) {
            // iInstance arrives as a plain reference, so a counted reference is made from its
            // address for the create arguments.
            TRef<TTestModule> module = CreateObject<TTestModule>(TRef<IInstanceData>(&iInstance));
            module->fID = id;
            module->fLog = &calls;
            iInstance.AddModule(module);
        }
    };
    TRef<TTestInstance> instance = Create();
    EXPECT_EQ(instance->GetModules()->GetCount(), 2);
    const Texts log = LogLines();
    // The start line comes first, followed by one line for each of the two modules.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "Status: Loading module First...");
    EXPECT_EQ(log[2], "Status: Loading module Second...");
    // This must precede the comparison, since the two Finalize entries are recorded only now.
    Finish(std::move(instance));
    EXPECT_EQ(calls.Items(),
              (Texts{"Initialize First", "Initialize Second", "Finalize Second", "Finalize First"}));
}

// A failing step ends the construction; what was built is released again.
TEST_F(InstanceTest, FailedConstructionLeavesNoThreadBehind) {
    const int before = ThreadCount();

    // 6 lies outside the accepted priority classes, so creation fails while the settings are being
    // read.
    WriteMainConfig("[Options]\nPriorityClass=6\n");
    // The inner catch checks the message and then throws again, so that EXPECT_THROW can still
    // check the type.
    EXPECT_THROW(
        try { Create(); } catch (const ERangeError& e) {
            EXPECT_STREQ(e.what(), "Range check error");
            throw;
        },
        ERangeError);
    EXPECT_TRUE(ThreadsBackTo(before));

    // The bad priority has to go first, or the second creation would fail on it before reaching
    // the module.
    WriteMainConfig("");
    TRecorder<> calls;
    fHooks.CreateModules = [&](IInstanceData& iInstance) {
        TRef<TTestModule> module = CreateObject<TTestModule>(TRef<IInstanceData>(&iInstance));
        module->fID = "Broken";
        module->fLog = &calls;
        module->fFailInitialize = true;
        iInstance.AddModule(module);
    };
    EXPECT_THROW(Create(), Exception);
    // The module is finalised although its Initialize threw, so a module's Finalize must cope with
    // a start that was never completed.
    EXPECT_EQ(calls.Items(), (Texts{"Initialize Broken", "Finalize Broken"}));
    // The module's line was written before it failed.
    EXPECT_EQ(LogLines().back(), "Status: Loading module Broken...");
    EXPECT_TRUE(ThreadsBackTo(before));
}

// An object still on its way out on the DispatchThread holds the instance
// when the owner lets go: the owner waits for it, so the instance (and its
// dispatcher) is destroyed on the owner's thread, never on its own.
TEST_F(InstanceTest, ReleaseWaitsForObjectsOnTheDispatcherThread) {
    // Travels as message data and holds a counted reference, which keeps the instance alive until
    // the message itself is destroyed.
    struct THolder final : TInterfacedObject {
        explicit THolder(TRef<IInstanceData> iInstance) : Instance(std::move(iInstance)) {}
        TRef<IInstanceData> Instance;
    };
    TVirtualClock clock;
    // Installed before Create, so that the instance's threads already start under the virtual
    // clock.
    TScopedClock scopedClock(clock);
    TRef<TTestInstance> instance = Create();
    IMessageDispatcher& dispatcher = *instance->GetMessageDispatcher();
    std::promise<void> handled;
    // An event: the DispatchThread counts as waiting while it is held.
    TEvent proceed(true);
    // With false the handler runs on the DispatchThread. It can therefore block there while the
    // test thread goes on to finalise and release the instance.
    const TMessageHandle handle = dispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>&) {
            handled.set_value();
            proceed.WaitFor(TEvent::kInfinite);
        },
        false);
    // The message has the only lasting reference to the holder, so the holder goes exactly when
    // the message does.
    dispatcher.PostMessage(
        handle, TBaseMessage::CreateWithData(
                    "HOLD", {TRef<IInterface>(MakeRef<THolder>(TRef<IInstanceData>(instance)))}, 0));
    // Makes sure that the message is already in the handler. Without this wait, Finalize could run
    // before the DispatchThread had picked it up, and the case under test would not arise.
    handled.get_future().wait();
    instance->Finalize();

    // The lambda captures the instance by reference and moves it out on the owner's thread, so the
    // test must not touch that variable from here on.
    std::thread owner = StartRegisteredThread(std::make_shared<TThreadRecord>("Owner", "Test"),
                                              [&] { TInstanceData::Release(std::move(instance)); });
    // Read before join, because a joined std::thread no longer reports the ID of the thread it
    // ran.
    const std::thread::id ownerID = owner.get_id();
    // Once the owner waits, the handler returns and the message, and with it
    // the holder, goes.
    RunUntilIdle();
    proceed.Set();
    owner.join();
    // join has returned, so the write to DestroyedOn made on the owner's thread can be read here
    // without a lock.
    EXPECT_EQ(fHooks.DestroyedOn, ownerID);
}

// Repeated calls with the same value must stay silent, so the expected list is shorter than the
// series of calls.
TEST_F(InstanceTest, ChangesAreAnnouncedToObserversAndCodeRunsOnTheMessageThread) {
    TRef<TTestInstance> instance = Create();
    TRecorder<> messages;
    IMessageDispatcher& dispatcher = *instance->GetMessageDispatcher();
    // With true the messages arrive without a wait: the list is compared below right after the
    // last call, with no RunUntilIdle between.
    const TMessageHandle observer = dispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>& iMessage) {
            std::string text = iMessage->GetMessageType();
            for (int i = 0; i < iMessage->GetDataCount(); ++i)
                text += " " + DataText(iMessage->GetData(i));
            EXPECT_EQ(iMessage->GetSender(), 0);
            messages.Add(text);
        },
        true);
    instance->AddObserver(observer);

    instance->SetName("A");
    instance->SetName("A");
    instance->SetRuntimeData("Show", "Morning");
    instance->SetRuntimeData("Show", "Morning");
    EXPECT_EQ(instance->GetRuntimeData("Show"), "Morning");
    instance->SetOnAir(true);
    instance->SetOnAir(true);
    // The count goes 1, 2, 1, 0, and just the steps from 0 to 1 and from 1 to 0 are announced.
    // That gives one PFLON and one PFLOFF for four calls.
    EXPECT_EQ(instance->IncPFLCount(), 1);
    EXPECT_EQ(instance->IncPFLCount(), 2);
    EXPECT_EQ(instance->DecPFLCount(), 1);
    EXPECT_EQ(instance->DecPFLCount(), 0);
    instance->Startup(rmConfig);
    instance->Shutdown();
    EXPECT_EQ(messages.Items(),
              (Texts{"INSTANCE_CHANGE", "RUNTIMEDATA_CHANGE Show Morning", "INSTANCE_ONAIRCHANGE true",
                     "INSTANCE_PFLON", "INSTANCE_PFLOFF", "INSTANCE_STARTUP 1", "INSTANCE_SHUTDOWN"}));
    instance->RemoveObserver(observer);
    dispatcher.DeleteQueue(observer);

    struct TCode final : TInterfacedObject, IRunnable {
        TCode(TRecorder<>& iRan, int iNumber) : Ran(iRan), Number(iNumber) {}
        // Records the number together with the thread's name, so one comparison proves both the
        // order and the place of execution.
        void Run() override { Ran.Add(std::to_string(Number) + " " + GetCurrentThreadName()); }
        TRecorder<>& Ran;
        int Number;
    };
    TRecorder<> ran;
    for (int i = 1; i <= 3; ++i)
        instance->ExecuteAsync(MakeRef<TCode>(ran, i));
    // ExecuteAsync returns before the code has run, so the results are complete only once the
    // system is idle.
    RunUntilIdle();
    // Stops the test here if too few ran, before the exact comparison.
    ASSERT_GE(ran.Count(), 3u);
    EXPECT_EQ(ran.Items(), (Texts{"1 MessageThread TKorvandiInstance", "2 MessageThread TKorvandiInstance",
                                  "3 MessageThread TKorvandiInstance"}));
    Finish(std::move(instance));
}

namespace {

// The action lists the instance starts: each records the file it was loaded
// from when it is started; a file holding "broken" fails to load.
TRecorder<>* gStarted = nullptr;

class TRecordingActionList final : public TPersistentList, public virtual IActionList {
public:
    static const TClassInfo ClassInfo;
    explicit TRecordingActionList(const TCreateArgs& iArgs) : TPersistentList(iArgs) {}
    // The list holds no real items, so the general item interface is enough here.
    TGUID GetItemGUID() override { return IPersistentListItem::IID; }
    std::string GetXMLNodeName() override { return "Actions"; }
    TGUID GetGUID() override { return IActionList::IID; }
    void LoadFromFile(const std::string& iFilename) override {
        // The name is stored before the content is examined, so a list whose loading throws can
        // still report which file it belongs to.
        fFile = std::filesystem::path(iFilename).filename();
        std::ifstream file(iFilename);
        std::string content;
        // Just the first line is read, and it must be exactly "broken" to fail; other content is
        // accepted without being parsed.
        std::getline(file, content);
        if (content == "broken") throw Exception("broken");
    }
    TRef<IAction> GetItem(int iIndex) override { return nullptr; }
    // Left empty, so a list started this way leaves no record; the tests count on ExecuteAsync
    // being used.
    void Execute(int iPlaylist, int iTimeOffset) override {}
    void ExecuteAsync(int iDefaultPlaylist, int iTimeOffset) override {
        // The two numbers are recorded as a sum, so playlist 0 with offset 0 gives
        // "OnAirActions.kva 0".
        if (gStarted) gStarted->Add(fFile + " " + std::to_string(iDefaultPlaylist + iTimeOffset));
    }

private:
    std::string fFile;
};
const TClassInfo TRecordingActionList::ClassInfo =
    TClassInfo::Of<TRecordingActionList>("TRecordingActionList");

// A free function, because the maker table takes a plain function pointer. It cannot carry a
// recorder along, hence the global gStarted.
TRef<IActionList> MakeRecordingActionList(const TRef<IInstanceData>& iInstance) {
    return CreateObject<TRecordingActionList>(iInstance);
}

// Replaces the maker of action lists for the length of a test, so that starting a list leaves a
// record and performs no actions.
class InstanceCommandTest : public InstanceTest {
protected:
    void SetUp() override {
        // The base goes first, since it creates the config folder that the list files are written
        // to.
        InstanceTest::SetUp();
        gStarted = &fStarted;
        fMakers = PlaylistMakers();
        // The change is made on a copy. The untouched table stays in fMakers for TearDown, and the
        // other makers keep working as they are.
        TPlaylistMakers makers = fMakers;
        makers.CreateActionList = &MakeRecordingActionList;
        SetPlaylistMakers(makers);
        for (const char* list : {"OnAir", "OffAir", "PFLOn", "PFLOff"})
            fData.WriteFile(std::string("config/") + list + "Actions.kva", "<Actions/>");
    }
    void TearDown() override {
        // The maker table is global, so it is put back before the recorder and the folder go.
        SetPlaylistMakers(fMakers);
        gStarted = nullptr;
        InstanceTest::TearDown();
    }
    // Records the instance's messages and the logger's entries, in the order sent.
    void Observe(TTestInstance& iInstance) {
        IMessageDispatcher& dispatcher = *iInstance.GetMessageDispatcher();
        fObserver = dispatcher.CreateQueue(
            [this](const TRef<IBaseMessage>& iMessage) {
                const std::string type = iMessage->GetMessageType();
                // A log entry carries its text in the second data item, so GetData(0) would not do
                // here. Types that match neither branch are dropped, which keeps unrelated
                // messages out of the comparison.
                if (type == kMsgLoggerSystemLog)
                    fMessages.Add("log " + iMessage->GetData(1).AsString());
                else if (type.rfind("INSTANCE_", 0) == 0)
                    fMessages.Add(type +
                                  (iMessage->GetDataCount() > 0 ? " " + DataText(iMessage->GetData(0)) : ""));
            },
            true);
        // Instance and logger report to the same queue. With two queues, the order between a
        // change and its log line could not be checked.
        iInstance.AddObserver(fObserver);
        iInstance.GetLogger()->AddObserver(fObserver);
    }
    // Hides the base's Finish and needs Observe to have run. The queue is deleted first, so
    // messages sent during the shutdown no longer reach the handler, which uses this fixture.
    void Finish(TRef<TTestInstance> iInstance) {
        iInstance->GetMessageDispatcher()->DeleteQueue(fObserver);
        InstanceTest::Finish(std::move(iInstance));
    }

    TPlaylistMakers fMakers;
    TRecorder<> fStarted;
    TRecorder<> fMessages;
    TMessageHandle fObserver = 0;
};

} // namespace

// Commands arrive from the remote controller on the dispatch thread; only the
// exact words count.
TEST_F(InstanceCommandTest, OwnCommandsAreExactWords) {
    TRef<TTestInstance> instance = Create();
    instance->Initialize();
    Observe(*instance);
    // The first four parts do nothing: leading blanks, lower case, a trailing blank or a missing
    // text spoil the match. Then one ON AIR switches on, the second changes nothing, and ON/OFF
    // AIR switches off again. The blanks between SYSTEMLOG and its text are dropped.
    instance->GetRemoteController()->ExecuteCommand("  on air;ON AIR ;SYSTEMLOG;systemlog x;SYSTEMLOG  two "
                                                    "words ;ON AIR;ON AIR;ON/OFF AIR;SYSTEMLOG end");
    RunUntilIdle();
    ASSERT_GE(fMessages.Count(), 4u);
    // A part keeps the blanks before its ";".
    EXPECT_EQ(fMessages.Items(), (Texts{"log two words ", "INSTANCE_ONAIRCHANGE true",
                                        "INSTANCE_ONAIRCHANGE false", "log end"}));
    // Each change started its list once, with playlist 0 and offset 0.
    RunUntilIdle();
    ASSERT_GE(fStarted.Count(), 2u);
    EXPECT_EQ(fStarted.Items(), (Texts{"OnAirActions.kva 0", "OffAirActions.kva 0"}));
    EXPECT_FALSE(instance->GetOnAir());
    Finish(std::move(instance));
}

// An end without a start leaves the count at 0, so the next start is still
// announced; a broken list file is a warning and the change stands.
TEST_F(InstanceCommandTest, PreListeningCountStopsAtZero) {
    // Replaces the valid file from SetUp, so just the PFLOn list fails to load.
    fData.WriteFile("config/PFLOnActions.kva", "broken");
    TRef<TTestInstance> instance = Create();
    Observe(*instance);
    // Nothing is announced for this call, nor for the second decrement at 0 further down. The
    // seven calls give on, off and on again.
    EXPECT_EQ(instance->DecPFLCount(), 0);
    EXPECT_EQ(instance->IncPFLCount(), 1);
    EXPECT_EQ(instance->IncPFLCount(), 2);
    EXPECT_EQ(instance->DecPFLCount(), 1);
    EXPECT_EQ(instance->DecPFLCount(), 0);
    EXPECT_EQ(instance->DecPFLCount(), 0);
    EXPECT_EQ(instance->IncPFLCount(), 1);
    const std::string file = fData.Path() + "config/PFLOnActions.kva";
    // The warning directly follows its PFLON message each time, so the file is loaded again at
    // each start and not once for the whole life.
    EXPECT_EQ(fMessages.Items(),
              (Texts{"INSTANCE_PFLON", "log Error loading " + file + ": broken", "INSTANCE_PFLOFF",
                     "INSTANCE_PFLON", "log Error loading " + file + ": broken"}));
    // The broken list still starts, as far as it was loaded.
    RunUntilIdle();
    ASSERT_GE(fStarted.Count(), 3u);
    EXPECT_EQ(fStarted.Items(), (Texts{"PFLOnActions.kva 0", "PFLOffActions.kva 0", "PFLOnActions.kva 0"}));
    Finish(std::move(instance));
}

TEST_F(InstanceTest, CommandListNamesEveryCommandOfTheShape) {
    // Playlist 0 has no section and takes the default of 2 players, so the shape is 2 playlists
    // with 2 players each. The cart wall is off to keep its commands out of the total.
    WriteMainConfig("[General]\nPlaylistCount=2\n[Playlist1]\nPlayerCount=2\n[Cartwall]\nEnabled=off\n");
    fHooks.CreateModules = [](IInstanceData& iInstance) {
        TRef<TTestModule> module = CreateObject<TTestModule>(TRef<IInstanceData>(&iInstance));
        module->fID = "X";
        iInstance.AddModule(module);
    };
    TRef<TTestInstance> instance = Create();
    // Held in a variable because StringsOf takes a plain reference to the list.
    const TRef<IStrings> list = instance->GetCommandList();
    const Texts commands = StringsOf(*list);
    auto has = [&](const std::string& iCommand) {
        return std::find(commands.begin(), commands.end(), iCommand) != commands.end();
    };
    for (const char* command :
         {"PLAYER 2-2 CLOSE", "PLAYER 1-1 START/PAUSE/STOP", "PLAYER 1-2 OPTION AutoLoad ON/OFF",
          "PLAYER 2-1 OPTION ResetHook OFF", "PLAYER 1-1 VOLUME", "ALL PLAYERS STOP",
          "AUTOMATION 2 FORCENEXT", "PFL END MON", "PFL CUEIN PLUS", "PFL ANCHOR DELETE", "EXTRAPFL SAVE KMD",
          "PLAYLIST 1 SWAP 1 2", "PLAYLIST 2 SWAP 1 2", "PLAYLIST 2 OPTION LiveBacktiming ON",
          "PLAYLIST 1 MIXEDITOR NEXT", "ON AIR", "ON/OFF AIR", "TEST X"})
        EXPECT_TRUE(has(command)) << command;
    // Commands that must be absent for this shape. Numbers in commands count from 1, so a player
    // 3-1 would need a third playlist.
    for (const char* command : {"PLAYER 2-2 NEXT", "PLAYER 2-2 PREVIOUS",
                                "PLAYLIST 1 OPTION AllowAutomation ON", "CARTWALL SHOW", "PLAYER 3-1 START"})
        EXPECT_FALSE(has(command)) << command;
    // Players: 4 x (14 + 1 + 63); 2 all players; 16 automation; 69 pre-listening;
    // 2 x 53 playlists; 3 on air; 1 of the module.
    EXPECT_EQ(commands.size(), 312u + 2 + 16 + 69 + 106 + 3 + 1);
    EXPECT_TRUE(
        std::is_sorted(commands.begin(), commands.end(), [](const std::string& a, const std::string& b) {
            // Uses the comparison without case, since a plain string comparison would put capitals
            // ahead of small letters and call a correct list unsorted.
            return CompareTextIgnoreCase(a, b) < 0;
        }));
    Finish(std::move(instance));
}

TEST_F(InstanceTest, CartWallCommandsFollowTheCartPlayers) {
    // The smallest shape: one playlist with one player, and a wall of 1 x 1 = 1 cart player.
    WriteMainConfig("[General]\nPlaylistCount=1\n[Playlist0]\nPlayerCount=1\n[Cartwall]\nPlayerCountX=1\n"
                    "PlayerCountY=1\n");
    TRef<TTestInstance> instance = Create();
    const Texts commands = StringsOf(*instance->GetCommandList());
    auto count = [&](const std::string& iPrefix) {
        // Counts the commands that begin with the prefix; rfind at position 0 does not search
        // further into the text.
        return std::count_if(commands.begin(), commands.end(),
                             [&](const std::string& c) { return c.rfind(iPrefix, 0) == 0; });
    };
    // A swap needs two players, and this playlist has one.
    EXPECT_EQ(count("PLAYLIST 1 SWAP"), 0);
    // 12 of the wall, and for its one player 16 words, its volume and 4 x 3 options.
    EXPECT_EQ(count("CARTWALL "), 12 + 16 + 1 + 12);
    EXPECT_EQ(count("CARTWALL LOAD SET "), 1);
    // Three commands for one option: ON, OFF and ON/OFF.
    EXPECT_EQ(count("CARTWALL 1 OPTION LoopAudio"), 3);
    Finish(std::move(instance));
}
