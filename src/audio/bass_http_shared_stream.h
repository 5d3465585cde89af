#pragma once

// Shared internet streams: each live URL is opened once, however many players
// play it. The stream decodes the URL on threads of its own and pushes what
// arrives into the push streams of all its clients (the URL sources); it keeps
// the station's name and the song title, and when the connection breaks it
// tells its observers and connects again by itself.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/sound/sound_types.h"
#include "core/object/update_object.h"

namespace korvandi {

class TPushStream;

// Sent to the observers, sender the shared stream. "CONNECTION_LOST" carries
// the milliseconds since the connection was lost (0 at the loss itself, then
// once after every failed attempt to connect again).
inline constexpr const char* kMsgConnectionLost = "CONNECTION_LOST";
inline constexpr const char* kMsgConnectionEstablished = "CONNECTION_ESTABLISHED";
// The song title while the connection is lost (translated when shown).
inline constexpr const char* kReconnecting = "Reconnecting...";

// How long connecting may take, and how long the stream may send nothing,
// before the connection counts as failed or lost (milliseconds of the
// platform clock), unless the audio configuration sets the network time-outs.
// A silent server thus never holds a player's build longer than the connect
// time-out.
inline constexpr uint64_t kSharedStreamConnectTimeoutMs = 5000;
inline constexpr uint64_t kSharedStreamStallTimeoutMs = 5000;
// How far decoding runs ahead of the pull thread (so how much one pass can
// move, far more than arrives between passes), and how much waits in each
// client's push stream at most, unless the network buffer of the audio
// configuration says otherwise. A pre-buffer configured there is gathered
// after each connection before the clients get any of it.
inline constexpr int kSharedStreamBufferSeconds = 10;
// The pull thread's pause between passes, and its further wait after a failed attempt to connect.
inline constexpr uint64_t kSharedStreamPassMs = 100;
inline constexpr uint64_t kSharedStreamRetryMs = 1000;

class IBassHTTPSharedStream : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{523BE8AA-7C0D-43D9-88BA-1E64B345F2B4}");
    // Inside the update bracket, so a pass never sees half a change: the
    // client gets what arrives from the next pass on.
    virtual void RegisterClientStream(std::shared_ptr<TPushStream> iStream) = 0;
    virtual void UnregisterClientStream(const std::shared_ptr<TPushStream>& iStream) = 0;
    virtual std::string GetURL() = 0;
    // The format of the decoded audio, fixed at creation: a later connection
    // that brings another rate or channel count is converted to it.
    virtual int GetChannels() = 0;
    virtual int GetSampleRate() = 0;
    virtual bool GetIsFloat() = 0;
    // The station's name, from the stream's headers.
    virtual std::string GetStreamTitle() = 0;
    // The translated "Reconnecting..." while the connection is lost, else the
    // song title.
    virtual std::string GetSongTitle() = 0;
};

// The frames of that buffer at a sample rate.
TFrames SharedStreamBufferFrames(int iSampleRate);

// The shared stream of the URL (letter case counts), connected: the one that
// exists, or a new one. Requests for a URL whose connection is being made wait
// for it and share it (or its failure). A failed first connection raises
// EBassAudio with the cause. A caller asking with the other float flag gets
// the existing stream unchanged.
TRef<IBassHTTPSharedStream> GetSharedHTTPStream(const TRef<IInstanceData>& iInstance, const std::string& iURL,
                                                bool iFloat);

// Waits in real time, woken as requests begin to wait, until iCount requests
// wait for another's connection to their URL; false once iLimit has passed.
bool WaitForSharedHTTPStreamWaiters(int iCount, std::chrono::milliseconds iLimit);

} // namespace korvandi
