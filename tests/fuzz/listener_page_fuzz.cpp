// Feeds arbitrary server pages to the listener-count parser of the Shoutcast
// and Icecast connections. Short pages are checked against a regular
// expression of the same rule; long ones only have to parse without harm.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "streaming/shoutcast_connection.h"

using namespace korvandi;

namespace {

// std::regex recurses per character, so only short pages are compared.
constexpr size_t kComparedLength = 1024;

std::optional<int32_t> Expected(const std::string& iPage, const std::string& iTag) {
    const std::regex pattern("<" + iTag + ">([0-9]+)</" + iTag + ">", std::regex::icase);
    std::smatch match;
    if (!std::regex_search(iPage, match, pattern)) return std::nullopt;
    std::string digits = match[1].str();
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (digits.size() > 10 || std::stoll(digits) > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(std::stoll(digits));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::string page(reinterpret_cast<const char*>(iData), iSize);
    for (const char* tag : {"CURRENTLISTENERS", "Listeners", "n"}) {
        const std::optional<int32_t> count = ParseListenerCount(page, tag);
        if (count && *count < 0) std::abort();
        if (page.size() <= kComparedLength && count != Expected(page, tag)) std::abort();
    }
    return 0;
}
