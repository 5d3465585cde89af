/*
 * Checks how conditional directives choose text and how include files are found, read and refused.
 * A helper runs the preprocessor and lists the surviving identifiers with the file and row they
 * came from, or the error that stopped it. The include tests build real files in temporary folders
 * and pass a file reader to the preprocessor, while the conditional test works without one.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "script/script_preprocessor.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

using test::TTempFolder;

// The identifiers of the program with the file and row each came from.
std::string Tokens(TPreprocessor& ioPreprocessor, const std::string& iFile, const std::string& iText)
{
    std::string out;
    try {
        // Run processes the whole input before the loop sees a token, so a failing text yields
        // just the error: the x ahead of the self-include in self.pas never shows up. File names
        // are cut to their last part because the temporary folder differs between runs.
        for (const TToken& token : ioPreprocessor.Run(iFile, iText))
            if (token.Kind == TTokenKind::Ident)
                out += token.Text + "@" + std::filesystem::path(token.Pos.File).filename().string() + ":" + std::to_string(token.Pos.Row) + " ";
    } catch (const TScriptSyntaxError& error) {
        out += "error " + std::filesystem::path(error.Pos.File).filename().string() + "(" + std::to_string(error.Pos.Row) + ") " + error.Text;
    }
    return out;
}

TEST(ScriptPreprocessor, ConditionalDefines)
{
    // Names of defines ignore case. In a skipped branch includes are not opened, so the missing
    // file does no harm, but nested conditionals are still matched with their own $ENDIF. A second
    // $ELSE is reported like one without $IFDEF.
    struct TCase {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"{$DEFINE X} {$IFDEF x} a {$ELSE} b {$ENDIF} c", "a@m:1 c@m:1 "},
        {"{$IFDEF X} a {$ELSE} b {$ENDIF}", "b@m:1 "},
        {"{$IFNDEF X} a {$ENDIF}", "a@m:1 "},
        {"{$IFDEF A} {$IFDEF B} x {$ELSE} y {$ENDIF} {$ELSE} z {$ENDIF}", "z@m:1 "},
        {"{$DEFINE A} {$IFDEF A} {$IFDEF B} x {$ELSE} y {$ENDIF} {$ENDIF}", "y@m:1 "},
        {"{$DEFINE A} {$UNDEF A} {$IFDEF A} x {$ENDIF}", ""},
        {"{$IFDEF A} {$I missing.pas} {$ENDIF} ok", "ok@m:1 "},
        {"{$mode delphi}{$H+} a", "a@m:1 "},
        {"{$IFDEF A} x", "error m(1) Missing {$ENDIF}"},
        {"{$ENDIF}", "error m(1) {$ENDIF} without {$IFDEF}"},
        {"{$IFDEF A}{$ELSE}{$ELSE}{$ENDIF}", "error m(1) {$ELSE} without {$IFDEF}"},
    };
    for (const TCase& c : cases) {
        // A new preprocessor for each case keeps the defines of one row out of the next.
        TPreprocessor preprocessor(nullptr);
        EXPECT_EQ(Tokens(preprocessor, "m", c.Text), c.Expected) << c.Text;
    }
}

TEST(ScriptPreprocessor, IncludesResolveAgainstTheMainScriptNotTheCurrentFolder)
{
    TTempFolder root, scripts, elsewhere;
    root.WriteFile("lib/common.pas", "fromroot");
    // The empty first row puts the identifier on row 2, which shows that rows are counted within
    // the included file.
    scripts.WriteFile("sub/helper.pas", "\n  helper");
    std::string main = scripts.WriteFile("main.pas");
    std::string before = std::filesystem::current_path().string();
    // The process moves to a folder that holds neither include file, so a lookup relative to the
    // current folder would fail.
    ASSERT_EQ(chdir(elsewhere.Path().c_str()), 0);
    TPreprocessor preprocessor(FileIncludeReader(root.Path(), main));
    std::string tokens = Tokens(preprocessor, main, "a {$I sub\\helper.pas} b {$INCLUDE $rootfolder\\lib\\common.pas} c");
    EXPECT_EQ(std::filesystem::current_path().string() + "/", elsewhere.Path()) << "includes never change the current folder";
    // The current folder belongs to the whole process, so it is restored before the temporary
    // folders are removed and other tests run. The check above is non-fatal, which means this line
    // is reached even if it fails.
    ASSERT_EQ(chdir(before.c_str()), 0);
    EXPECT_EQ(tokens, "a@main.pas:1 helper@helper.pas:2 b@main.pas:1 fromroot@common.pas:1 c@main.pas:1 ");
}

TEST(ScriptPreprocessor, RootFolderPrefixIsExactCase)
{
    // With other capitals the prefix is an ordinary name below the main script's folder.
    // Backslashes become slashes, '..' is resolved, and an absolute path is kept as it is.
    EXPECT_EQ(ResolveIncludeName("$rootfolder\\a\\b.pas", "/root/", "/s/main.pas"), "/root/a/b.pas");
    EXPECT_EQ(ResolveIncludeName("$RootFolder\\b.pas", "/root/", "/s/main.pas"), "/s/$RootFolder/b.pas");
    EXPECT_EQ(ResolveIncludeName("../x.pas", "/root/", "/s/t/main.pas"), "/s/x.pas");
    EXPECT_EQ(ResolveIncludeName("/abs/x.pas", "/root/", "/s/main.pas"), "/abs/x.pas");
}

TEST(ScriptPreprocessor, BadIncludesAreCompileErrors)
{
    TTempFolder folder;
    std::string main = folder.WriteFile("main.pas");
    folder.WriteFile("self.pas", "x {$I self.pas}");
    folder.WriteFile("a.pas", "{$I b.pas}");
    folder.WriteFile("b.pas", "{$I a.pas}");
    folder.WriteFile("deep.pas", "{$I deep2.pas}");
    folder.WriteFile("deep2.pas", "{$I deep3.pas}");
    folder.WriteFile("deep3.pas", "{$I deep4.pas}");
    folder.WriteFile("deep4.pas", "z");
    folder.WriteFile("big.pas", std::string(2000, 'x'));
    std::filesystem::create_directory(folder.File("dir.pas"));
    // A named pipe nobody writes would hold the compiler for good.
    ASSERT_EQ(mkfifo(folder.File("pipe.pas").c_str(), 0600), 0);
    // An error is placed in the file holding the directive, so the cycle from a.pas through b.pas
    // is reported in b.pas. An oversized file is reported under its own name.
    struct TCase {
        const char* Text;
        std::string Expected;
    } cases[] = {
        {"{$I self.pas}", "error self.pas(1) Include cycle: '" + folder.File("self.pas") + "' includes itself"},
        {"{$I main.pas}", "error main.pas(1) Include cycle: '" + main + "' includes itself"},
        {"{$I a.pas}", "error b.pas(1) Include cycle: '" + folder.File("a.pas") + "' includes itself"},
        {"{$I missing.pas}", "error main.pas(1) Unable to read include file 'missing.pas'"},
        {"{$I dir.pas}", "error main.pas(1) Unable to read include file 'dir.pas'"},
        {"{$I pipe.pas}", "error main.pas(1) Unable to read include file 'pipe.pas'"},
        {"{$I}", "error main.pas(1) File name expected"},
        {"{$I deep.pas}", "error deep3.pas(1) Includes nested too deep (more than 3)"},
        {"{$I big.pas}", "error big.pas(1) Source too large (more than 1000 bytes)"},
    };
    for (const TCase& c : cases) {
        // The limits are three levels and 1000 bytes. deep.pas, deep2.pas and deep3.pas use up the
        // levels, so the include of deep4.pas fails inside deep3.pas; big.pas has 2000 bytes.
        TPreprocessor preprocessor(FileIncludeReader("", main), TPreprocessorLimits{3, 1000});
        EXPECT_EQ(Tokens(preprocessor, main, c.Text), c.Expected) << c.Text;
    }
}

} // namespace
} // namespace korvandi
