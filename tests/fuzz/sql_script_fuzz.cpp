// Feeds arbitrary bytes to the statement splitter of the schema scripts and
// checks what it answers: no empty statement, none with white space at its
// ends, a semicolon, a line break or a comment, and the statements joined
// with semicolons split into the very same statements again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dbadmin/schema_script.h"

using namespace korvandi;

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void Fail(const char* iWhat, const std::string& iStatement) {
    std::fprintf(stderr, "%s: [%s]\n", iWhat, iStatement.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::string_view text(reinterpret_cast<const char*>(iData), iSize);
    const std::vector<std::string> statements = SplitSQLScript(text);
    std::string joined;
    for (const std::string& statement : statements) {
        if (statement.empty()) Fail("empty statement", statement);
        if (IsSpace(statement.front()) || IsSpace(statement.back())) Fail("white space at an end", statement);
        if (statement.find_first_of(";\r\n") != std::string::npos) Fail("separator left inside", statement);
        if (statement.find("--") != std::string::npos) Fail("comment left inside", statement);
        joined += statement + ";";
    }
    if (SplitSQLScript(joined) != statements) Fail("splits differently when joined again", joined);
    return 0;
}
