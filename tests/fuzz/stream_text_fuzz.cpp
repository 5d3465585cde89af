// Feeds arbitrary text to the readers of stream texts: an ICY metadata
// packet's StreamTitle, as a station sends it, and an encoder connection's
// option string, as it is split into the encoder program's arguments.
// Checks: a title is UTF-8 whatever the packet held; the split words hold no
// quote, and quoting each word and joining them splits to the same words.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sound/stream_title.h"
#include "core/base/text.h"
#include "fuzz_support.h"
#include "streaming/cast_stream.h"

using namespace korvandi;
using korvandi::test::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::string text(reinterpret_cast<const char*>(iData), iSize);

    std::string title;
    if (ParseStreamTitle(text, title) && !IsValidUTF8(title)) Fail("a stream title is no UTF-8", title);
    // The packet as stations send it, with the bytes as the title.
    if (!ParseStreamTitle("StreamTitle='" + text + "';StreamUrl='';", title)) Fail("no title found", text);

    const std::vector<std::string> words = SplitCommandLine(text);
    std::string joined;
    for (const std::string& word : words) {
        if (word.find('"') != std::string::npos) Fail("a word keeps a quote", word);
        joined += (joined.empty() ? "\"" : " \"") + word + "\"";
    }
    if (SplitCommandLine(joined) != words) Fail("quoted words split differently", joined);
    return 0;
}
