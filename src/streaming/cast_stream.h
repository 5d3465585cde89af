#pragma once

// One running stream to a Shoutcast or Icecast server: an encoder program
// (lame, oggenc) started without a shell from an argument list, fed 16-bit
// PCM on its standard input through a bounded non-blocking pipe by the
// connection's pull thread, and a sender thread that hands what the program
// writes to libshout (HTTP for Icecast, ICY for Shoutcast). A program that
// exits or a server that drops the stream make the stream inactive. Stopping
// kills and reaps the program.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/simple_thread.h"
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

    // Starts the program; raises with the system's text when it cannot.
    void StartEncoder(const std::vector<std::string>& iArgs);
    // Connects to the server; raises with libshout's text on refusal or
    // time-out. iAbort is asked while waiting and ends the wait when true.
    void Connect(const TCastSettings& iSettings, const std::function<bool()>& iAbort);
    // Running: the program lives and the server takes data.
    bool IsActive() const;
    // 1 while active; otherwise what ended it: the program's exit status
    // (negative: killed by that signal) or libshout's error code.
    int ActiveCode() const;
    // Kills and reaps the program and closes the connection.
    void Stop();

    // The pull thread's side: converts to 16-bit and writes without waiting;
    // what does not fit into the pipe is dropped and counted.
    void Write(const float* iSamples, int iFrames) override;
    uint64_t DroppedFrames() const { return fDropped.load(); }
    uint64_t SentBytes() const { return fSent.load(); }
    pid_t ChildPid() const { return fPid; }

private:
    void SendLoop();
    void CheckChild();

    pid_t fPid = -1;
    int fStdin = -1;
    int fStdout = -1;
    int fPipeSize = 0;
    ::shout* fShout = nullptr;
    std::vector<int16_t> fPCM;
    std::atomic<bool> fFailed{false};
    std::atomic<int> fCode{1};
    std::atomic<bool> fExited{false};
    std::atomic<uint64_t> fDropped{0};
    std::atomic<uint64_t> fSent{0};
    std::unique_ptr<TSimpleThread> fSender;
};

} // namespace korvandi
