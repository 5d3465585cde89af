#pragma once

// Fuzz inputs for text formats whose keywords sit inside a library the fuzzer
// cannot look into: each line's first byte picks one of the given starts,
// the rest of the line follows, and iLineEnd ends every line.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace korvandi::fuzz {

inline std::string WithLineStarts(std::string_view iBytes, std::span<const char* const> iStarts,
                                  std::string_view iLineEnd) {
    std::string result;
    size_t start = 0;
    while (start < iBytes.size()) {
        size_t end = iBytes.find('\n', start);
        if (end == std::string_view::npos) end = iBytes.size();
        const std::string_view line = iBytes.substr(start, end - start);
        if (!line.empty()) {
            result += iStarts[static_cast<unsigned char>(line[0]) % iStarts.size()];
            result += line.substr(1);
        }
        result += iLineEnd;
        start = end + 1;
    }
    return result;
}

} // namespace korvandi::fuzz
