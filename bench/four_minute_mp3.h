#pragma once

// A four-minute 44.1 kHz stereo MP3 at 192 kbit/s (a tone with a slow swell),
// made with our own encoder the first time a benchmark process asks for it.
// It is written under a name of its own and then renamed: a program of
// another benchmark run that plays the file meanwhile reads it whole.

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/tools/file_encoders.h"

namespace korvandi::bench {

inline constexpr int kMP3Rate = 44100;
inline constexpr double kMP3Seconds = 240;

inline const std::string& FourMinuteMP3() {
    static const std::string file = [] {
        const std::string name =
            (std::filesystem::temp_directory_path() / "korvandi-peak-bench.mp3").string();
        const std::string part = name + "." + std::to_string(getpid());
        TEncoderSetup setup;
        setup.Stream = {kMP3Rate, 2};
        setup.FileName = part;
        setup.Bitrate = 192;
        auto encoder = CreateMP3Encoder(setup);
        std::vector<float> block(2 * 4410);
        for (int at = 0; at < kMP3Rate * kMP3Seconds; at += 4410) {
            for (int i = 0; i < 4410; ++i) {
                const double t = static_cast<double>(at + i) / kMP3Rate;
                const float v =
                    static_cast<float>(0.4 * std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(t)));
                block[2 * i] = v;
                block[2 * i + 1] = -v;
            }
            encoder->Write(block.data(), 4410);
        }
        encoder->Stop();
        std::filesystem::rename(part, name);
        return name;
    }();
    return file;
}

} // namespace korvandi::bench
