#pragma once

// An output: plays one mixer. Devices are known by a stable name, never by an
// enumeration index (indexes move when hardware comes and goes).

#include <memory>
#include <string>

#include "audio/sound/sound_types.h"

namespace korvandi {

class TMixer;

class IOutputDevice {
public:
    virtual ~IOutputDevice() = default;

    virtual const std::string& Name() const = 0;
    virtual TAudioFormat Format() const = 0;
    // The mixer this device plays; sources join it as channels.
    virtual const std::shared_ptr<TMixer>& Mixer() const = 0;
    virtual void Start() = 0;
    // Returns once the device no longer renders.
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    // Frames between rendering and hearing; positions given out subtract it.
    virtual TFrames Latency() const = 0;
};

} // namespace korvandi
