#pragma once

// What the sound layer is built on, for the audio configuration windows: the
// libraries it decodes, plays and converts with, each with the version that
// is loaded in this process.

#include <string>
#include <vector>

namespace korvandi {

struct TSoundLibraryVersion {
    std::string Name;
    std::string Version;
};

// Decoding (FFmpeg's libraries), the sound card outputs (PortAudio, ALSA),
// the multichannel outputs (JACK) and pitch and tempo (SoundTouch), in that
// order. Asks nothing of a device or server.
std::vector<TSoundLibraryVersion> SoundLibraryVersions();

} // namespace korvandi
