/*
 * Plays sample sources on a JACK server's physical playback ports. The constructor opens the
 * client and lists those ports, AddGroup registers output ports for a source, and Start activates
 * the client and connects them. From then on JACK's thread enters Process, which reads each source
 * into its group's scratch buffer and spreads the interleaved frames over the port buffers. That
 * thread and the control side share the group list, which changes only while stopped, and relaxed
 * atomic counters that Stats copies out.
 */
#include "audio/sound/jack_client.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "audio/sound/render_time.h"
#include "audio/sound/sound_types.h"
#include "platform/clock.h"

namespace korvandi {

namespace {

// Frames a group renders at a time: the process callback splits longer
// periods, so the scratch buffer never depends on the period length.
constexpr int kChunkFrames = 1024;

// The header keeps the client as a void pointer and so needs no JACK header; the calls below cast
// it back here.
jack_client_t* Client(void* iClient) {
    return static_cast<jack_client_t*>(iClient);
}

void Quiet(const char*) {}
void ToStandardError(const char* iMessage) {
    std::fprintf(stderr, "%s\n", iMessage);
}

// Failing to reach a server makes libjack write its reasons to standard
// error; the caller gets them in the exception instead.
class TQuietJack {
public:
    // The error function belongs to the whole process, not to one client, so it is silenced only
    // while this object lives.
    TQuietJack() { jack_set_error_function(Quiet); }
    ~TQuietJack() { jack_set_error_function(ToStandardError); }
};

// The status is a bit mask and the first match in this order gives the text: JackFailure with
// JackServerFailed reads as a failed connection, while JackFailure alone falls through to the last
// line.
std::string StatusText(int iStatus) {
    if (iStatus & JackServerFailed) return "cannot connect to the JACK server";
    if (iStatus & JackServerError) return "the JACK server answered with an error";
    if (iStatus & JackVersionError) return "the JACK server speaks another protocol version";
    if (iStatus & JackShmFailure) return "cannot reach the JACK server's shared memory";
    return "cannot open a JACK client";
}

} // namespace

// Channel k of Source feeds Ports[k], which Start connects to playback port First + k, counted
// from 0.
struct TJackClient::TGroup {
    std::shared_ptr<ISampleSource> Source;
    int First = 0;
    int Channels = 0;
    int SampleRate = 48000;
    jack_port_t* Ports[kMaxChannels] = {};
    // Interleaved frames of one chunk.
    std::vector<float> Scratch;
};

// JACK takes plain function pointers, so these static functions get the object back from the
// pointer registered with them in the constructor.
struct TJackClient::TCallbacks {
    // JACK's real-time thread.
    static int Process(jack_nframes_t iFrames, void* iClient) {
        static_cast<TJackClient*>(iClient)->Process(iFrames);
        // JACK takes a nonzero result as an error of the client, so failed reads are counted in
        // Process and not reported here.
        return 0;
    }
    static int Xrun(void* iClient) {
        static_cast<TJackClient*>(iClient)->fXruns.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    static void Shutdown(void* iClient) {
        // Only the flag changes: fRunning stays set, so Stop still deactivates the client after a
        // shutdown.
        static_cast<TJackClient*>(iClient)->fShutdown.store(true, std::memory_order_relaxed);
    }
};

TJackClient::TJackClient(const std::string& iServer, const std::string& iClientName) {
    TQuietJack quiet;
    jack_status_t status{};
    // JackServerName makes jack_client_open read one more argument, the server's name, so the flag
    // and that argument must be given or left out together.
    const int options = JackNoStartServer | (iServer.empty() ? 0 : JackServerName);
    fClient = iServer.empty()
                  ? jack_client_open(iClientName.c_str(), static_cast<jack_options_t>(options), &status)
                  : jack_client_open(iClientName.c_str(), static_cast<jack_options_t>(options), &status,
                                     iServer.c_str());
    if (!fClient) throw EJackError(StatusText(status), status != 0 ? static_cast<int>(status) : 1);
    // Callbacks have to be registered before the client is activated, which happens only in Start.
    jack_set_process_callback(Client(fClient), &TCallbacks::Process, this);
    jack_set_xrun_callback(Client(fClient), &TCallbacks::Xrun, this);
    jack_on_shutdown(Client(fClient), &TCallbacks::Shutdown, this);
    // Playback ports take audio in, hence the input flag. JACK returns null when nothing matches;
    // the list then stays empty and Start fails for any group.
    if (const char** ports = jack_get_ports(Client(fClient), nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                            JackPortIsPhysical | JackPortIsInput)) {
        for (const char** port = ports; *port; ++port)
            fPlaybackPorts.emplace_back(*port);
        jack_free(ports);
    }
}

TJackClient::~TJackClient() {
    // Stop comes first because RemoveGroups throws while the client runs, and an exception leaving
    // a destructor ends the program.
    Stop();
    RemoveGroups();
    jack_client_close(Client(fClient));
}

int TJackClient::SampleRate() const {
    return static_cast<int>(jack_get_sample_rate(Client(fClient)));
}

int TJackClient::BufferFrames() const {
    return static_cast<int>(jack_get_buffer_size(Client(fClient)));
}

std::string TJackClient::ShortName(const std::string& iPort) {
    // Only the first colon separates the client: "system:playback_1" gives "playback_1", and
    // "a:b:c" gives "b:c".
    const size_t colon = iPort.find(':');
    return colon == std::string::npos ? iPort : iPort.substr(colon + 1);
}

void TJackClient::AddGroup(std::shared_ptr<ISampleSource> iSource, int iFirst, int iChannels) {
    if (fRunning) throw ESoundError("Groups change only while the JACK client is stopped");
    // Process uses the channel count as its stride through the scratch buffer and as the size of
    // its port loops, so it must match the source and fit kMaxChannels. Whether the playback ports
    // exist is checked only in Start.
    if (!iSource || iChannels < 1 || iChannels > kMaxChannels || iSource->Format().Channels != iChannels)
        throw ESoundError("A JACK group needs a source with as many channels as it has ports");
    if (iSource->Format().SampleRate != SampleRate())
        throw ESoundError("The source's sample rate " + std::to_string(iSource->Format().SampleRate) +
                          " Hz differs from the JACK server's " + std::to_string(SampleRate()) + " Hz");
    auto group = std::make_unique<TGroup>();
    group->Source = std::move(iSource);
    group->First = iFirst;
    group->Channels = iChannels;
    group->SampleRate = group->Source->Format().SampleRate;
    // Allocated here so that the process callback need not; a stereo group gets 1024 * 2 = 2048
    // floats.
    group->Scratch.resize(static_cast<size_t>(kChunkFrames) * iChannels);
    for (int k = 0; k < iChannels; ++k) {
        // With iFirst 2, the second port (k = 1) is "out_4". JACK wants names unique within a
        // client, so a group overlapping another's ports is refused below.
        const std::string name = "out_" + std::to_string(iFirst + k + 1);
        group->Ports[k] =
            jack_port_register(Client(fClient), name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!group->Ports[k]) {
            // The group is not in fGroups yet, so RemoveGroups would never reach the ports
            // registered so far.
            for (int j = 0; j < k; ++j)
                jack_port_unregister(Client(fClient), group->Ports[j]);
            throw EJackPortError("JACK refused the port " + name, 1, iFirst + k);
        }
    }
    fGroups.push_back(std::move(group));
}

void TJackClient::RemoveGroups() {
    if (fRunning) throw ESoundError("Groups change only while the JACK client is stopped");
    for (const auto& group : fGroups)
        for (int k = 0; k < group->Channels; ++k)
            jack_port_unregister(Client(fClient), group->Ports[k]);
    fGroups.clear();
}

void TJackClient::SetBufferFrames(int iFrames) {
    // A length already in force causes no request, and zero or less is ignored.
    if (iFrames <= 0 || iFrames == BufferFrames()) return;
    if (const int error = jack_set_buffer_size(Client(fClient), static_cast<jack_nframes_t>(iFrames)))
        throw EJackError("The JACK server refused a period of " + std::to_string(iFrames) + " frames", error);
}

void TJackClient::Start() {
    if (fRunning) return;
    if (const int error = jack_activate(Client(fClient)))
        throw EJackError("Cannot activate the JACK client", error);
    // Set before connecting, since Stop in the handler below does nothing unless the client counts
    // as running. JACK connects only the ports of an active client, so activation cannot wait
    // until after the loop.
    fRunning = true;
    try {
        for (const auto& group : fGroups)
            for (int k = 0; k < group->Channels; ++k) {
                const int output = group->First + k;
                if (output >= static_cast<int>(fPlaybackPorts.size()))
                    throw EJackError("The JACK server has no playback port " + std::to_string(output + 1), 1);
                const int error = jack_connect(Client(fClient), jack_port_name(group->Ports[k]),
                                               fPlaybackPorts[static_cast<size_t>(output)].c_str());
                // EEXIST means the two ports are already connected, which is the state wanted.
                if (error != 0 && error != EEXIST)
                    throw EJackError("Cannot connect to " + fPlaybackPorts[static_cast<size_t>(output)],
                                     error);
            }
    } catch (...) {
        Stop();
        throw;
    }
}

void TJackClient::Stop() {
    if (!fRunning) return;
    // Deactivating also drops the connections, so Start makes them anew; the ports themselves stay
    // registered until RemoveGroups.
    jack_deactivate(Client(fClient));
    fRunning = false;
}

int64_t TJackClient::Latency(int iGroup) const {
    if (!fRunning || iGroup < 0 || iGroup >= static_cast<int>(fGroups.size())) return 0;
    jack_port_t* port = fGroups[static_cast<size_t>(iGroup)]->Ports[0];
    jack_latency_range_t range{};
    jack_port_get_latency_range(port, JackPlaybackLatency, &range);
    if (range.max == 0) {
        // Right after the ports were connected the server may not have
        // worked the latencies out yet: ask it to, then read again.
        jack_recompute_total_latencies(Client(fClient));
        jack_port_get_latency_range(port, JackPlaybackLatency, &range);
    }
    // The longest path counts when the port's connections differ in latency.
    return range.max;
}

TJackStats TJackClient::Stats() const {
    // The counters are loaded one after another while Process may be running, so they need not all
    // describe the same period.
    TJackStats stats;
    stats.Blocks = fBlocks.load(std::memory_order_relaxed);
    stats.LateBlocks = fLateBlocks.load(std::memory_order_relaxed);
    stats.LateWakeups = fLateWakeups.load(std::memory_order_relaxed);
    stats.ServerXruns = fXruns.load(std::memory_order_relaxed);
    stats.ReadFailures = fTotalReadFailures.load(std::memory_order_relaxed);
    stats.MaxLoad = fMaxLoadPermille.load(std::memory_order_relaxed) / 1000.0;
    return stats;
}

void TJackClient::Process(uint32_t iFrames) {
    const jack_time_t begin = jack_get_time();
    // The period is dated by the process clock at the callback's start
    // (CLOCK_MONOTONIC under the system clock: no lock), so the mixers read
    // here know which of their frames is rendered when.
    const uint64_t periodMicros = MicroTickCount();
    jack_nframes_t cycleFrame = 0;
    jack_time_t cycleStart = 0;
    jack_time_t deadline = 0;
    float periodUsecs = 0;
    // Without cycle times the period is still played and counted, but neither its lateness nor its
    // load is judged.
    const bool timed =
        jack_get_cycle_times(Client(fClient), &cycleFrame, &cycleStart, &deadline, &periodUsecs) == 0;

    bool failed = false;
    for (const auto& group : fGroups) {
        const int channels = group->Channels;
        float* ports[kMaxChannels];
        // JACK may hand out another buffer in each period, so the pointers are not kept between
        // callbacks.
        for (int k = 0; k < channels; ++k)
            ports[k] = static_cast<float*>(jack_port_get_buffer(group->Ports[k], iFrames));
        float* scratch = group->Scratch.data();
        for (uint32_t done = 0; done < iFrames;) {
            // A period of 2500 frames is read as 1024, 1024 and 452. After a short chunk the loop
            // still asks the source for the next one.
            const int frames = static_cast<int>(std::min<uint32_t>(iFrames - done, kChunkFrames));
            TReadResult got;
            try {
                render::TReadTimeScope time(render::MicrosAfter(periodMicros, done, group->SampleRate));
                got = group->Source->Read(scratch, frames);
            } catch (...) {
                // An exception must not pass into JACK's C code; the empty result turns the whole
                // chunk into silence.
                got = {};
            }
            const int valid = std::clamp(got.Frames, 0, frames);
            if (valid < frames) {
                // Whatever the source could not deliver is heard as silence.
                std::memset(scratch + static_cast<size_t>(valid) * channels, 0,
                            sizeof(float) * static_cast<size_t>(frames - valid) * channels);
                failed = true;
            }
            // Frame i of channel k lies at scratch[i * channels + k], so in stereo the second port
            // takes samples 1, 3, 5 and so on.
            for (int k = 0; k < channels; ++k) {
                float* out = ports[k] + done;
                const float* in = scratch + k;
                for (int i = 0; i < frames; ++i)
                    out[i] = in[static_cast<size_t>(i) * channels];
            }
            done += static_cast<uint32_t>(frames);
        }
    }
    // One failure per period, however many groups or chunks fell short.
    if (failed) {
        fReadFailures.fetch_add(1, std::memory_order_relaxed);
        fTotalReadFailures.fetch_add(1, std::memory_order_relaxed);
    }
    fBlocks.fetch_add(1, std::memory_order_relaxed);
    if (timed && periodUsecs > 0) {
        const jack_time_t end = jack_get_time();
        // With a period of 10000 microseconds, finishing past the deadline after 12000 of our own
        // work is a late block; after 3000 it is a late wake-up.
        if (end > deadline) {
            if (static_cast<double>(end - begin) > periodUsecs)
                fLateBlocks.fetch_add(1, std::memory_order_relaxed);
            else
                fLateWakeups.fetch_add(1, std::memory_order_relaxed);
        }
        const auto load = static_cast<uint32_t>(static_cast<double>(end - begin) * 1000.0 / periodUsecs);
        uint32_t seen = fMaxLoadPermille.load(std::memory_order_relaxed);
        // A failed exchange reloads seen, so the loop ends once the stored maximum is at least
        // this load. 2500 of 10000 microseconds is stored as 250.
        while (load > seen &&
               !fMaxLoadPermille.compare_exchange_weak(seen, load, std::memory_order_relaxed)) {
        }
    }
}

} // namespace korvandi
