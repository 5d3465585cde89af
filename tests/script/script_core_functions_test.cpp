/*
 * These GoogleTest cases check the functions a script can call for formatting, URL encoding,
 * dates, file search, instance data and starting programs. Some call the C++ function directly
 * with a table of inputs; the others pass script text to RunText, which compiles and executes it
 * against a stub instance. Such a script reports its results with SystemLog, and TScriptLog
 * collects those lines so that a test can compare them, in order, with what it expects. The log
 * hook is global, so a TScriptLog has to exist before the script runs, and only one can be active
 * at a time.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "core/base/application_title.h"
#include "core/base/date_time_format.h"
#include "core/base/system_log.h"
#include "core/instance/instance_factory.h"
#include "core/object/message_dispatcher.h"
#include "script/host/script_core_functions.h"
#include "script/host/script_host.h"
#include "script/host/script_plugins.h"
#include "script/script_error.h"
#include "support/null_instance.h"
#include "support/real_time_wait.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

// Stub instance that answers just what these scripts ask for and leaves the rest to the null base
// class. The clock is a constant whose fraction is exact in binary, so FloatToStr(FakeNow) gives
// "45000.5" on every run.
class TFunctionsInstance final : public test::TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    // Reading an unknown key through operator[] yields an empty string and also adds that key to
    // the map, so fData can hold keys no script ever set.
    std::string GetRuntimeData(const std::string& iKey) override { return fData[iKey]; }
    void SetRuntimeData(const std::string& iKey, const std::string& iValue) override { fData[iKey] = iValue; }
    TDateTime FakeNow() override { return 45000.5; }
    TRef<IModuleList> GetModules() override { return fModules; }

    // Public so that a test can look at what a script stored once the run is over.
    std::map<std::string, std::string> fData;

private:
    TMessageDispatcher fDispatcher;
    // Members are initialised in declaration order, so the factory receives this while fModules
    // does not exist yet.
    TFactory fFactory{this};
    TRef<IModuleList> fModules = MakeRef<TModuleList>();
};

// The lines a script writes with SystemLog, and the errors of the system log.
class TScriptLog {
public:
    // The callback captures this, so the object must stay at its address while it is registered.
    // Only lcError lines get a prefix; an unexpected error therefore shows up as a differing line
    // in the exact comparisons.
    TScriptLog() {
        SetSystemLogProc([this](TLogCategory iCategory, const std::string& iText) {
            std::lock_guard lock(fLock);
            fLines.push_back((iCategory == lcError ? "error: " : "") + iText);
        });
    }
    // Unregisters in the destructor body, which runs before fLines and fLock are destroyed;
    // otherwise a later log line would reach a dead object.
    ~TScriptLog() { SetSystemLogProc(nullptr); }
    // Returns a copy made under the lock, so the caller can compare it while other threads still
    // log.
    std::vector<std::string> Lines() {
        std::lock_guard lock(fLock);
        return fLines;
    }

private:
    std::mutex fLock;
    std::vector<std::string> fLines;
};

// Builds a new script for each call, so two runs share only the instance. Compile and run-time
// failures leave as exceptions, which fail a test that does not catch them.
void RunText(const TRef<IInstanceData>& iInstance, const std::string& iText) {
    TKorvandiScript script(iInstance);
    script.SetScript(iText);
    script.CompileOrRaise();
    script.ExecuteOrRaise();
}

TEST(ScriptCoreFunctions, IntToHexPadsToTheDigitsAndShowsNegativeValuesInTwosComplement) {
    // Digits is a minimum width and does not shorten: 255 with 1 digit stays "FF", and 0x1A2B with
    // 20 gets sixteen zeros in front. Zero or negative widths add no padding. -1 fills all 16
    // digits because the value is 64 bits wide.
    struct TCase {
        int64_t Value;
        int Digits;
        const char* Expected;
    } cases[] = {
        {255, 4, "00FF"}, {255, 0, "FF"}, {255, 1, "FF"}, {0, 0, "0"}, {0, 3, "000"},
        {-1, 2, "FFFFFFFFFFFFFFFF"}, {INT64_MIN, 0, "8000000000000000"}, {0x1A2B, 20, "00000000000000001A2B"},
        {48879, -5, "BEEF"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IntToHexText(c.Value, c.Digits), c.Expected) << c.Value << " with " << c.Digits << " digits";
}

TEST(ScriptCoreFunctions, URLEncodeAndISOWeekThroughAScript) {
    TScriptLog log;
    TRef<IInstanceData> instance = MakeRef<TFunctionsInstance>();
    // URLEncode: blanks, # % & * + / < > [ ] and bytes outside 33..126 are
    // encoded byte by byte; ?, = and : and the rest are kept.
    // ISOWeek: weeks start on Monday, week 1 holds the year's first Thursday.
    RunText(instance, R"(begin
  SystemLog(URLEncode('a b&c'));
  SystemLog(URLEncode('?=:x-y_z.~'));
  SystemLog(URLEncode('#%*+/<>[]'));
  SystemLog(URLEncode(#9 + 'ä' + #127));
  SystemLog(URLEncode(''));
  SystemLog(IntToStr(ISOWeek(EncodeDate(2021, 1, 3))));
  SystemLog(IntToStr(ISOWeek(EncodeDate(2021, 1, 4))));
  SystemLog(IntToStr(ISOWeek(EncodeDate(2020, 12, 31))));
  SystemLog(IntToStr(ISOWeek(EncodeDate(2024, 12, 30))));
  SystemLog(IntToStr(ISOWeek(EncodeDate(2026, 12, 14))));
  SystemLog(IntToHex(255, 4));
end.)");
    // The letter ä is two bytes in UTF-8 and so becomes %C3%A4. The dates sit at year boundaries:
    // 3 January 2021 is a Sunday and still belongs to week 53 of 2020, while 30 December 2024 is a
    // Monday whose Thursday is 2 January 2025, hence week 1.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"a%20b%26c", "?=:x-y_z.~", "%23%25%2A%2B%2F%3C%3E%5B%5D",
                                                     "%09%C3%A4%7F", "", "53", "1", "53", "1", "51", "00FF"}));
}

TEST(ScriptCoreFunctions, FormatTimeValueTakesSecondsAndTruncatesLeadingZeros) {
    // For example, 90 seconds give "00:01:30"; with the mark, "0", "0", ":" and "0" are dropped
    // until the "1" stops it, leaving "1:30". With 5 seconds only the length limit stops it, at
    // "05". Without a mark, 0 seconds as "00:00" lose one zero, because the next "0" is followed
    // by a colon.
    struct TCase {
        const char* Format;
        bool Truncate;
        double Seconds;
        const char* Expected;
    } cases[] = {
        {"hh:nn:ss", false, 90, "00:01:30"},
        {"hh:nn:ss", true, 90, "0:01:30"},       // no mark: a "0" goes while a digit follows it
        {"nn:ss", true, 90, "1:30"},             // no mark: the leading "0" before a digit goes
        {"hh:nn:!ss", true, 90, "1:30"},         // mark: "0", ":" and "." go while longer than "ss"
        {"hh:nn:!ss", true, 5, "05"},            // never shorter than the part after the mark
        {"hh:nn:!ss.zzz", true, 5.25, "05.250"}, // as long as "ss.zzz"
        {"hh:nn:!ss", false, 90, "00:01:30"},    // the mark itself never shows
        {"hh:nn:!ss", true, 3725, "1:02:05"},
        {"nn:ss", true, 0, "0:00"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FormatScriptTimeValue(c.Format, c.Truncate, c.Seconds), c.Expected)
            << c.Format << (c.Truncate ? " truncated, " : ", ") << c.Seconds;

    TScriptLog log;
    // The first line shows that a script's time value is itself a number of seconds: 90 goes in
    // and "90" comes out.
    RunText(MakeRef<TFunctionsInstance>(), R"(begin
  SystemLog(FloatToStr(SecondsToTimeValue(90)));
  SystemLog(FloatToStr(TimeValueToSeconds(SecondsToTimeValue(1.5))));
  SystemLog(FormatTimeValue('nn:ss', True, SecondsToTimeValue(90)));
end.)");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"90", "1.5", "1:30"}));
}

TEST(ScriptCoreFunctions, FindFilesListsAFolderBeforeItsSubfoldersAndNeverAFolder) {
    test::TTempFolder folder;
    // File names are appended directly, so the path has to end with a separator.
    const std::string root = folder.Path();
    std::filesystem::create_directories(root + "sub/deeper");
    // A folder whose name matches the mask, to show that matching alone does not get it listed.
    std::filesystem::create_directories(root + "dir.kvs");
    for (const char* name : {"a.kvs", ".hidden.kvs", "b.txt", "sub/c.kvs", "sub/deeper/d.kvs"})
        std::ofstream(root + name) << "x";
    // A second way into sub. If the search followed the link, c.kvs and d.kvs would be found twice
    // and the count of 4 below would not hold.
    std::filesystem::create_directory_symlink(root + "sub", root + "loop");

    // Sorts only the range from iFrom up to, but not including, iTo, on a copy. The rest keeps the
    // order of the search, which is what the deep case checks.
    auto sorted = [](std::vector<std::string> iNames, size_t iFrom, size_t iTo) {
        std::sort(iNames.begin() + iFrom, iNames.begin() + iTo);
        return iNames;
    };
    const std::vector<std::string> flat = FindMatchingFiles(root + "*.kvs", false);
    EXPECT_EQ(sorted(flat, 0, flat.size()), (std::vector<std::string>{root + ".hidden.kvs", root + "a.kvs"}));
    const std::vector<std::string> deep = FindMatchingFiles(root + "*.kvs", true);
    // Fatal on a mismatch, since sorting the first two entries needs at least two.
    ASSERT_EQ(deep.size(), 4u);
    // The folder's own files first (in the file system's order), then each level below.
    EXPECT_EQ(sorted(deep, 0, 2), (std::vector<std::string>{root + ".hidden.kvs", root + "a.kvs", root + "sub/c.kvs",
                                                            root + "sub/deeper/d.kvs"}));
    EXPECT_EQ(FindMatchingFiles(root + "?.txt", true), (std::vector<std::string>{root + "b.txt"}));
    // A missing folder, and below it a path without a mask, give an empty list rather than an
    // error.
    EXPECT_TRUE(FindMatchingFiles(root + "missing/*.kvs", true).empty());
    EXPECT_TRUE(FindMatchingFiles(root, true).empty());
}

TEST(ScriptCoreFunctions, FindFilesHandsTheScriptTheCoresListOfFullNames) {
    test::TTempFolder folder;
    const std::string root = folder.Path();
    std::filesystem::create_directories(root + "sub/deeper");
    for (const char* name : {"a.kvs", "b.txt", "sub/c.kvs", "sub/deeper/d.kvs"})
        std::ofstream(root + name) << "x";
    TScriptLog log;
    TRef<IInstanceData> instance = MakeRef<TFunctionsInstance>();
    // The path is pasted into a quoted script string, so it must not contain a single quote.
    // Adding to the clone must leave L alone: L still prints its three names while C counts 4.
    const std::string script = "var L, C: IStrings; i: Integer;\n"
                               "begin\n"
                               "  L := FindFiles('" + root + "*.kvs', False);\n"
                               "  SystemLog(IntToStr(L.GetCount) + ' ' + L.GetItem(0));\n"
                               "  L := FindFiles('" + root + "*.kvs', True);\n"
                               "  C := L.Clone;\n"
                               "  C.Add('x');\n"
                               "  for i := 0 to L.GetCount - 1 do SystemLog(L.GetItem(i));\n"
                               "  SystemLog(IntToStr(C.GetCount));\n"
                               "end.";
    RunText(instance, script);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"1 " + root + "a.kvs", root + "a.kvs", root + "sub/c.kvs",
                                                     root + "sub/deeper/d.kvs", "4"}));
}

TEST(ScriptCoreFunctions, InstanceFunctionsReachTheInstanceAndFilesAnswerForThemselves) {
    test::TTempFolder folder;
    std::ofstream(folder.Path() + "here.txt") << "x";
    TScriptLog log;
    // Held by its concrete type, because fData is read after the script has finished.
    TRef<TFunctionsInstance> instance = MakeRef<TFunctionsInstance>();
    // Age starts at 0, so a value above 40000 can only come from FileAge writing to its parameter.
    // The 200 draws check that Random(3) stays within 0 to 2.
    RunText(TRef<IInstanceData>(instance.Get()), R"(var
  Age: TDateTime;
  i: Integer;
  InRange: Boolean;
begin
  SetRuntimeData('Show', 'Morning');
  SystemLog(GetRuntimeData('Show') + '|' + GetRuntimeData('unset') + '|');
  SystemLog(FloatToStr(FakeNow));
  SystemLog(BoolToStr(FileExists(')" + folder.Path() + R"(here.txt'), True));
  SystemLog(BoolToStr(FileExists(')" + folder.Path() + R"('), True));
  Age := 0;
  SystemLog(BoolToStr(FileAge(')" + folder.Path() + R"(here.txt', Age), True) + ' ' + BoolToStr(Age > 40000, True));
  SystemLog(BoolToStr(FileAge(')" + folder.Path() + R"(gone.txt', Age), True));
  InRange := True;
  for i := 1 to 200 do
    if (Random(3) < 0) or (Random(3) > 2) then InRange := False;
  SystemLog(BoolToStr(InRange, True) + ' ' + IntToStr(Random(0)));
  SystemLog(FloatToStr(Exp(0)) + ' ' + FloatToStr(Ln(1)));
  SystemLog(IntToStr(DatabaseCount) + ' ' + BoolToStr(SelectDatabase(0), True));
  SetApplicationTitle('Morning Show');
end.)");
    EXPECT_EQ(RequestedApplicationTitle(), "Morning Show");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Morning||", "45000.5", "True", "False", "True True", "False",
                                                     "True 0", "1 0", "0 False"}));
    EXPECT_EQ(instance->fData["Show"], "Morning");
}

TEST(ScriptCoreFunctions, FunctionsWithoutTheirObjectFailAsRunTimeErrorsOfTheScript) {
    TScriptLog log;
    TRef<IInstanceData> instance = MakeRef<TFunctionsInstance>();
    struct TCase {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"begin RunScript('x.kvs'); end.", "Module not found"},
        {"begin SystemLog(IntToStr(PlaylistCount)); end.", "No engine attached to instance."},
        {"begin SelectPlaylist(0); end.", "No engine attached to instance."},
    };
    for (const TCase& c : cases) {
        try {
            RunText(instance, c.Text);
            ADD_FAILURE() << c.Text << " ran";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Runtime error: (1,"), std::string::npos) << e.what();
        }
    }
    // The errors reach the caller as exceptions only; none is also written to the system log.
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ScriptCoreFunctions, ShellExecuteStartsProgramsWithSplitParametersAndOpensEverythingElse) {
    test::TTempFolder folder;
    // A program found on the search path or by its path gets its parameters split
    // as a command line would be (quotes keep blanks), never through a shell.
    EXPECT_EQ(ShellExecuteCommand("sh", "-c \"echo a; echo b\" x"),
              (std::vector<std::string>{"sh", "-c", "echo a; echo b", "x"}));
    // Empty parameters add no empty argument.
    EXPECT_EQ(ShellExecuteCommand("/bin/sh", ""), (std::vector<std::string>{"/bin/sh"}));
    // Documents, URLs, folders and names that are no program go to the desktop's opener.
    std::ofstream(folder.Path() + "notes.txt") << "x";
    // For the opener the parameters are dropped, and a blank in the target, as in the URL below,
    // does not split it.
    EXPECT_EQ(ShellExecuteCommand(folder.Path() + "notes.txt", "ignored"),
              (std::vector<std::string>{"xdg-open", folder.Path() + "notes.txt"}));
    EXPECT_EQ(ShellExecuteCommand("https://example.org/a b", ""),
              (std::vector<std::string>{"xdg-open", "https://example.org/a b"}));
    EXPECT_EQ(ShellExecuteCommand("no-such-program-here", "x"),
              (std::vector<std::string>{"xdg-open", "no-such-program-here"}));

    // A program really starts: it leaves a file behind (a real process: the
    // test waits for its file, not for a time).
    const std::string marker = folder.Path() + "started";
    TScriptLog log;
    // The double quotes keep the whole echo command as one argument, and it is the started /bin/sh
    // that carries out the redirection. The path stands unquoted in that command, so it must not
    // contain blanks.
    RunText(MakeRef<TFunctionsInstance>(),
        "begin ShellExecuteHidden('/bin/sh', '-c \"echo started > " + marker + "\"'); ShellExecute('" + folder.Path() +
            "gone.txt', ''); end.");
    // Waits for content, not mere existence, because the shell creates the file empty before echo
    // writes to it. On failure file_size returns the largest value, which is above 0, so the error
    // code has to be tested as well.
    test::WaitForFile(
        marker,
        [&] {
            std::error_code error;
            return std::filesystem::file_size(marker, error) > 0 && !error;
        },
        std::chrono::seconds(60));
    EXPECT_EQ(test::ReadWholeFile(marker), "started\n");
    // A document that does not exist: the call returns and logs nothing.
    EXPECT_TRUE(log.Lines().empty());
}

} // namespace
} // namespace korvandi
