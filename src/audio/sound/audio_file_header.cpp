#include "audio/sound/audio_file_header.h"

#include <algorithm>
#include <string_view>

extern "C" {
#include <libavformat/avio.h>
}

namespace korvandi {

namespace {

uint32_t BigEndian(const uint8_t* iBytes, int iCount) {
    uint32_t value = 0;
    for (int i = 0; i < iCount; ++i)
        value = value << 8 | iBytes[i];
    return value;
}

// The chunks of a WAV file the demuxer reads into memory as their header
// claims, their metadata and format. (AIFF's demuxer reads its text chunks
// into blocks it does not clear, which take memory only for the bytes there.)
bool IsReadChunk(std::string_view iId) {
    static constexpr std::string_view kRead[] = {"fmt ", "fact", "LIST", "bext", "id3 ", "ID3 ", "iXML",
                                                 "axml", "cue ", "smpl", "ds64", "SMV0", "adtl"};
    return std::ranges::find(kRead, iId) != std::end(kRead);
}

// A chunk's four-character name as text, other bytes as "?".
std::string ChunkName(const uint8_t* iId) {
    std::string name;
    for (int i = 0; i < 4; ++i)
        name += iId[i] >= 0x20 && iId[i] < 0x7F ? static_cast<char>(iId[i]) : '?';
    return name;
}

} // namespace

std::string OversizedChunk(const TReadAt& iReadAt, int64_t iFileSize) {
    uint8_t head[12];
    if (iFileSize < 12 || !iReadAt(0, head, sizeof(head))) return {};
    const std::string_view kind(reinterpret_cast<const char*>(head), 4);
    const std::string_view form(reinterpret_cast<const char*>(head + 8), 4);
    if ((kind != "RIFF" && kind != "RF64" && kind != "BW64") || form != "WAVE") return {};
    // Enough for any real file; a file of countless tiny chunks is left to
    // the demuxer, which allocates nothing for those.
    constexpr int kMaxChunks = 4096;
    int64_t at = 12;
    for (int n = 0; n < kMaxChunks && at + 8 <= iFileSize; ++n) {
        uint8_t chunk[8];
        if (!iReadAt(at, chunk, sizeof(chunk))) break;
        const std::string_view id(reinterpret_cast<const char*>(chunk), 4);
        const int64_t size =
            static_cast<int64_t>(chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<uint32_t>(chunk[7]) << 24);
        const int64_t left = iFileSize - at - 8;
        if (size > left) {
            if (!IsReadChunk(id)) break; // the audio, or bytes the demuxer skips
            return "its \"" + ChunkName(chunk) + "\" chunk claims " + std::to_string(size) +
                   " bytes, the file holds " + std::to_string(iFileSize);
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

int64_t Mp3GaplessSamples(const uint8_t* iHead, size_t iSize) {
    constexpr int64_t kDecoderDelay = 529;
    if (iSize < 4 || iHead[0] != 0xFF || (iHead[1] & 0xE0) != 0xE0) return -1;
    const int version = iHead[1] >> 3 & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = iHead[1] >> 1 & 3;   // 1: Layer III
    const int bitrate = iHead[2] >> 4;
    if (version == 1 || layer != 1 || bitrate == 0 || bitrate == 15 || (iHead[2] >> 2 & 3) == 3) return -1;
    const bool mpeg1 = version == 3;
    const bool mono = (iHead[3] >> 6) == 3;
    // The tag follows the header and the side information.
    size_t at = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (iSize < at + 8) return -1;
    const std::string_view id(reinterpret_cast<const char*>(iHead + at), 4);
    if (id != "Xing" && id != "Info") return -1;
    const uint32_t flags = BigEndian(iHead + at + 4, 4);
    at += 8;
    if (!(flags & 1)) return -1; // no frame count
    const int64_t frames = BigEndian(iHead + at, 4);
    at += 4;
    if (flags & 2) at += 4;   // byte count
    if (flags & 4) at += 100; // seek table
    if (flags & 8) at += 4;   // quality
    // Encoder version (9 bytes), revision, low-pass, peak, two gains, flags,
    // bit rate (12 bytes), then delay and padding in 12 bits each.
    if (iSize < at + 24) return -1;
    const std::string_view encoder(reinterpret_cast<const char*>(iHead + at), 4);
    if (encoder != "LAME" && encoder != "Lavf" && encoder != "Lavc") return -1;
    const uint32_t pads = BigEndian(iHead + at + 21, 3);
    const int64_t delay = pads >> 12;
    const int64_t padding = pads & 0xFFF;
    const int64_t total = frames * (mpeg1 ? 1152 : 576);
    // Padding shorter than the decoder's delay leaves nothing to drop at the end.
    const int64_t samples = std::min(total + kDecoderDelay - padding, total) - (delay + kDecoderDelay);
    return samples > 0 ? samples : -1;
}

std::vector<uint8_t> Mp3Head(AVIOContext* iIO) {
    constexpr int kHeadSize = 4096;
    std::vector<uint8_t> head;
    const int64_t position = avio_tell(iIO);
    int64_t at = 0;
    for (;;) {
        uint8_t tag[10];
        if (avio_seek(iIO, at, SEEK_SET) < 0 || avio_read(iIO, tag, 10) != 10) break;
        if (tag[0] != 'I' || tag[1] != 'D' || tag[2] != '3') {
            head.resize(kHeadSize);
            avio_seek(iIO, at, SEEK_SET);
            const int got = avio_read(iIO, head.data(), kHeadSize);
            head.resize(static_cast<size_t>(std::max(got, 0)));
            break;
        }
        // Syncsafe size, and a footer when flagged.
        const int64_t size =
            (tag[6] & 0x7F) << 21 | (tag[7] & 0x7F) << 14 | (tag[8] & 0x7F) << 7 | (tag[9] & 0x7F);
        at += 10 + size + ((tag[5] & 0x10) ? 10 : 0);
    }
    avio_seek(iIO, position, SEEK_SET);
    return head;
}

} // namespace korvandi
