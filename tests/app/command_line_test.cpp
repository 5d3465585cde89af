#include <gtest/gtest.h>

#include "app/command_line.h"
#include "platform/platform.h"

using namespace korvandi;

namespace {

using Args = std::vector<std::string>;

struct SplitCase {
    std::string_view text;
    Args expected;
};

} // namespace

TEST(CommandLine, SplitsLikeTheCRuntime) {
    using namespace std::string_view_literals;
    const SplitCase cases[] = {
        {"", {}},
        {" \t\x01\x1f ", {}},
        {"\x01\x1f  abc", {"abc"}},
        {"a b\tc\r\nd", {"a", "b", "c", "d"}},
        {"a\x01"
         "b",
         {"a", "b"}},
        // Quotes open and close inside a word.
        {R"(a"b c"d)", {"ab cd"}},
        // Two quotes alone are an empty argument that counts.
        {R"("")", {""}},
        {R"(a "" b)", {"a", "", "b"}},
        // One backslash before the closing quote escapes it: the quote stays open.
        {R"("C:\data\")", {R"(C:\data")"}},
        {R"("C:\data\" next)", {R"(C:\data" next)"}},
        // Two backslashes give one, and the quote closes.
        {R"("C:\data\\" next)", {R"(C:\data\)", "next"}},
        // Three give one and a literal quote.
        {R"(a\\\"b)", {R"(a\"b)"}},
        // Backslashes not followed by a quote stay as they are.
        {R"(C:\a\\b\)", {R"(C:\a\\b\)"}},
        // Inside quotes blanks and control characters belong to the argument.
        {"\"a\x01\tb\" c", {"a\x01\tb", "c"}},
        {R"("unterminated quote)", {"unterminated quote"}},
        {"\"Gr\xC3\xB6\xC3\x9F"
         "e 1\" x",
         {"Gr\xC3\xB6\xC3\x9F"
          "e 1",
          "x"}},
        // A NUL ends the text.
        {"abc\0def"sv, {"abc"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.text), c.expected) << "text: " << c.text;
}

TEST(CommandLine, CursorStopsAtTheSeparatorWithOrWithoutOutput) {
    std::string_view measured = "  first\tsecond";
    std::string_view copied = measured;
    std::string param = "stale";
    ASSERT_TRUE(GetNextParam(measured));
    ASSERT_TRUE(GetNextParam(copied, &param));
    EXPECT_EQ(param, "first");
    EXPECT_EQ(measured, "\tsecond");
    EXPECT_EQ(copied, measured);

    ASSERT_TRUE(GetNextParam(copied, &param));
    EXPECT_EQ(param, "second");
    EXPECT_FALSE(GetNextParam(copied, &param));
    EXPECT_TRUE(copied.empty());
}

TEST(CommandLine, ProcessArguments) {
    const char* argv[] = {"korvandi", "-mode", "config"};
    SetCommandLineArguments(3, argv);
    EXPECT_EQ(GetParamCount(), 2);
    EXPECT_EQ(GetParamStr(1), "-mode");
    EXPECT_EQ(GetParamStr(2), "config");
    EXPECT_EQ(GetParamStr(3), "");
    // The program's own name is the executable's full file name, not argv[0].
    EXPECT_EQ(GetParamStr(0), GetProgramFileName());
    EXPECT_EQ(GetParamStr(-1), GetProgramFileName());
    SetCommandLineArguments(0, nullptr);
    EXPECT_EQ(GetParamCount(), 0);
}

TEST(CommandLine, ParseReadsRootFolderAndMode) {
    struct Case {
        Args params;
        std::string folder;
        std::string mode;
    };
    const Case cases[] = {
        {{}, "", ""},
        {{"-mode"}, "", ""},
        {{"-mode", "config", "-mode", "tag"}, "", "tag"},
        {{"-mode", "config", "-mode"}, "", "config"},
        {{"-Mode", "config", "-ROOTFOLDER", "/srv/x"}, "", ""},
        // Values are examined too.
        {{"-mode", "-rootfolder", "/srv/x"}, "/srv/x", "-rootfolder"},
        {{"-rootfolder", "/a", "-o", "doc.kvp", "-rootfolder", "/b/c/../d"}, "/b/d", ""},
        {{"-o", "x.kvp", "-mode", "db", "-rootfolder"}, "", "db"},
        {{"-rootfolder", "/a", "-rootfolder", ""}, "", ""},
    };
    for (const auto& c : cases) {
        const TCommandLineOptions options = ParseCommandLine(c.params);
        EXPECT_EQ(options.DataFolder, c.folder) << ::testing::PrintToString(c.params);
        EXPECT_EQ(options.Mode, c.mode) << ::testing::PrintToString(c.params);
    }
}

TEST(CommandLine, RootFolderIsMadeAbsolute) {
    const TCommandLineOptions options = ParseCommandLine(Args{"-rootfolder", "rel/data"});
    EXPECT_EQ(options.DataFolder, ExpandFileName("rel/data"));
    ASSERT_FALSE(options.DataFolder.empty());
    EXPECT_EQ(options.DataFolder.front(), '/');
}

TEST(CommandLine, HelpIsAskedByEitherSwitchButNotAsTheValueOfAnother) {
    const std::pair<Args, bool> cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"-mode", "db", "-h"}, true},
        {{"-rootfolder", "/data", "--help", "-mode", "tag"}, true},
        {{}, false},
        {{"-help"}, false},
        {{"--HELP"}, false},
        {{"-rootfolder", "-h"}, false},
        {{"-mode", "--help"}, false},
        {{"-o", "-h"}, false},
    };
    for (const auto& [params, asked] : cases) {
        std::string line;
        for (const std::string& param : params)
            line += param + " ";
        EXPECT_EQ(HelpRequested(params), asked) << line;
    }
}
