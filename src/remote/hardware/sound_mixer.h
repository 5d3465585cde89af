#pragma once

// The sound cards' mixers behind a small interface, so the mixer actions,
// their dialog and the script objects can run against a fake. The system's
// mixers are ALSA's simple mixer elements, one device per sound card in card
// order, named by the card. The lines are laid out in destinations and their
// sources as follows:
//   destination 0 "Playback": the elements with a playback volume or switch;
//   destination 1 "Capture": the elements with a capture volume or switch.
// A destination's own line (source -1) is its master element: "Master" for
// playback, "Capture" for capture, else its first element; its sources
// (0, 1, ...) are its other elements in the mixer's order. A destination
// without elements is left out, so a card without capture has one.
// Volumes run from 0 to 65535 over the element's own range; a line is muted
// while its switch is off.

#include <memory>
#include <string>
#include <vector>

namespace korvandi {

class IMixerDevice {
public:
    virtual ~IMixerDevice() = default;
    virtual std::string GetProductName() = 0;
    virtual int GetDestinationCount() = 0;
    // The name of the destination's own line (iSource -1) or of one of its sources.
    virtual std::string GetLineName(int iDestination, int iSource) = 0;
    virtual int GetSourceCount(int iDestination) = 0;
    // A line that does not exist, or lacks the control asked for, raises.
    virtual bool IsMuted(int iDestination, int iSource) = 0;
    virtual void SetMute(int iDestination, int iSource, bool iValue) = 0;
    virtual void GetVolume(int iDestination, int iSource, int& oLeft, int& oRight) = 0;
    virtual void SetVolume(int iDestination, int iSource, int iLeft, int iRight) = 0;
};

class IMixerSystem {
public:
    virtual ~IMixerSystem() = default;
    virtual int GetDeviceCount() = 0;
    // Raises Exception with the system's text when the device cannot be opened.
    virtual std::unique_ptr<IMixerDevice> Open(int iDevice) = 0;
};

IMixerSystem& Mixers();
// For tests: iMixers stands for the system's mixers until set back to null.
void SetMixers(IMixerSystem* iMixers);

inline constexpr int kMixerVolumeMax = 65535;

} // namespace korvandi
