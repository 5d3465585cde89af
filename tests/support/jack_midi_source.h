#pragma once

// A MIDI source on a JACK server, as a console with a JACK MIDI output is:
// a client of its own with one MIDI output port. The test's thread queues
// short messages; the client's process callback writes every queued message
// into that period's port buffer, in order, holding back to the next period
// only what the buffer cannot take.
//
// Its hand-over is an atomic ring in this file rather than RtMidi's output,
// which passes messages through libjack's ring buffer: libjack orders that
// ring with barriers ThreadSanitizer cannot see, so in the sanitizer build
// every message read on the process thread goes through the sanitizer's
// (suppressed) race report. That slows the source's own period past its
// deadline; the server then runs the source again at once, which clears its
// port buffer before the listening client has read it, and a whole burst
// never reaches the listener.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvandi::test {

class TJackMidiSource {
public:
    // Room for this many messages not yet written out.
    static constexpr size_t kCapacity = 4096;

    // iClient:iPort on the process's default server (TJackServer's).
    TJackMidiSource(const std::string& iClient, const std::string& iPort) {
        jack_status_t status{};
        fClient = jack_client_open(iClient.c_str(), JackNoStartServer, &status);
        if (!fClient) throw std::runtime_error("the MIDI source cannot reach the JACK server");
        fPort = jack_port_register(fClient, iPort.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (!fPort || jack_set_process_callback(fClient, &TJackMidiSource::Process, this) != 0 ||
            jack_activate(fClient) != 0) {
            jack_client_close(fClient);
            throw std::runtime_error("the MIDI source cannot start");
        }
    }
    ~TJackMidiSource() {
        jack_deactivate(fClient);
        jack_client_close(fClient);
    }
    TJackMidiSource(const TJackMidiSource&) = delete;
    TJackMidiSource& operator=(const TJackMidiSource&) = delete;

    // The test's thread: a three-byte message, sent in one of the next
    // periods after every message queued before it. False when the ring is full.
    bool Send(uint8_t iStatus, uint8_t iData1, uint8_t iData2) {
        const size_t head = fHead.load(std::memory_order_relaxed);
        if (head - fTail.load(std::memory_order_acquire) == kCapacity) return false;
        fMessages[head % kCapacity] = {iStatus, iData1, iData2};
        fHead.store(head + 1, std::memory_order_release);
        return true;
    }

private:
    static int Process(jack_nframes_t iFrames, void* iSelf) {
        auto* self = static_cast<TJackMidiSource*>(iSelf);
        void* buffer = jack_port_get_buffer(self->fPort, iFrames);
        jack_midi_clear_buffer(buffer);
        const size_t head = self->fHead.load(std::memory_order_acquire);
        size_t tail = self->fTail.load(std::memory_order_relaxed);
        for (; tail != head; ++tail) {
            jack_midi_data_t* event = jack_midi_event_reserve(buffer, 0, 3);
            if (!event) break; // the period's buffer is full: the rest go next period
            const std::array<uint8_t, 3>& message = self->fMessages[tail % kCapacity];
            event[0] = message[0];
            event[1] = message[1];
            event[2] = message[2];
        }
        self->fTail.store(tail, std::memory_order_release);
        return 0;
    }

    jack_client_t* fClient = nullptr;
    jack_port_t* fPort = nullptr;
    std::array<std::array<uint8_t, 3>, kCapacity> fMessages{};
    std::atomic<size_t> fHead{0};
    std::atomic<size_t> fTail{0};
};

} // namespace korvandi::test
