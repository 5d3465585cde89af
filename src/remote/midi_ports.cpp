/*
 * Lists, opens and drives MIDI ports through RtMidi, on JACK or ALSA. Ports are named by their
 * index in the lists from InputNames() and OutputNames(); the input and output classes check that
 * index again when they open. RtMidi reports errors either as exceptions or, once a callback is
 * set, through that callback, and both ways are handled here. MidiPorts() returns this system
 * unless a replacement is set.
 */
#include "remote/midi_ports.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <atomic>

#include "platform/exception.h"

namespace korvandi {

namespace {

constexpr const char* kClientName = "Korvandi";

// JACK while a server answers, else the ALSA sequencer.
RtMidi::Api ChooseApi() {
    jack_status_t status{};
    // JackNoStartServer keeps the probe from launching a server merely by asking; the client is
    // closed at once, as only the answer matters.
    if (jack_client_t* client = jack_client_open("Korvandi probe", JackNoStartServer, &status)) {
        jack_client_close(client);
        return RtMidi::UNIX_JACK;
    }
    return RtMidi::LINUX_ALSA;
}

// T is RtMidiIn or RtMidiOut. The object lives only for the listing, and a name's position in the
// result is the index to open it with.
template <class T> std::vector<std::string> PortNames() {
    try {
        T port(ChooseApi(), kClientName);
        std::vector<std::string> names;
        const unsigned count = port.getPortCount();
        for (unsigned i = 0; i < count; ++i)
            names.push_back(port.getPortName(i));
        return names;
    } catch (const RtMidiError&) {
        // No MIDI system at all: no devices.
        return {};
    }
}

class TRtMidiInput final : public IMidiInput {
public:
    // The index is checked before the callbacks are set, and the callbacks are set before the port
    // opens, so no early message is lost. fHandlers is declared before fPort and is thus ready by
    // then.
    TRtMidiInput(int iIndex, TMidiInputHandlers iHandlers) : fHandlers(std::move(iHandlers)) {
        try {
            fPort = std::make_unique<RtMidiIn>(ChooseApi(), kClientName);
            if (iIndex < 0 || unsigned(iIndex) >= fPort->getPortCount())
                throw Exception("MIDI input device " + std::to_string(iIndex) + " does not exist");
            fPort->setErrorCallback(&TRtMidiInput::OnError, this);
            // System-exclusive messages are wanted; timing clock and active sensing are not.
            fPort->ignoreTypes(false, true, true);
            fPort->setCallback(&TRtMidiInput::OnMessage, this);
            fPort->openPort(unsigned(iIndex), "in");
            // With an error callback set, RtMidi calls it instead of throwing, so a failed
            // openPort() shows only in this test.
            if (!fPort->isPortOpen()) throw Exception("MIDI input device " + std::to_string(iIndex) + " cannot be opened");
        } catch (const RtMidiError& e) {
            throw Exception(e.getMessage());
        }
    }
    ~TRtMidiInput() override {
        // Closing stops the callbacks before it returns.
        fPort->cancelCallback();
        fPort->closePort();
    }

private:
    // RtMidi calls this on its own input thread, so the handlers must cope with that. The bytes
    // are copied into a string. Message must be set, as it is called without a check, while Error
    // may be left empty.
    static void OnMessage(double, std::vector<unsigned char>* iMessage, void* iSelf) {
        if (iMessage && !iMessage->empty())
            static_cast<TRtMidiInput*>(iSelf)->fHandlers.Message(std::string(iMessage->begin(), iMessage->end()));
    }
    static void OnError(RtMidiError::Type, const std::string& iText, void* iSelf) {
        const auto* self = static_cast<TRtMidiInput*>(iSelf);
        if (self->fHandlers.Error) self->fHandlers.Error(iText);
    }

    TMidiInputHandlers fHandlers;
    std::unique_ptr<RtMidiIn> fPort;
};

class TRtMidiOutput final : public IMidiOutput {
public:
    explicit TRtMidiOutput(int iIndex) {
        try {
            fPort = std::make_unique<RtMidiOut>(ChooseApi(), kClientName);
            if (iIndex < 0 || unsigned(iIndex) >= fPort->getPortCount())
                throw Exception("MIDI output device " + std::to_string(iIndex) + " does not exist");
            // From here on errors are recorded in fError rather than thrown.
            fPort->setErrorCallback(&TRtMidiOutput::OnError, this);
            fPort->openPort(unsigned(iIndex), "out");
            if (!fPort->isPortOpen()) throw Exception("MIDI output device " + std::to_string(iIndex) + " cannot be opened");
        } catch (const RtMidiError& e) {
            throw Exception(e.getMessage());
        }
    }
    ~TRtMidiOutput() override { fPort->closePort(); }
    void Send(const std::string& iBytes) override {
        // Cleared first so that an error left from opening or an earlier send does not fail this
        // one. sendMessage() may report through OnError() before it returns, which is why fError
        // is looked at afterwards.
        fError.clear();
        try {
            fPort->sendMessage(reinterpret_cast<const unsigned char*>(iBytes.data()), iBytes.size());
        } catch (const RtMidiError& e) {
            throw Exception(e.getMessage());
        }
        if (!fError.empty()) throw Exception(fError);
    }

private:
    static void OnError(RtMidiError::Type iType, const std::string& iText, void* iSelf) {
        // Warnings do not count as a failed send.
        if (iType != RtMidiError::WARNING && iType != RtMidiError::DEBUG_WARNING)
            static_cast<TRtMidiOutput*>(iSelf)->fError = iText;
    }

    std::unique_ptr<RtMidiOut> fPort;
    std::string fError;
};

class TSystemMidiPorts final : public IMidiPorts {
public:
    std::vector<std::string> InputNames() override { return PortNames<RtMidiIn>(); }
    std::vector<std::string> OutputNames() override { return PortNames<RtMidiOut>(); }
    std::unique_ptr<IMidiInput> OpenInput(int iIndex, TMidiInputHandlers iHandlers) override {
        return std::make_unique<TRtMidiInput>(iIndex, std::move(iHandlers));
    }
    std::unique_ptr<IMidiOutput> OpenOutput(int iIndex) override { return std::make_unique<TRtMidiOutput>(iIndex); }
};

std::atomic<IMidiPorts*> gReplacement{nullptr};

} // namespace

IMidiPorts& MidiPorts() {
    static TSystemMidiPorts system;
    IMidiPorts* replacement = gReplacement.load(std::memory_order_acquire);
    return replacement ? *replacement : system;
}

void SetMidiPorts(IMidiPorts* iPorts) {
    gReplacement.store(iPorts, std::memory_order_release);
}

// Gives the length including the status byte: 93h gives 3, C5h gives 2 and F8h gives 1. F0h also
// gives 1, since a system-exclusive message has no fixed length.
int MidiShortMessageLength(uint8_t iStatus) {
    if (iStatus < 0xF0) {
        const uint8_t kind = iStatus & 0xF0;
        // Program change and channel pressure carry one data byte, the other channel messages two.
        return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    }
    switch (iStatus) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    default:
        return 1;
    }
}

} // namespace korvandi
