#pragma once

// Internet radio for tests: the bytes of an encoded tone, and ICY metadata
// woven into them as a server sends it to listeners that ask for titles.

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "encode_fixture.h"

namespace korvandi::test {

inline constexpr size_t kMetaInterval = 4096;

// A 440 Hz tone at 0.3 encoded into iFile (the codec follows the extension);
// returns the file's bytes.
inline std::string EncodedTone(const std::string& iFile, double iSeconds, int iRate = 44100,
                               int iChannels = 2,
                               const std::vector<std::pair<std::string, std::string>>& iTags = {}) {
    std::vector<float> samples;
    const auto frames = static_cast<int>(iSeconds * iRate);
    for (int i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(0.3 * std::sin(2 * M_PI * 440.0 * i / iRate));
        for (int c = 0; c < iChannels; ++c)
            samples.push_back(value);
    }
    EncodeFile(iFile, iRate, iChannels, samples, iTags);
    std::ifstream in(iFile, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// One ICY metadata block: a length byte counting 16-byte units, then the text
// padded with zeros.
inline std::string IcyBlock(const std::string& iText) {
    const size_t units = (iText.size() + 15) / 16;
    std::string block(1, static_cast<char>(units));
    block += iText;
    block.resize(1 + units * 16, '\0');
    return block;
}

// Audio bytes with a metadata block after every kMetaInterval of them; the
// first half of the blocks carries iFirst, the rest iSecond (empty blocks in
// between, as servers send when nothing changed).
inline std::string WithIcy(const std::string& iAudio, const std::string& iFirst, const std::string& iSecond) {
    std::string out;
    const size_t blocks = iAudio.size() / kMetaInterval;
    for (size_t b = 0; b * kMetaInterval < iAudio.size(); ++b) {
        out += iAudio.substr(b * kMetaInterval, kMetaInterval);
        if ((b + 1) * kMetaInterval > iAudio.size()) break;
        if (b == 0)
            out += IcyBlock("StreamTitle='" + iFirst + "';StreamUrl='';");
        else if (b == blocks / 2)
            out += IcyBlock("StreamTitle='" + iSecond + "';");
        else
            out += IcyBlock("");
    }
    return out;
}

} // namespace korvandi::test
