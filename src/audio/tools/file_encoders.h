#pragma once

// The in-process file encoders behind the encoder settings. Each raises
// Exception with the reason alone; the settings put the file name around it.

#include <memory>
#include <string>
#include <vector>

#include "audio/tools/file_encoder_settings.h"

namespace korvandi {

struct TEncoderSetup {
    TAudioFormat Stream;
    std::string FileName;
    int Bitrate = 128;
    TEncoderStereoMode Mode = esmStereo;
    // The extra options, split at blanks.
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
