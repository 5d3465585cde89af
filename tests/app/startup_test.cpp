/*
 * Checks how the program starts, on two levels. The ProgramMainTest cases call ProgramMain inside
 * the test process with a fake instance, whose kinds and failures a TFakeSetup chooses, then
 * compare the exit status, the message box texts and the calls gathered in a TFakeLog. The Program
 * cases run the built binary through the shell and look at its status, its output and the files it
 * leaves. The remaining tests call the data folder rule, the default mode and the adapter of a
 * real instance directly. In the cases here status 1 means a start that failed and 2 a mode that
 * was not found.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>

#include "app/command_line.h"
#include "app/instance_adapter.h"
#include "app/startup.h"
#include "core/base/message_box.h"
#include "core/contracts/main_window_class.h"
#include "core/object/factory.h"
#include "platform/crash_reporter.h"
#include "support/temp_folder.h"

using korvandi::test::ReadWholeFile;
using korvandi::test::TTempFolder;

using namespace korvandi;

namespace {

// Held by shared_ptr in the test and in the fakes, so it can still be read after ProgramMain has
// destroyed the instance it was given.
struct TFakeLog {
    std::vector<std::string> Calls;
    std::vector<std::string> MadeWith; // data folders the maker was called with
    // Holds no reference, so it is good for comparing addresses but not for use after the instance
    // may be gone.
    IInstanceData* RanWith = nullptr;  // the instance the last kind ran with
};

// A main window kind that shows nothing: Run only writes to the log. The tag is separate from the
// ID so that a test can tell two kinds with the same ID apart.
class TFakeKind final : public TInterfacedObject, public IMainWindowClass {
public:
    TFakeKind(std::string iID, std::string iTag, std::shared_ptr<TFakeLog> iLog)
        : fID(std::move(iID)), fTag(std::move(iTag)), fLog(std::move(iLog)) {}
    std::string GetClassID() override { return fID; }
    // False lets these kinds run on a machine without a display.
    bool NeedsDisplay() override { return false; }
    void Run(const TRef<IInstanceData>& iInstance) override {
        fLog->Calls.push_back("Run " + fTag);
        fLog->RanWith = iInstance.Get();
    }
    std::string GetClassDescription() override { return fID; }
    std::string GetClassTypeDescription() override { return fID; }
    std::string GetClassCategory() override { return {}; }
    int GetClassPriority() override { return 0; }
    void InitializeClass(IInstanceData*) override {}
    TRef<IInterface> CreateInstance(const TRef<IInstanceData>&) override { return nullptr; }
    TRef<IInterface> CreateInstanceWithParameters(const TRef<IInstanceData>&, const TVariantArray&) override {
        return nullptr;
    }

private:
    std::string fID, fTag;
    std::shared_ptr<TFakeLog> fLog;
};

// Every field has a default, so a test names just the ones it cares about. Designated initialisers
// must keep the order of declaration: KindIDs before LayoutExists, FreezeTimeout before the throw
// flags.
struct TFakeSetup {
    std::vector<std::string> KindIDs = {}; // kinds are tagged "<id>#<position>"
    bool LayoutExists = false;
    std::optional<int> FreezeTimeout = std::nullopt; // the stored "FreezeTimeout", if any
    bool ThrowInMaker = false;
    bool ThrowInInitialize = false;
};

// Plays the configured instance for ProgramMain: it answers from its TFakeSetup and logs
// Initialize and Finalize, so that their order around Run can be compared.
class TFakeInstance final : public IStartupInstance {
public:
    TFakeInstance(TFakeSetup iSetup, std::shared_ptr<TFakeLog> iLog)
        : fSetup(std::move(iSetup)), fLog(std::move(iLog)) {}

    void Initialize() override {
        // Logged before the throw, so a failed Initialize still leaves its entry.
        fLog->Calls.push_back("Initialize");
        if (fSetup.ThrowInInitialize) throw std::runtime_error("no database");
    }
    void Finalize() override { fLog->Calls.push_back("Finalize"); }
    int ReadInteger(const std::string& iCategory, const std::string& iSection, const std::string& iKey,
                    int iDefault) override {
        // Only this one setting can be stored; any other key, and this one when unset, gives the
        // caller's default, as a missing entry would.
        if (iCategory == "Korvandi" && iSection == "Options" && iKey == "FreezeTimeout" &&
            fSetup.FreezeTimeout)
            return *fSetup.FreezeTimeout;
        return iDefault;
    }
    bool CategoryExists(const std::string& iName) override {
        return iName == "layout" && fSetup.LayoutExists;
    }
    std::vector<TRef<IFactoryClass>> GetMainWindowClasses() override {
        std::vector<TRef<IFactoryClass>> kinds;
        // The size is read before the new kind is added, so the tags count from 0: the IDs a, b, a
        // become a#0, b#1 and a#2.
        for (const auto& id : fSetup.KindIDs)
            kinds.push_back(MakeRef<TFakeKind>(id, id + "#" + std::to_string(kinds.size()), fLog));
        return kinds;
    }
    // Null here, so the check that a kind gets the right instance is made with a real one in the
    // InstanceAdapter test.
    TRef<IInstanceData> GetInstance() override { return nullptr; }

private:
    TFakeSetup fSetup;
    std::shared_ptr<TFakeLog> fLog;
};

class ProgramMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Collects the texts instead of showing boxes. The handler captures this fixture, so
        // TearDown has to remove it before the fixture is destroyed.
        SetMessageBoxHandler([this](const std::string& iText) { fMessages.push_back(iText); });
    }
    void TearDown() override {
        SetMessageBoxHandler(nullptr);
        // The pointers handed over in Run refer to strings that ended with it; the next test must
        // not start with them.
        SetCommandLineArguments(0, nullptr);
    }

    // Runs ProgramMain with "korvandi" followed by iArgs and a fake instance.
    int Run(std::vector<std::string> iArgs, TFakeSetup iSetup = {}) {
        // Has to come before the pointers are taken: inserting moves the strings and would leave
        // earlier c_str() results dangling.
        iArgs.insert(iArgs.begin(), "korvandi");
        std::vector<const char*> argv;
        for (const auto& arg : iArgs)
            argv.push_back(arg.c_str());
        // The count is the vector's size, with no null pointer after the last argument. The
        // strings stay alive until ProgramMain returns.
        SetCommandLineArguments(static_cast<int>(argv.size()), argv.data());
        auto log = fLog;
        return ProgramMain(
            [iSetup, log](const std::string& iDataFolder) -> std::unique_ptr<IStartupInstance> {
                // Noted before the possible throw, so an empty MadeWith proves that the maker was
                // not called at all.
                log->MadeWith.push_back(iDataFolder);
                if (iSetup.ThrowInMaker) throw std::runtime_error("cannot read config");
                return std::make_unique<TFakeInstance>(iSetup, log);
            });
    }

    TTempFolder fTemp;
    std::shared_ptr<TFakeLog> fLog = std::make_shared<TFakeLog>();
    std::vector<std::string> fMessages;
};

using Calls = std::vector<std::string>;

} // namespace

TEST(DataFolder, Rule) {
    TTempFolder portable, plain, appData;
    std::filesystem::create_directory(portable.Path() + "config");
    // Path() ends with a slash; this copy lacks it, to show that the rule adds the separator
    // itself.
    const std::string appDataNoSlash = appData.Path().substr(0, appData.Path().size() - 1);

    // A folder from the command line is used whether or not it holds config.
    EXPECT_EQ(SettleDataFolder("/srv/radio", portable.Path(), appData.Path(), 1, 2), "/srv/radio/");
    // A slash already there is not doubled, and the result is the same as without one.
    EXPECT_EQ(SettleDataFolder("/srv/radio/", plain.Path(), appData.Path(), 1, 2), "/srv/radio/");
    // A program folder with config is a portable installation.
    EXPECT_EQ(SettleDataFolder("", portable.Path(), appData.Path(), 1, 2), portable.Path());
    // The program folder is recognised without its final slash too, and the result still ends with
    // one.
    EXPECT_EQ(
        SettleDataFolder("", portable.Path().substr(0, portable.Path().size() - 1), appData.Path(), 1, 2),
        portable.Path());
    // Otherwise the versioned folder below the application data folder.
    EXPECT_EQ(SettleDataFolder("", plain.Path(), appData.Path(), 3, 14), appData.Path() + "Korvandi/3.14/");
    // Version 0 and 1 gives "0.1": a zero part is still written out.
    EXPECT_EQ(SettleDataFolder("", plain.Path(), appDataNoSlash, 0, 1), appData.Path() + "Korvandi/0.1/");
}

TEST(DefaultModeRule, LayoutCategoryFileChoosesLayout) {
    TTempFolder data;
    // The config folder alone is not enough for layout mode; the first expectation runs with it
    // empty.
    std::filesystem::create_directory(data.Path() + "config");
    const auto instance = MakeKorvandiInstance(data.Path());
    EXPECT_EQ(DefaultMode(*instance), "playout");
    // The same instance answers differently once the file is there, so the category is looked up
    // at each call and not remembered from the first.
    data.WriteFile("config/layout.ini");
    EXPECT_EQ(DefaultMode(*instance), "layout");
}

TEST(InstanceAdapter, FindsTheKindsTheModulesRegisteredAndRunsThemWithTheInstance) {
    TTempFolder data;
    // The category Korvandi is read from the file of that name. The value is in seconds: the 7
    // comes back as 7000 milliseconds below.
    data.WriteFile("config/Korvandi.ini", "[Options]\nFreezeTimeout=7\n");
    const auto adapter = MakeKorvandiInstance(data.Path());
    adapter->Initialize();
    const auto log = std::make_shared<TFakeLog>();
    IFactory& factory = *adapter->GetInstance()->GetFactory();
    // Registered after Initialize through the instance's own factory, the way for the adapter to
    // find it by category.
    factory.RegisterClass(kMainWindowClassCategory, MakeRef<TFakeKind>("test", "test#0", log), 0);
    EXPECT_EQ(ReadFreezeTimeout(*adapter), 7000u);
    const TRef<IMainWindowClass> kind = FindMainWindowClass(*adapter, "test");
    ASSERT_TRUE(kind);
    kind->Run(adapter->GetInstance());
    EXPECT_EQ(log->Calls, Calls{"Run test#0"});
    EXPECT_EQ(log->RanWith, adapter->GetInstance().Get());
    adapter->Finalize();
    // After Finalize the stored 7 is no longer seen and the default of 60 seconds applies.
    EXPECT_EQ(ReadFreezeTimeout(*adapter), 60000u);
}

// Neither "new" nor "new/x" exists at first, so the start must make nested folders. From the
// second case on they exist already, which must be accepted as well.
TEST_F(ProgramMainTest, CreatesFoldersAndHandsSettingsToTheCrashReporter) {
    const std::string data = fTemp.Path() + "new/x/";
    struct Case {
        std::optional<int> stored;
        uint64_t expectedMs;
    };
    // No stored value gives 60 seconds, 7 gives 7000 ms, 0 stays 0, and the negative -5 is raised
    // to 0 instead of wrapping round in the unsigned result.
    for (const Case& c : {Case{std::nullopt, 60000}, Case{7, 7000}, Case{0, 0}, Case{-5, 0}}) {
        fLog->Calls.clear();
        fLog->MadeWith.clear();
        TFakeSetup setup{.KindIDs = {"playout"}, .FreezeTimeout = c.stored};
        EXPECT_EQ(Run({"-rootfolder", fTemp.Path() + "new/x", "-mode", "playout"}, setup), 0);
        EXPECT_EQ(GetFreezeTimeout(), c.expectedMs);
        EXPECT_EQ(fLog->Calls, (Calls{"Initialize", "Run playout#0", "Finalize"}));
    }
    // The log is cleared for each case, so this is the last one: the maker was called once, with
    // the slash that the argument lacked.
    EXPECT_EQ(fLog->MadeWith, Calls{data});
    EXPECT_TRUE(std::filesystem::is_directory(data + "config"));
    EXPECT_EQ(GetBugReportFile(), data + "bugreport.txt");
    EXPECT_TRUE(fMessages.empty());
}

TEST_F(ProgramMainTest, ChoosesTheLastKindWithExactlyTheModeName) {
    struct Case {
        std::vector<std::string> args;
        bool layoutExists;
        std::string ran;
    };
    // The kinds are a#0, b#1, a#2, playout#3 and layout#4. Mode "a" fits positions 0 and 2, and
    // the later one wins. Without a mode the layout category decides between playout and layout.
    // "-Mode" with a capital is not taken as the option, so the last case falls back to the
    // default.
    const Case cases[] = {
        {{"-mode", "a"}, false, "Run a#2"},     {{"-mode", "b"}, false, "Run b#1"},
        {{}, false, "Run playout#3"},           {{}, true, "Run layout#4"},
        {{"-Mode", "a"}, true, "Run layout#4"},
    };
    for (const auto& c : cases) {
        fLog->Calls.clear();
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-rootfolder", fTemp.Path()});
        const int status =
            Run(args, {.KindIDs = {"a", "b", "a", "playout", "layout"}, .LayoutExists = c.layoutExists});
        EXPECT_EQ(status, 0);
        EXPECT_EQ(fLog->Calls, (Calls{"Initialize", c.ran, "Finalize"})) << ::testing::PrintToString(c.args);
    }
    EXPECT_TRUE(fMessages.empty());
}

TEST_F(ProgramMainTest, UnknownModeIsReportedBeforeAnyFolderIsMadeAndTheInstanceStillFinalized) {
    // The kind is "a" and the mode "A": names are compared with case.
    EXPECT_EQ(Run({"-rootfolder", fTemp.Path() + "new", "-mode", "A"}, {.KindIDs = {"a"}}), 2);
    EXPECT_EQ(fMessages, Calls{"Mode \"A\" is not available in this version or edition."});
    // No "Initialize" before it: the mode is looked for first, yet an instance that was made is
    // finalized all the same.
    EXPECT_EQ(fLog->Calls, Calls{"Finalize"});
    EXPECT_FALSE(std::filesystem::exists(fTemp.Path() + "new"));
}

TEST_F(ProgramMainTest, InstanceFailureEndsWithoutFinalize) {
    EXPECT_EQ(Run({"-rootfolder", fTemp.Path()}, {.KindIDs = {"playout"}, .ThrowInMaker = true}), 1);
    // No instance came into being, so nothing could be called on it. The empty log also lets the
    // next run be checked without clearing.
    EXPECT_TRUE(fLog->Calls.empty());
    EXPECT_EQ(Run({"-rootfolder", fTemp.Path()}, {.KindIDs = {"playout"}, .ThrowInInitialize = true}), 1);
    // An instance whose Initialize threw is not finalized.
    EXPECT_EQ(fLog->Calls, Calls{"Initialize"});
    EXPECT_EQ(fMessages, (Calls{"Error creating Korvandi instance: cannot read config",
                                "Error creating Korvandi instance: no database"}));
}

TEST_F(ProgramMainTest, UncreatableFoldersEndTheProgram) {
    // A regular file, so no folder can be made below it, whatever rights the test runs with.
    const std::string blocker = fTemp.WriteFile("file");
    const TFakeSetup setup{.KindIDs = {"playout"}};
    EXPECT_EQ(Run({"-rootfolder", blocker + "/x"}, setup), 1);
    // The data folder exists but "config" is taken by a file.
    fTemp.WriteFile("data/config");
    EXPECT_EQ(Run({"-rootfolder", fTemp.Path() + "data"}, setup), 1);
    EXPECT_EQ(fMessages, (Calls{"Fatal: Unable to create root folder " + blocker + "/x/",
                                "Fatal: Unable to create config folder " + fTemp.Path() + "data/config"}));
    // Found before the instance is made.
    EXPECT_TRUE(fLog->MadeWith.empty());
}

namespace {

struct TRunResult {
    // Stays -1 when the program was ended by a signal and so has no exit code.
    int status = -1;
    std::string output;
};

// Runs the real program with its standard output and error captured; one
// that has not ended after a minute is stopped (status 124).
TRunResult RunProgram(const std::string& iArgs, const TTempFolder& iTemp) {
    // Lies beside the data folders and not in them, so that a test can still expect a data folder
    // to be empty.
    const std::string outFile = iTemp.Path() + "output.txt";
    // The result is a wait status and not the exit code, so it must be taken apart with the macros
    // below. Standard output is redirected first, so that 2>&1 sends errors to the same file.
    const int raw = std::system(
        ("timeout 60 " + std::string(KORVANDI_BINARY) + " " + iArgs + " >" + outFile + " 2>&1").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWholeFile(outFile)};
}

} // namespace

// The start ends at once and leaves the data folder as it was: not made, or
// there and empty.
TEST(Program, ReportsAModeItDoesNotHaveWithoutMakingTheDataFolder) {
    TTempFolder temp;
    std::filesystem::create_directory(temp.Path() + "empty");
    for (const char* data : {"new/x", "empty"}) {
        SCOPED_TRACE(data);
        const TRunResult result = RunProgram("-rootfolder " + temp.Path() + data + " -mode nosuchmode", temp);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.output, "Mode \"nosuchmode\" is not available in this version or edition.\n");
    }
    // Checks the parent: not even the first part of "new/x" may have been made.
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "new"));
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path() + "empty"));
}

TEST(Program, UncreatableRootFolderIsFatal) {
    TTempFolder temp;
    const std::string blocker = temp.WriteFile("file");
    const TRunResult result = RunProgram("-rootfolder " + blocker + "/x", temp);
    EXPECT_EQ(result.status, 1);
    // The message names the settled folder, with the slash that the argument did not have.
    EXPECT_EQ(result.output, "Fatal: Unable to create root folder " + blocker + "/x/\n");
}

// A configuration file that is a named pipe: reading it would wait for a
// writer that never comes.
TEST(Program, AConfigurationFileThatIsNoRegularFileEndsTheStartWithItsName) {
    TTempFolder temp;
    // mkfifo makes no parent folders, so they have to exist first.
    std::filesystem::create_directories(temp.Path() + "data/config");
    const std::string pipe = temp.Path() + "data/config/Korvandi.ini";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The unknown mode tells the outcomes apart: 1 means the file stopped the start, 2 that it was
    // passed over, and 124 that the program hung on the pipe.
    const TRunResult result = RunProgram("-rootfolder " + temp.Path() + "data -mode nosuchmode", temp);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output,
              "Error creating Korvandi instance: Cannot open file \"" + pipe + "\". Not a regular file\n");
}

// The real instance over a data folder with a system log file: the start and
// every module are logged before the mode is looked for, and the program
// still finalises and ends normally.
TEST(Program, LogsItsStartAndModulesToTheSystemLogFile) {
    TTempFolder temp;
    const std::string log = temp.Path() + "system.log";
    temp.WriteFile("data/config/Korvandi.ini", "[SystemLogFile]\nFilename=" + log + "\n");
    const TRunResult result = RunProgram("-rootfolder " + temp.Path() + "data -mode nosuchmode", temp);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "Mode \"nosuchmode\" is not available in this version or edition.\n");
    const std::string text = ReadWholeFile(log);
    // Only the fixed text before the version number is searched for, so a new version does not
    // break the test.
    const size_t starting = text.find("\tInformation\tKorvandi Version ");
    ASSERT_NE(starting, std::string::npos) << text;
    EXPECT_NE(text.find(" is starting...\r\n", starting), std::string::npos);
    // Each module line must stand after the one before, the first after the starting line, so the
    // order of the names below is part of what is tested.
    size_t previous = starting;
    for (const char* module : {"CoreGUI", "BassAudio", "Events", "MultiInstance"}) {
        const size_t line = text.find(std::string("\tStatus\tLoading module ") + module + "...\r\n");
        // Must end the test here: npos is the largest size_t, so a missing line would pass the
        // comparison that follows.
        ASSERT_NE(line, std::string::npos) << module;
        EXPECT_GT(line, previous) << module;
        previous = line;
    }
}
