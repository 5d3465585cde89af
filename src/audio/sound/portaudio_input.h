#pragma once

// Capture from a sound card's input through PortAudio (live input, an
// encoder's monitor), played as a source. The device is chosen by its stable
// name, "PortAudio:<host API>:<device>", as outputs are. PortAudio's
// real-time callback only copies into a lock-free ring; the reader (a mixer
// channel) takes what has arrived.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound/portaudio_device.h"
#include "audio/sound/sample_source.h"
#include "audio/sound/spsc_ring.h"

namespace korvandi {

class TPortAudioInput final : public ISampleSource {
public:
    // The inputs PortAudio offers at this moment (Channels: input channels).
    static std::vector<TOutputDeviceInfo> List();

    // iBufferFrames: frames per callback, 0 for PortAudio's choice;
    // iCapacity: frames that can wait for the reader (0: one second). Raise
    // ESoundError naming the device when it is absent or refuses the format.
    TPortAudioInput(const std::string& iName, TAudioFormat iFormat, int iBufferFrames = 0,
                    TFrames iCapacity = 0);
    ~TPortAudioInput() override;
    TPortAudioInput(const TPortAudioInput&) = delete;
    TPortAudioInput& operator=(const TPortAudioInput&) = delete;

    const std::string& Name() const { return fName; }
    TAudioFormat Format() const override { return fFormat; }
    TFrames Length() const override { return kNoFrame; }
    // Render side: what has arrived; none is an underrun.
    TReadResult Read(float* oSamples, int iFrames) override;
    bool Seek(TFrames) override { return false; }

    void Start();
    // Returns once PortAudio no longer calls in.
    void Stop();
    bool IsRunning() const;
    // Frames between the sound reaching the input and its arrival here.
    TFrames Latency() const { return fLatency; }

private:
    struct TSession;
    struct TStream;

    const std::string fName;
    const TAudioFormat fFormat;
    TSpscRing<float> fRing;
    // Relaxed: a statistic.
    std::atomic<TFrames> fDropped{0};
    std::unique_ptr<TSession> fSession;
    std::unique_ptr<TStream> fStream;
    TFrames fLatency = 0;
};

} // namespace korvandi
