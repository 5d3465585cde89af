/*
 * Cuts the title out of an ICY metadata packet and turns its text into UTF-8.
 */
#include "audio/sound/stream_title.h"

#include "core/base/text.h"

namespace korvandi {

namespace {

const std::string kStreamTitleKey = "StreamTitle='";

} // namespace

std::string IcyText(std::string_view iText) {
    return IsValidUTF8(iText) ? std::string(iText) : Windows1252ToUTF8(iText);
}

bool ParseStreamTitle(std::string_view iPacket, std::string& oTitle) {
    const size_t start = iPacket.find(kStreamTitleKey);
    if (start == std::string_view::npos) return false;
    std::string_view rest = iPacket.substr(start + kStreamTitleKey.size());
    // Searching for quote and semicolon together lets a title such as "Don't Go" through whole.
    size_t end = rest.find("';");
    if (end == std::string_view::npos) {
        end = rest.rfind('\'');
        // Without any closing quote the whole remainder is the title.
        if (end == std::string_view::npos) end = rest.size();
    }
    oTitle = IcyText(rest.substr(0, end));
    return true;
}

} // namespace korvandi
