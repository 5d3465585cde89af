#pragma once

// The MIDI ports of the system behind a small interface, so the MIDI remote,
// its dialog and the MIDI output functions of scripts can run against a fake.
// The system's ports are RtMidi's: JACK's MIDI ports while a JACK server runs,
// else the ALSA sequencer's. A device is named by its index in the list the
// port names give; names are listed afresh at every call.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvandi {

// An opened input: it delivers while it exists and is closed by its destruction.
class IMidiInput {
public:
    virtual ~IMidiInput() = default;
};

class IMidiOutput {
public:
    virtual ~IMidiOutput() = default;
    // One complete message (a short message or a whole system-exclusive one),
    // sent before the call returns. Raises when the port cannot take it.
    virtual void Send(const std::string& iBytes) = 0;
};

struct TMidiInputHandlers {
    // Each complete message as raw bytes, system-exclusive messages whole, in
    // the order they came, on the input's own thread: the MIDI system's
    // thread (JACK's process thread) only hands them over through a ring.
    std::function<void(std::string)> Message;
    // What the MIDI system reports about the opened input (a port that went
    // away), and messages lost because the ring was full.
    std::function<void(const std::string&)> Error;
};

class IMidiPorts {
public:
    virtual ~IMidiPorts() = default;
    virtual std::vector<std::string> InputNames() = 0;
    virtual std::vector<std::string> OutputNames() = 0;
    // Opens and starts input iIndex; raises Exception with the system's text.
    virtual std::unique_ptr<IMidiInput> OpenInput(int iIndex, TMidiInputHandlers iHandlers) = 0;
    // Opens output iIndex; raises Exception with the system's text.
    virtual std::unique_ptr<IMidiOutput> OpenOutput(int iIndex) = 0;
};

// The ports in use: the system's, or the one SetMidiPorts put in place.
IMidiPorts& MidiPorts();
// For tests: iPorts stands for the system's ports until it is set back to null.
void SetMidiPorts(IMidiPorts* iPorts);

// The number of bytes a short message with this status byte has on the wire.
int MidiShortMessageLength(uint8_t iStatus);

} // namespace korvandi
