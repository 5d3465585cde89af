#include "streaming/cast_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <shout/shout.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/thread_registry.h"

extern char** environ;

namespace korvandi {

namespace {

// The pipe to the program holds about this many bytes; what the program does
// not take in time waits in the stream's queue.
constexpr int kPipeBytes = 64 * 1024;
// The most frames converted in one step.
constexpr size_t kConvertFrames = 4096;
// More than this queued in libshout means the server does not take the stream.
constexpr ssize_t kMaxQueued = 1024 * 1024;

void Prepare() {
    static std::once_flag once;
    std::call_once(once, [] {
        shout_init();
        // A program or server that goes away must end the stream, not the
        // process: writes to a closed pipe or socket fail with EPIPE instead.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, nullptr);
    });
}

// A float sample as 16-bit PCM: clamped, rounded to the nearest value with
// ties to even as lrint does, NaN as silence. Adding 1.5 * 2^23 leaves no
// fraction in the sum, so the addition rounds; without a library call per
// sample the conversion loop vectorises.
inline int16_t ToPCM16(float iSample) {
    constexpr float kRound = 12582912.0f;
    const float clamped = std::clamp(iSample == iSample ? iSample : 0.0f, -1.0f, 1.0f) * 32767.0f;
    return static_cast<int16_t>(static_cast<int32_t>((clamped + kRound) - kRound));
}

std::string ErrnoText(int iError) {
    return std::strerror(iError);
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& iText) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : iText) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

TCastStream::TCastStream() : fPCM(kConvertFrames * 2), fWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    Prepare();
    if (fWake < 0) throw Exception(ErrnoText(errno));
}

TCastStream::~TCastStream() {
    Stop();
    close(fWake);
}

void TCastStream::StartEncoder(const std::vector<std::string>& iArgs, int iSampleRate) {
    if (iArgs.empty()) throw Exception("No program");
    if (iSampleRate <= 0) throw Exception("No sample rate");
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0) throw Exception(ErrnoText(errno));
    if (pipe2(out, O_CLOEXEC) != 0) {
        const int error = errno;
        close(in[0]);
        close(in[1]);
        throw Exception(ErrnoText(error));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The program's files, sockets and other programs' pipes are none of its
    // business: a socket it kept would hold a dropped server connection open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<char*> argv;
    for (const std::string& arg : iArgs)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (result != 0) {
        close(in[1]);
        close(out[0]);
        throw Exception(ErrnoText(result));
    }
    fPid = pid;
    fStdin = in[1];
    fStdout = out[0];
    fcntl(fStdin, F_SETFL, fcntl(fStdin, F_GETFL) | O_NONBLOCK);
    fcntl(fStdin, F_SETPIPE_SZ, kPipeBytes);
    fQueue.assign(static_cast<size_t>(iSampleRate) * kQueueSeconds * kFrameBytes, 0);
    fHead = 0;
    fQueued = 0;
    fExited = false;
    fFailed = false;
    fCode = 1;
}

void TCastStream::Connect(const TCastSettings& iSettings, const std::function<bool()>& iAbort,
                          std::function<void()> iStreaming) {
    fOnStreaming = std::move(iStreaming);
    fStreamingBytes = static_cast<uint64_t>(std::max(iSettings.Bitrate, 1)) * 1000 / 8;
    fShout = shout_new();
    if (!fShout) throw Exception("Out of memory");
    const auto check = [&](int iResult) {
        if (iResult != SHOUTERR_SUCCESS) throw Exception(shout_get_error(fShout));
    };
    check(shout_set_host(fShout, iSettings.Host.c_str()));
    check(shout_set_port(fShout, static_cast<unsigned short>(iSettings.Port)));
    check(shout_set_password(fShout, iSettings.Password.c_str()));
    check(shout_set_protocol(fShout, iSettings.Icecast ? SHOUT_PROTOCOL_HTTP : SHOUT_PROTOCOL_ICY));
    if (iSettings.Icecast) {
        check(shout_set_user(fShout, "source"));
        check(shout_set_mount(fShout, iSettings.Mount.c_str()));
    }
    check(shout_set_tls(fShout, SHOUT_TLS_DISABLED));
    check(shout_set_content_format(fShout, iSettings.Ogg ? SHOUT_FORMAT_OGG : SHOUT_FORMAT_MP3,
                                   SHOUT_USAGE_AUDIO, nullptr));
    // Every field goes out as set, an empty one empty: left unset, libshout
    // would announce its own name, home page and genre for the station.
    const auto meta = [&](const char* iName, const std::string& iValue) {
        check(shout_set_meta(fShout, iName, iValue.c_str()));
    };
    meta(SHOUT_META_NAME, iSettings.Name);
    meta(SHOUT_META_URL, iSettings.URL);
    meta(SHOUT_META_GENRE, iSettings.Genre);
    meta(SHOUT_META_DESCRIPTION, iSettings.Description);
    meta(SHOUT_META_AIM, iSettings.AIM);
    meta(SHOUT_META_IRC, iSettings.IRC);
    meta(SHOUT_META_ICQ, iSettings.ICQ);
    check(shout_set_audio_info(fShout, SHOUT_AI_BITRATE, std::to_string(iSettings.Bitrate).c_str()));
    check(shout_set_public(fShout, iSettings.Public ? 1 : 0));
    check(shout_set_nonblocking(fShout, 1));

    // Non-blocking, so a server that hangs meets a time-out and a stop.
    const uint64_t deadline = TickCount() + static_cast<uint64_t>(iSettings.ConnectTimeoutMs);
    int state = shout_open(fShout);
    {
        TTimedOutsideWait wait(deadline);
        while (state == SHOUTERR_BUSY) {
            if (iAbort && iAbort()) throw Exception("Connecting was stopped");
            if (TickCount() >= deadline) throw Exception("Connection timed out");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            state = shout_get_connected(fShout);
        }
    }
    if (state != SHOUTERR_SUCCESS && state != SHOUTERR_CONNECTED)
        throw ECastRefused(state, shout_get_error(fShout));
    fSender = std::make_unique<TSimpleThread>(
        true, [this] { SendLoop(); }, "EncoderCastThread", "TCastStream");
    fSender->Start();
}

void TCastStream::CheckChild() {
    if (fPid <= 0 || fExited) return;
    int status = 0;
    if (waitpid(fPid, &status, WNOHANG) == fPid) {
        fExited = true;
        fPid = -1;
        fCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        fFailed = true;
    }
}

bool TCastStream::IsActive() const {
    return !fFailed.load() && !fExited.load() && fShout != nullptr;
}

int TCastStream::ActiveCode() const {
    return IsActive() ? 1 : fCode.load();
}

void TCastStream::SendLoop() {
    std::vector<unsigned char> buffer(16 * 1024);
    while (!fSender->Terminated() && !fFailed) {
        // The program's output, or the stop. What libshout still holds for a
        // server that did not take it at once is offered again after a while.
        pollfd entries[2] = {{fStdout, POLLIN, 0}, {fWake, POLLIN, 0}};
        {
            TOutsideWait wait;
            poll(entries, 2, shout_queuelen(fShout) > 0 ? kResendMs : -1);
        }
        if (entries[0].revents != 0) {
            const ssize_t got = read(fStdout, buffer.data(), buffer.size());
            if (got > 0) {
                const int result = shout_send(fShout, buffer.data(), static_cast<size_t>(got));
                if (result != SHOUTERR_SUCCESS && result != SHOUTERR_BUSY) {
                    fCode = result;
                    fFailed = true;
                } else {
                    fSent += static_cast<uint64_t>(got);
                }
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The program closed its output: it ended or is about to.
                for (int i = 0; i < 100 && !fExited; ++i) {
                    CheckChild();
                    if (!fExited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                if (!fExited) fCode = 0;
                fFailed = true;
            }
        }
        if (!fFailed &&
            (shout_get_connected(fShout) != SHOUTERR_CONNECTED || shout_queuelen(fShout) > kMaxQueued)) {
            fCode = shout_get_errno(fShout);
            fFailed = true;
        }
        // The server has the stream once libshout handed it a second of the
        // program's output: the first bytes may be headers only (Ogg).
        if (!fFailed && !fStreaming && fSent >= fStreamingBytes && shout_queuelen(fShout) == 0) {
            fStreaming = true;
            if (fOnStreaming) fOnStreaming();
        }
        CheckChild();
    }
}

void TCastStream::Flush() {
    while (fQueued > 0) {
        const size_t piece = std::min(fQueued, fQueue.size() - fHead);
        const ssize_t written = write(fStdin, fQueue.data() + fHead, piece);
        if (written < 0 && errno == EINTR) continue;
        // A full pipe (EAGAIN) keeps the rest for the next block; a program
        // that is gone makes the sender thread end the stream.
        if (written <= 0) return;
        fHead = (fHead + static_cast<size_t>(written)) % fQueue.size();
        fQueued -= static_cast<size_t>(written);
    }
    fHead = 0;
}

void TCastStream::Write(const float* iSamples, int iFrames) {
    if (fStdin < 0 || fFailed || fQueue.empty()) return;
    Flush();
    // Whole frames into the queue, behind what waits there; the frames a full
    // queue cannot take are dropped.
    const size_t frames = static_cast<size_t>(std::max(iFrames, 0));
    const size_t room = (fQueue.size() - fQueued) / kFrameBytes;
    const size_t taken = std::min(frames, room);
    for (size_t done = 0; done < taken;) {
        const size_t step = std::min(taken - done, kConvertFrames);
        const float* from = iSamples + 2 * done;
        for (size_t i = 0; i < 2 * step; ++i)
            fPCM[i] = ToPCM16(from[i]);
        const auto* bytes = reinterpret_cast<const unsigned char*>(fPCM.data());
        const size_t count = step * kFrameBytes;
        const size_t tail = (fHead + fQueued) % fQueue.size();
        const size_t first = std::min(count, fQueue.size() - tail);
        std::memcpy(fQueue.data() + tail, bytes, first);
        std::memcpy(fQueue.data(), bytes + first, count - first);
        fQueued += count;
        done += step;
    }
    if (taken < frames) fDropped += frames - taken;
    Flush();
}

void TCastStream::Stop() {
    if (fSender) {
        fSender->Terminate();
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(fWake, &one, sizeof one);
        fSender->TerminateAndWait();
        fSender.reset();
    }
    if (fStdin >= 0) {
        close(fStdin);
        fStdin = -1;
    }
    if (fPid > 0) {
        kill(fPid, SIGKILL);
        int status = 0;
        waitpid(fPid, &status, 0);
        fPid = -1;
    }
    if (fStdout >= 0) {
        close(fStdout);
        fStdout = -1;
    }
    if (fShout) {
        shout_close(fShout);
        shout_free(fShout);
        fShout = nullptr;
    }
    fFailed = true;
    if (fCode == 1) fCode = 0;
}

} // namespace korvandi
