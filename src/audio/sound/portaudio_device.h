#pragma once

// Sound cards through PortAudio (ALSA and JACK here; WDM, DirectSound and
// ASIO where it is built on Windows). A device is chosen by its stable name,
// "PortAudio:<host API>:<device>", never by PortAudio's index, which moves
// when hardware comes and goes. PortAudio calls the mixer from its own
// real-time callback; the callback does nothing but render.

#include <memory>
#include <string>
#include <vector>

#include "audio/sound/mixer.h"
#include "audio/sound/output_device.h"

namespace korvandi {

struct TOutputDeviceInfo {
    std::string Name;
    int Channels = 0;
    int DefaultSampleRate = 0;
    // PortAudio's default output (or input, in a list of inputs).
    bool Default = false;
};

// What PortAudio tells of one output, for the device information of the
// configuration windows.
struct TOutputDeviceFacts {
    std::string HostApi;
    int Channels = 0;
    int DefaultSampleRate = 0;
    // The latencies PortAudio suggests for interactive and for robust
    // playing, in seconds.
    double LowLatency = 0;
    double HighLatency = 0;
    bool Default = false;
};

class TPortAudioDevice final : public IOutputDevice {
public:
    // The outputs PortAudio offers at this moment.
    static std::vector<TOutputDeviceInfo> List();
    // The facts of a named output, without opening it; raises ESoundError
    // naming it when PortAudio does not offer it (any more).
    static TOutputDeviceFacts Describe(const std::string& iName);

    // iBufferFrames: frames per callback, 0 for PortAudio's choice. The
    // device plays at iFormat's rate when it takes it, else at its own
    // (a JACK server's, which no client chooses): Format() and the mixer
    // tell which. Raises ESoundError naming the device when it is absent or
    // refuses the channels, or both rates.
    TPortAudioDevice(const std::string& iName, TAudioFormat iFormat, int iBufferFrames = 0);
    ~TPortAudioDevice() override;
    TPortAudioDevice(const TPortAudioDevice&) = delete;
    TPortAudioDevice& operator=(const TPortAudioDevice&) = delete;

    const std::string& Name() const override { return fName; }
    TAudioFormat Format() const override { return fFormat; }
    const std::shared_ptr<TMixer>& Mixer() const override { return fMixer; }
    void Start() override;
    void Stop() override;
    bool IsRunning() const override;
    // As PortAudio reports it for the open stream.
    TFrames Latency() const override { return fLatency; }

private:
    struct TSession;
    struct TStream;

    const std::string fName;
    std::unique_ptr<TSession> fSession;
    TAudioFormat fFormat;
    std::shared_ptr<TMixer> fMixer;
    std::unique_ptr<TStream> fStream;
    TFrames fLatency = 0;
};

} // namespace korvandi
