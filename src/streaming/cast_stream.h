#pragma once

// One running stream to a Shoutcast or Icecast server: an encoder program
// (lame, oggenc) started without a shell from an argument list, with nothing
// of the program's open but its two pipes, fed 16-bit PCM on its standard
// input by the connection's pull thread, and a sender thread that hands what
// the program writes to libshout (HTTP for Icecast, ICY for Shoutcast). What
// the program does not take at once waits in a queue of several seconds and
// goes first on the next block, so a program that stalls for a while loses
// nothing. A program that exits or a server that drops the stream make the
// stream inactive. Stopping kills and reaps the program.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/simple_thread.h"
#include "platform/exception.h"
#include "streaming/encoder_connection.h"

struct shout;

namespace korvandi {

struct TCastSettings {
    // Icecast (HTTP, with a mount) or Shoutcast (ICY).
    bool Icecast = true;
    std::string Host;
    int Port = 8000;
    std::string Mount;
    std::string Password;
    bool Ogg = false;
    std::string Name;
    std::string URL;
    std::string Genre;
    std::string Description;
    std::string AIM;
    std::string IRC;
    std::string ICQ;
    int Bitrate = 128;
    bool Public = true;
    // How long the server may take to accept the source.
    int ConnectTimeoutMs = 10000;
};

// The server refused the stream: libshout's code (SHOUTERR_*) and text.
class ECastRefused : public Exception {
public:
    ECastRefused(int iCode, const std::string& iText) : Exception(iText), fCode(iCode) {}
    int Code() const { return fCode; }

private:
    int fCode;
};

// Splits a command line into words at blanks; double quotes keep blanks in a
// word and are removed. Nothing else is special: no variables, no
// substitutions, no separators.
std::vector<std::string> SplitCommandLine(const std::string& iText);

class TCastStream final : public IEncoderSink {
public:
    TCastStream();
    ~TCastStream() override;
    TCastStream(const TCastStream&) = delete;
    TCastStream& operator=(const TCastStream&) = delete;

    // How many seconds of sound the queue holds for a program that stalls.
    static constexpr int kQueueSeconds = 10;

    // Starts the program for a stream of that sample rate; raises with the
    // system's text when it cannot.
    void StartEncoder(const std::vector<std::string>& iArgs, int iSampleRate);
    // Connects to the server; raises with libshout's text on refusal or
    // time-out. iAbort is asked while waiting and ends the wait when true.
    // iStreaming is called once, on the sender thread, when the server took
    // the first second of the program's output (at the bit rate): from then
    // on it knows the stream, and a title sent to it is kept.
    void Connect(const TCastSettings& iSettings, const std::function<bool()>& iAbort,
                 std::function<void()> iStreaming = {});
    // Running: the program lives and the server takes data.
    bool IsActive() const;
    // The server took the first second of the program's output.
    bool IsStreaming() const { return fStreaming.load(); }
    // The program or the server ended the stream, or it was stopped; unlike
    // IsActive, for any thread.
    bool HasEnded() const { return fFailed.load() || fExited.load(); }
    // 1 while active; otherwise what ended it: the program's exit status
    // (negative: killed by that signal) or libshout's error code.
    int ActiveCode() const;
    // Kills and reaps the program and closes the connection.
    void Stop();

    // The pull thread's side: converts to 16-bit and writes without waiting,
    // what waits in the queue first. What the full queue cannot take is
    // dropped and counted.
    void Write(const float* iSamples, int iFrames) override;
    uint64_t DroppedFrames() const { return fDropped.load(); }
    // Frames the queue can hold.
    size_t QueueFrames() const { return fQueue.size() / kFrameBytes; }
    uint64_t SentBytes() const { return fSent.load(); }
    pid_t ChildPid() const { return fPid; }

private:
    static constexpr size_t kFrameBytes = 2 * sizeof(int16_t);
    // How soon what libshout could not send at once is offered again.
    static constexpr int kResendMs = 100;

    void SendLoop();
    void CheckChild();
    // Writes from the queue's start what the pipe takes now.
    void Flush();

    pid_t fPid = -1;
    int fStdin = -1;
    int fStdout = -1;
    ::shout* fShout = nullptr;
    std::vector<int16_t> fPCM;
    // The pull thread's ring of bytes for the program: fQueued bytes from fHead.
    std::vector<unsigned char> fQueue;
    size_t fHead = 0;
    size_t fQueued = 0;
    std::function<void()> fOnStreaming;
    uint64_t fStreamingBytes = 1;
    std::atomic<bool> fStreaming{false};
    std::atomic<bool> fFailed{false};
    std::atomic<int> fCode{1};
    std::atomic<bool> fExited{false};
    std::atomic<uint64_t> fDropped{0};
    std::atomic<uint64_t> fSent{0};
    std::unique_ptr<TSimpleThread> fSender;
    // Wakes the sender, which waits for the program's output, to stop.
    int fWake = -1;
};

} // namespace korvandi
