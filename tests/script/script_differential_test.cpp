// Each program of the corpus runs under Free Pascal in Delphi mode and under
// our interpreter; both must print the same lines. The corpus programs use
// only WriteLn of one string, which our test host supplies, and pull in
// SysUtils for Free Pascal under {$IFDEF FPC}, which our preprocessor does
// not define.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "script_run.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

std::string ReadFile(const std::filesystem::path& iPath)
{
    std::ifstream stream(iPath, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The standard output of a command, with its exit status.
std::string Capture(const std::string& iCommand, int& oStatus)
{
    std::string output;
    FILE* pipe = popen(iCommand.c_str(), "r");
    if (!pipe) {
        oStatus = -1;
        return output;
    }
    char buffer[4096];
    for (size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, read);
    oStatus = pclose(pipe);
    return output;
}

bool HaveFreePascal()
{
    int status;
    Capture("command -v fpc >/dev/null 2>&1", status);
    return status == 0;
}

// The program, compiled by Free Pascal, prints what our interpreter prints.
void ExpectWhatFreePascalPrints(const std::string& iName, const std::string& iProgram)
{
    test::TTempFolder build;
    const std::string source = build.WriteFile(iName + ".pas", iProgram);
    const std::string binary = build.File(iName);
    int status;
    std::string log = Capture("fpc -Mdelphi -Sh -O- -v0 -FE" + build.Path() + " -o" + binary + " " + source + " 2>&1", status);
    ASSERT_EQ(status, 0) << "fpc failed:\n" << log;
    const std::string expected = Capture(binary, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(test::RunScript(iProgram, source), expected);
}

TEST(ScriptDifferential, CorpusPrintsWhatFreePascalPrints)
{
    if (!HaveFreePascal())
        GTEST_SKIP() << "fpc is not installed (scripts/install-deps.sh installs fp-compiler)";
    test::TTempFolder build;
    size_t programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KORVANDI_SCRIPT_CORPUS)) {
        if (entry.path().extension() != ".pas")
            continue;
        ++programs;
        std::string name = entry.path().stem().string();
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
        // 100,000 calls deep: deeper than ThreadSanitizer tracks, and than the
        // smaller script stack of the AddressSanitizer build holds.
        if (name == "recursion")
            continue;
#endif
        std::string binary = build.File(name);
        int status;
        std::string log = Capture("fpc -Mdelphi -Sh -O- -v0 -FE" + build.Path() + " -o" + binary + " " + entry.path().string() + " 2>&1", status);
        ASSERT_EQ(status, 0) << name << ": fpc failed:\n" << log;
        std::string expected = Capture(binary, status);
        std::string actual = test::RunScript(ReadFile(entry.path()), entry.path().string());
        EXPECT_EQ(actual, expected) << name;
    }
    EXPECT_GT(programs, 0u);
}

// Chains of 10,000 terms at one level of each operator kind are no nesting:
// Free Pascal compiles them, and our interpreter runs them to the same
// values. Each chain mixes its operators, so a tree built in the wrong order
// or an operator dropped along the way shows in the result.
TEST(ScriptDifferential, LongOperatorChainsPrintWhatFreePascalPrints)
{
    if (!HaveFreePascal())
        GTEST_SKIP() << "fpc is not installed (scripts/install-deps.sh installs fp-compiler)";
    constexpr int kTerms = 10000;
    auto chain = [](const std::string& iFirst, const std::vector<std::string>& iRest) {
        std::string text = iFirst;
        for (int i = 1; i < kTerms; ++i)
            text += iRest[size_t(i) % iRest.size()];
        return text;
    };
    const std::string program = "program Chains;\n{$IFDEF FPC}uses SysUtils;{$ENDIF}\n"
                                "var s: string; i: Integer; d: Double; b: Boolean;\nbegin\n"
                                "  s := " + chain("''", {" + 'ab'", " + 'c'", " + IntToStr(7)"}) + ";\n"
                                "  WriteLn(IntToStr(Length(s)) + ' ' + Copy(s, 1, 12) + ' ' + Copy(s, Length(s) - 11, 12));\n"
                                "  i := " + chain("0", {" + 1", " + 1", " - 1", " + 3 * 2", " - 4 div 2", " xor 5"}) + ";\n"
                                "  WriteLn(IntToStr(i));\n"
                                "  i := " + chain("1", {" * 3", " mod 1000003", " + 17"}) + ";\n"
                                "  WriteLn(IntToStr(i));\n"
                                "  d := 0.5;\n  d := " + chain("d", {" + 0.25 * d", " - 0.125", " + 1.5 / d"}) + ";\n"
                                "  WriteLn(FloatToStr(d));\n"
                                "  b := " + chain("True", {" and (i > 0)", " or False", " xor False"}) + ";\n"
                                "  WriteLn(BoolToStr(b, True));\n"
                                "end.\n";
    ExpectWhatFreePascalPrints("chains", program);
}

// An "else if" chain of 10,000 branches is one level of nesting: Free Pascal
// compiles it, and our interpreter picks the same branches. Two branches
// hold for most values, so only the first that holds may run.
TEST(ScriptDifferential, LongElseIfChainsPickWhatFreePascalPicks)
{
    if (!HaveFreePascal())
        GTEST_SKIP() << "fpc is not installed (scripts/install-deps.sh installs fp-compiler)";
    std::string program = "program ElseIf;\n{$IFDEF FPC}uses SysUtils;{$ENDIF}\n"
                          "function Pick(n: Integer): string;\nbegin\n";
    for (int i = 0; i < 10000; ++i)
        program += std::string(i ? "  else " : "  ") + "if n = " + std::to_string(i * 37 % 4999) + " then\n    Result := '" +
                   std::to_string(i) + "'\n";
    program += "  else\n    Result := 'none';\nend;\nvar n: Integer;\nbegin\n"
               "  for n := -3 to 5003 do\n    WriteLn(IntToStr(n) + ' ' + Pick(n));\nend.\n";
    ExpectWhatFreePascalPrints("elseif", program);
}

} // namespace
} // namespace korvandi
