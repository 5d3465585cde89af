#pragma once

// The in-process file encoders behind the encoder settings. Each raises
// Exception with the reason alone; the settings put the file name around it.
// The extra options are those of the external encoders the settings were
// written for (lame, oggenc), applied to the matching settings; an option
// without one is ignored, and the encoder that starts names all it ignored
// in one warning of the system log.

#include <memory>
#include <string>
#include <vector>

#include "audio/tools/file_encoder_settings.h"

namespace korvandi {

// The warning: the file, then the options as written.
inline constexpr const char* kOptionsIgnored = "Encoder options ignored for {}: {}";

struct TEncoderSetup {
    TAudioFormat Stream;
    std::string FileName;
    int Bitrate = 128;
    TEncoderStereoMode Mode = esmStereo;
    // The extra options as words (SplitEncoderOptions).
    std::vector<std::string> Options;
    // Frames taken at most; 0 for no limit.
    TFrames FrameLimit = 0;
    uint64_t ByteLimit = 0;
};

std::unique_ptr<TFileEncoder> CreateMP3Encoder(const TEncoderSetup& iSetup);
std::unique_ptr<TFileEncoder> CreateOggVorbisEncoder(const TEncoderSetup& iSetup);
// 16 or 32 bits per sample.
std::unique_ptr<TFileEncoder> CreateWaveEncoder(const TEncoderSetup& iSetup, int iBits);

} // namespace korvandi
