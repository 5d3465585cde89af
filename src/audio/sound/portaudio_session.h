#pragma once

// Inside the PortAudio outputs and inputs: one counted initialisation of
// PortAudio, and the stable names of its devices. Only their .cpp files
// include this.

#include <string>
#include <utility>
#include <vector>

#include "audio/sound/portaudio_device.h"
#include "audio/sound/sound_error.h"

namespace korvandi {

// The cause of a PortAudio error code, as the audio layer tells causes.
TSoundErrorCode PortAudioCause(int iError);

class TPortAudioSession {
public:
    TPortAudioSession();
    ~TPortAudioSession();
    TPortAudioSession(const TPortAudioSession&) = delete;
    TPortAudioSession& operator=(const TPortAudioSession&) = delete;

    // Stable names of the outputs (or inputs) with PortAudio's present
    // indexes. Equal names within one host API are told apart by a count.
    std::vector<std::pair<TOutputDeviceInfo, int>> Devices(bool iInputs) const;
    // PortAudio's present index of a named device; raises ESoundError naming
    // it when there is none.
    int Find(const std::string& iName, bool iInputs) const;

    // Transport of an open stream (a PaStream*) of the named device. Start
    // raises ESoundError naming it; Stop returns once no callback runs.
    static void Start(void* iStream, const std::string& iName);
    static void Stop(void* iStream);
    static bool IsRunning(void* iStream);
};

} // namespace korvandi
