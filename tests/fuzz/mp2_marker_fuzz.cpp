// Feeds arbitrary bytes to the reader of MusiFile headers and markers and to
// the MPEG audio header search, checking that they never read outside the
// data, raise only the range error of a negative position, and give frame
// lengths and times that make sense. The bytes are read twice: as a whole
// file, and behind a valid header whose marker directory points at them (the
// fuzzer would hardly find the magic text and version itself).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/exception.h"
#include "playlist/formats/musifile_header.h"

using namespace korvandi;

namespace {

constexpr size_t kHeadSize = 84;

std::string WithHeader(std::string_view iBytes) {
    std::string data(kHeadSize, '\0');
    std::memcpy(data.data(), kMusiFileMagic, 8);
    std::memcpy(data.data() + 36, kMusiFileMarkerVersion, std::strlen(kMusiFileMarkerVersion));
    data[52] = 1;
    data[54] = static_cast<char>(kHeadSize); // the directory starts right behind the header
    return data.append(iBytes);
}

void Check(std::string_view iData) {
    const TByteReader read = [&](int64_t iOffset, void* oBuffer, size_t iSize) {
        if (iOffset < 0) std::abort(); // positions are checked before they are followed
        if (static_cast<uint64_t>(iOffset) > iData.size() || iSize > iData.size() - iOffset) return false;
        std::memcpy(oBuffer, iData.data() + iOffset, iSize);
        return true;
    };
    try {
        for (const TMusiFileMarker& marker : ReadMusiFileMarkers(read))
            if (marker.Frame < 0) std::abort();
    } catch (const ERangeError&) {
    }
    if (auto header = FindMPEGAudioHeader(read, 1 << 16)) {
        if (header->Layer < 1 || header->Layer > 3 || header->Bitrate <= 0 || header->SampleRate <= 0 ||
            header->FrameLength <= 0)
            std::abort();
        const double seconds = MPEGFramesToSeconds(0x7FFFFFFF, *header);
        if (!std::isfinite(seconds) || seconds < 0) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    Check(bytes);
    Check(WithHeader(bytes));
    return 0;
}
