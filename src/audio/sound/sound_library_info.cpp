/*
 * Collects the names and versions of the audio libraries as text, asking each library itself
 * through a call at run time.
 */
#include "audio/sound/sound_library_info.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>
#include <soundtouch/SoundTouch.h>

namespace korvandi {

namespace {

// FFmpeg packs its versions as major << 16 | minor << 8 | micro.
std::string FFmpegVersion(unsigned iVersion) {
    // Each part is shifted down and the higher ones masked off: 0x3C0364 gives 60, 3 and 100, so
    // "60.3.100".
    return std::to_string(iVersion >> 16) + "." + std::to_string((iVersion >> 8) & 0xFF) + "." +
           std::to_string(iVersion & 0xFF);
}

} // namespace

std::vector<TSoundLibraryVersion> SoundLibraryVersions() {
    // This pointer and JACK's string are tested before use, since a std::string must not be made
    // from null; a missing answer shows as "?" and its row stays in the list.
    const PaVersionInfo* portAudio = Pa_GetVersionInfo();
    const char* jack = jack_get_version_string();
    return {
        {"libavformat", FFmpegVersion(avformat_version())},
        {"libavcodec", FFmpegVersion(avcodec_version())},
        {"libswresample", FFmpegVersion(swresample_version())},
        {"PortAudio", portAudio ? std::to_string(portAudio->versionMajor) + "." +
                                      std::to_string(portAudio->versionMinor) + "." +
                                      std::to_string(portAudio->versionSubMinor)
                                : std::string("?")},
        {"ALSA", snd_asoundlib_version()},
        {"JACK", jack ? std::string(jack) : std::string("?")},
        {"SoundTouch", soundtouch::SoundTouch::getVersionString()},
    };
}

} // namespace korvandi
