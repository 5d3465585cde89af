#pragma once

// Writes float frames to a RIFF WAVE file, as 32-bit float or 16- or 32-bit
// PCM. On request the header reserves room for a ds64 chunk (a JUNK chunk),
// so that a file that outgrows 4 GiB is closed as RF64 with its true sizes.
// The header follows the file as it grows: after each second of sound it
// holds the sizes so far and the file's bytes are handed to the system, so
// a file whose writer never closed it (a killed program) still opens with
// all but its last second.

#include <cstdio>
#include <string>
#include <vector>

#include "audio/sound/sound_types.h"

namespace korvandi {

enum class TWaveSampleFormat { Float32, Int16, Int32 };

class TWaveWriter {
public:
    // Creates (or replaces) the file; raises ESoundError when it cannot.
    TWaveWriter(const std::string& iFileName, TAudioFormat iFormat, TWaveSampleFormat iSampleFormat,
                bool iAllowRF64 = false);
    // Closes the file; errors at this point are lost, call Close to see them.
    ~TWaveWriter();
    TWaveWriter(const TWaveWriter&) = delete;
    TWaveWriter& operator=(const TWaveWriter&) = delete;

    // Appends interleaved frames; integer output is rounded and clipped.
    void Write(const float* iSamples, int iFrames);
    // Completes the header with the final sizes and closes the file.
    void Close();

    const std::string& FileName() const { return fFileName; }

private:
    void WriteHeader();
    // Writes the header with the present sizes and goes back to the end.
    void UpdateHeader();
    void Check(bool iOk, const char* iWhat);

    std::string fFileName;
    TAudioFormat fFormat;
    TWaveSampleFormat fSampleFormat;
    bool fAllowRF64;
    std::FILE* fFile = nullptr;
    TFrames fFrames = 0;
    TFrames fNextHeaderUpdate = 0;
    std::vector<uint8_t> fConverted;
};

} // namespace korvandi
