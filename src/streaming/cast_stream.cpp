#include "streaming/cast_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <shout/shout.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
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
// not take in time is dropped rather than waited for.
constexpr int kPipeBytes = 64 * 1024;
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

TCastStream::TCastStream() : fPCM(static_cast<size_t>(4096) * 2) {
    Prepare();
}

TCastStream::~TCastStream() {
    Stop();
}

void TCastStream::StartEncoder(const std::vector<std::string>& iArgs) {
    if (iArgs.empty()) throw Exception("No program");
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
    fPipeSize = fcntl(fStdin, F_GETPIPE_SZ);
    fExited = false;
    fFailed = false;
    fCode = 1;
}

void TCastStream::Connect(const TCastSettings& iSettings, const std::function<bool()>& iAbort) {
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
    const auto meta = [&](const char* iName, const std::string& iValue) {
        if (!iValue.empty()) check(shout_set_meta(fShout, iName, iValue.c_str()));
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
    if (state != SHOUTERR_SUCCESS && state != SHOUTERR_CONNECTED) throw Exception(shout_get_error(fShout));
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
        pollfd entry{fStdout, POLLIN, 0};
        int ready;
        {
            TOutsideWait wait;
            ready = poll(&entry, 1, 100);
        }
        if (ready > 0) {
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
        CheckChild();
    }
}

void TCastStream::Write(const float* iSamples, int iFrames) {
    if (fStdin < 0 || fFailed) return;
    const size_t count = static_cast<size_t>(iFrames) * 2;
    if (fPCM.size() < count) return;
    for (size_t i = 0; i < count; ++i) {
        const float v = std::clamp(iSamples[i], -1.0f, 1.0f) * 32767.0f;
        fPCM[i] = static_cast<int16_t>(std::lrint(v));
    }
    // Whole frames only, so a full pipe never shifts the channels: as many
    // as the pipe has room for, the rest is dropped.
    const size_t bytes = count * sizeof(int16_t);
    int used = 0;
    ioctl(fStdin, FIONREAD, &used);
    const size_t room = fPipeSize > used ? static_cast<size_t>(fPipeSize - used) & ~size_t{3} : 0;
    const size_t wanted = std::min(bytes, room);
    size_t done = 0;
    for (int attempt = 0; done < wanted && attempt < 100; ++attempt) {
        const ssize_t written =
            write(fStdin, reinterpret_cast<const char*>(fPCM.data()) + done, wanted - done);
        if (written > 0)
            done += static_cast<size_t>(written);
        else if (written < 0 && errno != EAGAIN && errno != EINTR)
            break;
        if (done % 4 == 0 && written <= 0) break;
    }
    if (done < bytes) fDropped += (bytes - done) / 4;
}

void TCastStream::Stop() {
    if (fSender) {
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
