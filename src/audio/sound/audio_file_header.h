#pragma once

// What an audio file's own header says, read before FFmpeg's demuxer reads
// it: the chunk sizes a WAV file claims and the info tag of an MP3 encoder.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AVIOContext;

namespace korvandi {

// Reads iCount bytes at iOffset of the file; false when it cannot.
using TReadAt = std::function<bool(int64_t iOffset, uint8_t* oBuffer, size_t iCount)>;

// Why a file of iFileSize bytes is refused before the demuxer reads it: a
// WAV (RIFF, RF64, BW64) file whose metadata or format chunk claims more
// bytes than the file holds. Empty for any other file. The audio's own
// chunk may claim more (a recording still being written, or the 0xFFFFFFFF
// of a writer that did not know the length): the file plays as far as it
// goes.
std::string OversizedChunk(const TReadAt& iReadAt, int64_t iFileSize);

// The samples an MP3 decodes to when its first frame is an encoder's info
// tag ("Xing" or "Info") that counts the frames and, in LAME's extension,
// tells the encoder's delay and padding. The demuxer drops that delay and the
// decoder's own 529 samples at the start and the padding at the end, so the
// file plays exactly what was encoded; its duration before decoding is all
// frames, 30-45 ms longer. -1 when iHead (the file from the first frame on)
// holds no such tag.
int64_t Mp3GaplessSamples(const uint8_t* iHead, size_t iSize);

// The first bytes of an MP3's audio, behind its ID3v2 tags; the reading
// position is kept. Empty when the data cannot be read there.
std::vector<uint8_t> Mp3Head(AVIOContext* iIO);

} // namespace korvandi
