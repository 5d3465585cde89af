// Feeds arbitrary text to the field-list rules of the library exchange
// formats and to their line splitting. The first byte picks the delimiter
// (comma, vertical bar or semicolon), the rest is the line. Splitting never
// crashes, and the fields it gives, joined and split again, come back the same.
// The rest split into lines and joined with CR LF splits back into the same lines.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/exchange/db_exchange.h"
#include "fuzz_support.h"

using namespace korvandi;
using namespace korvandi::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    if (iSize == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(iData), iSize);
    static constexpr char kDelimiters[] = {',', '|', ';'};
    const char delimiter = kDelimiters[static_cast<uint8_t>(input[0]) % std::size(kDelimiters)];
    const std::string_view line = input.substr(1);

    const std::vector<std::string> fields = SplitFieldList(line, delimiter);
    const std::string joined = JoinFieldList(fields, delimiter);
    if (SplitFieldList(joined, delimiter) != fields) Fail("fields changed on their way through a line", joined);

    const std::vector<std::string> lines = SplitTextLines(line);
    std::string text;
    for (const std::string& each : lines)
        text += each + "\r\n";
    if (SplitTextLines(text) != lines) Fail("lines changed on their way through a file", text);
    return 0;
}
