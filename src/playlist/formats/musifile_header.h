#pragma once

// The header of MPEG files of an older broadcast system ("MusiFile" files),
// which may carry cue markers, and the MPEG audio frame header needed to turn
// their frame positions into seconds. All integers are little-endian.
//
//   0  "MusiFile"   36  version text, 16 bytes, zero-terminated
//   52 flags (bit 0: marker directory)   54  position of the marker directory
//
// Marker directory (66 bytes): word 0 must be 0; at 58 the position of the
// marker list. Marker list: a count and that many words, 2 x 260 bytes, a
// word, 4 bytes, a word (all skipped), the marker count n, then n records
// of 44 bytes: frame position (signed 32 bits) at 0, type (16 bits) at 6.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace korvandi {

inline constexpr const char* kMusiFileMagic = "MusiFile";
inline constexpr const char* kMusiFileMarkerVersion = "Digas Ver  1.00";

// Marker types of the records.
inline constexpr uint16_t kMusiFileRamp1 = 1;
inline constexpr uint16_t kMusiFileRamp2 = 2;
inline constexpr uint16_t kMusiFileRamp3 = 3;
inline constexpr uint16_t kMusiFileOutro = 4;

struct TMusiFileMarker {
    int32_t Frame;
    uint16_t Type;
};

// Reads iSize bytes at iOffset into oBuffer; false when the file ends before.
using TByteReader = std::function<bool(int64_t iOffset, void* oBuffer, size_t iSize)>;

// The markers of a MusiFile file in file order. A file that is not a
// MusiFile file, has another version text, no marker directory or ends
// early gives what was read up to there; a negative position raises
// ERangeError.
std::vector<TMusiFileMarker> ReadMusiFileMarkers(const TByteReader& iRead);

struct TMPEGAudioHeader {
    int Version;     // 1, 2, or 25 for MPEG 2.5
    int Layer;       // 1 to 3
    int Bitrate;     // kbit/s
    int SampleRate;  // Hz
    int FrameLength; // bytes, without padding
};

// The first MPEG audio frame header found in the first iScanLimit bytes,
// skipping an ID3v2 tag; none when there is none.
std::optional<TMPEGAudioHeader> FindMPEGAudioHeader(const TByteReader& iRead, int64_t iScanLimit = 65536);

// The header of the given stream kind, its frame length computed.
TMPEGAudioHeader MakeMPEGAudioHeader(int iVersion, int iLayer, int iBitrate, int iSampleRate);

// Seconds of iFrames audio frames: frames x frame length / (bit rate / 8) / 1000.
double MPEGFramesToSeconds(int64_t iFrames, const TMPEGAudioHeader& iHeader);

} // namespace korvandi
