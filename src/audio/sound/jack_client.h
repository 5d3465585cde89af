#pragma once

// A client of a JACK server that plays sources on the server's playback
// ports. Output ports are taken in groups: each group plays one source (in
// practice a mixer) with as many channels as the group has ports, and its
// ports are connected to neighbouring playback ports of the server. JACK
// pulls the sources from its process callback, which does nothing but read
// them into the port buffers: it never allocates, locks, logs or calls the
// system. What goes wrong there is counted, and a normal thread reports it.
//
// A client never starts a server: a server that is not running is an error.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound/sample_source.h"
#include "audio/sound/sound_error.h"

namespace korvandi {

// A JACK failure with JACK's code for it (a status or a return value; 1 when
// JACK gives none).
class EJackError : public ESoundError {
public:
    EJackError(const std::string& iText, int iCode) : ESoundError(iText, secDriver), fCode(iCode) {}
    int Code() const { return fCode; }

private:
    int fCode;
};

// A port of a group that JACK refused; Output is the playback port it was for.
class EJackPortError : public EJackError {
public:
    EJackPortError(const std::string& iText, int iCode, int iOutput)
        : EJackError(iText, iCode), fOutput(iOutput) {}
    int Output() const { return fOutput; }

private:
    int fOutput;
};

// Counted since the client was opened.
struct TJackStats {
    // Periods processed.
    uint64_t Blocks = 0;
    // Periods that finished after the period's deadline because our
    // processing took longer than a period: our own lateness.
    uint64_t LateBlocks = 0;
    // Periods that finished after the deadline although our processing took
    // less than a period: the server (or the machine) woke us too late.
    uint64_t LateWakeups = 0;
    // Xruns the server reported (its driver's or any client's).
    uint64_t ServerXruns = 0;
    // Periods in which a source delivered less than asked, or failed; the
    // missing part was played as silence.
    uint64_t ReadFailures = 0;
    // The longest processing of one period, as a fraction of the period.
    double MaxLoad = 0;
};

class TJackClient {
public:
    // The default server (JACK_DEFAULT_SERVER, else "default") for an empty
    // name. Raises EJackError with JACK's status when the server does not
    // answer.
    TJackClient(const std::string& iServer, const std::string& iClientName);
    // Stops and closes.
    ~TJackClient();
    TJackClient(const TJackClient&) = delete;
    TJackClient& operator=(const TJackClient&) = delete;

    int SampleRate() const;
    int BufferFrames() const;
    // The server's physical playback ports, in order (full names).
    const std::vector<std::string>& PlaybackPorts() const { return fPlaybackPorts; }
    // The name of a playback port without its client ("playback_1").
    static std::string ShortName(const std::string& iPort);

    // While stopped: a group of iChannels ports named after the playback
    // ports from iFirst on ("out_<n>", counted from 1), playing iSource,
    // which must have iChannels channels and run at the server's rate.
    // Raises EJackPortError for the port that JACK refused, having let go of
    // the group's other ports.
    void AddGroup(std::shared_ptr<ISampleSource> iSource, int iFirst, int iChannels);
    // While stopped: lets go of every group and its source.
    void RemoveGroups();
    int GroupCount() const { return static_cast<int>(fGroups.size()); }

    // Asks the server for another period length (it applies to every client).
    void SetBufferFrames(int iFrames);
    // Activates the client and connects every group's ports to their
    // playback ports. On failure the client is left stopped.
    void Start();
    // Returns once no process callback runs.
    void Stop();
    bool IsRunning() const { return fRunning; }
    // Frames between a group's rendering and hearing (the playback latency
    // JACK reports for the group's first port); 0 while stopped.
    int64_t Latency(int iGroup) const;
    // False once the server has shut down under us.
    bool ServerAlive() const { return !fShutdown.load(std::memory_order_relaxed); }

    TJackStats Stats() const;
    // Read failures since the last call.
    uint64_t TakeReadFailures() { return fReadFailures.exchange(0, std::memory_order_relaxed); }

private:
    struct TGroup;
    struct TCallbacks;
    friend struct TCallbacks;

    void Process(uint32_t iFrames);

    void* fClient = nullptr; // jack_client_t
    std::vector<std::string> fPlaybackPorts;
    // Fixed while the client runs: the process callback walks it.
    std::vector<std::unique_ptr<TGroup>> fGroups;
    bool fRunning = false;

    // Written by the process callback, read by anyone. Relaxed: counters.
    std::atomic<uint64_t> fBlocks{0};
    std::atomic<uint64_t> fLateBlocks{0};
    std::atomic<uint64_t> fLateWakeups{0};
    std::atomic<uint64_t> fXruns{0};
    std::atomic<uint64_t> fReadFailures{0};
    std::atomic<uint64_t> fTotalReadFailures{0};
    std::atomic<uint32_t> fMaxLoadPermille{0};
    std::atomic<bool> fShutdown{false};
};

} // namespace korvandi
