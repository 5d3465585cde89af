#include "remote/hardware/midi_ports.h"

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstring>

#include "audio/sound/render_wake.h"
#include "core/base/simple_thread.h"
#include "platform/exception.h"

namespace korvandi {

namespace {

constexpr const char* kClientName = "Korvandi";

// JACK while a server answers, else the ALSA sequencer.
RtMidi::Api ChooseApi() {
    jack_status_t status{};
    if (jack_client_t* client = jack_client_open("Korvandi probe", JackNoStartServer, &status)) {
        jack_client_close(client);
        return RtMidi::UNIX_JACK;
    }
    return RtMidi::LINUX_ALSA;
}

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

// The hand-over from the MIDI system's thread (JACK's process thread, which
// must never wait) to the input's own thread: one writer, one reader, each
// message a length and its bytes. Nothing here locks or allocates on the
// writer's side; what does not fit is counted and reported by the reader.
class TMidiRing {
public:
    static constexpr size_t kSize = size_t(1) << 16;

    // The MIDI system's thread. False when the message does not fit now.
    bool Put(const unsigned char* iBytes, size_t iCount) {
        const size_t need = sizeof(uint32_t) + iCount;
        const size_t head = fHead.load(std::memory_order_relaxed);
        // Acquire: the reader is done with the room it gave back.
        const size_t tail = fTail.load(std::memory_order_acquire);
        if (need > kSize - (head - tail)) return false;
        const auto length = static_cast<uint32_t>(iCount);
        Copy(head, reinterpret_cast<const unsigned char*>(&length), sizeof length);
        Copy(head + sizeof length, iBytes, iCount);
        // Release: the bytes are there before the reader sees the new head.
        fHead.store(head + need, std::memory_order_release);
        return true;
    }
    bool Empty() const { return fHead.load(std::memory_order_acquire) == fTail.load(std::memory_order_relaxed); }
    // The input's thread: the oldest message, once Empty answered false.
    std::string Take() {
        const size_t tail = fTail.load(std::memory_order_relaxed);
        uint32_t length = 0;
        Read(tail, reinterpret_cast<unsigned char*>(&length), sizeof length);
        std::string bytes(length, '\0');
        Read(tail + sizeof length, reinterpret_cast<unsigned char*>(bytes.data()), length);
        fTail.store(tail + sizeof length + length, std::memory_order_release);
        return bytes;
    }

private:
    void Copy(size_t iAt, const unsigned char* iBytes, size_t iCount) {
        for (size_t i = 0; i < iCount; ++i) fBuffer[(iAt + i) % kSize] = iBytes[i];
    }
    void Read(size_t iAt, unsigned char* oBytes, size_t iCount) const {
        for (size_t i = 0; i < iCount; ++i) oBytes[i] = fBuffer[(iAt + i) % kSize];
    }

    std::array<unsigned char, kSize> fBuffer{};
    // Counted up without end; the positions are taken modulo the size.
    std::atomic<size_t> fHead{0};
    std::atomic<size_t> fTail{0};
};

// An opened input. The MIDI system's thread only puts each message into the
// ring and wakes the input's thread ("MIDI input"), which hands the messages
// on in their order.
class TRtMidiInput final : public IMidiInput {
public:
    TRtMidiInput(int iIndex, TMidiInputHandlers iHandlers)
        : fHandlers(std::move(iHandlers)),
          fThread(true, [this] { Deliver(); }, "MIDI input", "TMidiRemote"),
          fWake(fThread.Record()) {
        fThread.Start();
        try {
            fPort = std::make_unique<RtMidiIn>(ChooseApi(), kClientName);
            if (iIndex < 0 || unsigned(iIndex) >= fPort->getPortCount())
                throw Exception("MIDI input device " + std::to_string(iIndex) + " does not exist");
            fPort->setErrorCallback(&TRtMidiInput::OnError, this);
            // System-exclusive messages are wanted; timing clock and active sensing are not.
            fPort->ignoreTypes(false, true, true);
            fPort->setCallback(&TRtMidiInput::OnMessage, this);
            fPort->openPort(unsigned(iIndex), "in");
            if (!fPort->isPortOpen()) throw Exception("MIDI input device " + std::to_string(iIndex) + " cannot be opened");
        } catch (const RtMidiError& e) {
            Stop();
            throw Exception(e.getMessage());
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~TRtMidiInput() override {
        // Closing stops the MIDI system's calls before it returns; the
        // messages already handed over are dropped.
        fPort->cancelCallback();
        fPort->closePort();
        fPort.reset();
        Stop();
    }

private:
    // The MIDI system's thread: nothing but the ring and the wake.
    static void OnMessage(double, std::vector<unsigned char>* iMessage, void* iSelf) {
        auto* self = static_cast<TRtMidiInput*>(iSelf);
        if (!iMessage || iMessage->empty()) return;
        if (!self->fRing.Put(iMessage->data(), iMessage->size())) self->fLost.fetch_add(1, std::memory_order_relaxed);
        self->fWake.Wake();
    }
    // Errors come from the thread that opens or closes the port.
    static void OnError(RtMidiError::Type, const std::string& iText, void* iSelf) {
        const auto* self = static_cast<TRtMidiInput*>(iSelf);
        if (self->fHandlers.Error) self->fHandlers.Error(iText);
    }

    void Deliver() {
        for (;;) {
            fWake.WaitFor([this] {
                return fStop.load(std::memory_order_acquire) || !fRing.Empty() ||
                       fLost.load(std::memory_order_relaxed) != 0;
            });
            if (fStop.load(std::memory_order_acquire)) return;
            while (!fRing.Empty() && !fStop.load(std::memory_order_acquire))
                fHandlers.Message(fRing.Take());
            if (const uint64_t lost = fLost.exchange(0, std::memory_order_relaxed); lost != 0 && fHandlers.Error)
                fHandlers.Error(fmt::format("{} MIDI messages were lost: they came faster than they were taken", lost));
        }
    }
    void Stop() {
        fStop.store(true, std::memory_order_release);
        fWake.Wake();
        fThread.TerminateAndWait();
    }

    TMidiInputHandlers fHandlers;
    TMidiRing fRing;
    std::atomic<uint64_t> fLost{0};
    std::atomic<bool> fStop{false};
    TSimpleThread fThread;
    TRenderWake fWake;
    std::unique_ptr<RtMidiIn> fPort;
};

class TRtMidiOutput final : public IMidiOutput {
public:
    explicit TRtMidiOutput(int iIndex) {
        try {
            fPort = std::make_unique<RtMidiOut>(ChooseApi(), kClientName);
            if (iIndex < 0 || unsigned(iIndex) >= fPort->getPortCount())
                throw Exception("MIDI output device " + std::to_string(iIndex) + " does not exist");
            fPort->setErrorCallback(&TRtMidiOutput::OnError, this);
            fPort->openPort(unsigned(iIndex), "out");
            if (!fPort->isPortOpen()) throw Exception("MIDI output device " + std::to_string(iIndex) + " cannot be opened");
        } catch (const RtMidiError& e) {
            throw Exception(e.getMessage());
        }
    }
    ~TRtMidiOutput() override { fPort->closePort(); }
    void Send(const std::string& iBytes) override {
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

int MidiShortMessageLength(uint8_t iStatus) {
    if (iStatus < 0xF0) {
        const uint8_t kind = iStatus & 0xF0;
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
