#include "audio/bass_http_shared_stream.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "audio/bass_devices.h"
#include "audio/sound/decoder.h"
#include "audio/sound/decoding_stream.h"
#include "audio/sound/push_stream.h"
#include "audio/sound/sound_error.h"
#include "core/base/simple_thread.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/object/base_list.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace korvandi {

namespace {

constexpr const char* kLostLog = "Connection to {} lost: {}";
constexpr const char* kStreamEnded = "the stream ended";
constexpr const char* kConnectFailed = "Cannot connect";
constexpr const char* kReconnectLog = "Cannot connect to {} again: {}";

class TBassHTTPSharedStream;

// A stream that exists, or a connection being made. Entries point at their
// streams without holding them; a stream leaves the list before its last
// reference goes (see _Release), so the list never hands out one that is
// going.
struct TSharedStreamEntry {
    std::string URL;
    TBassHTTPSharedStream* Stream = nullptr;
    bool Done = false; // connected, or failed with Error
    std::string Error;
    int ErrorCode = -1;
};

struct TSharedStreamList {
    std::mutex Mutex;
    std::condition_variable Done;
    std::vector<std::shared_ptr<TSharedStreamEntry>> Entries;
    int Waiters = 0;
};

// The process's list; it lives until the program ends.
TSharedStreamList& SharedStreams() {
    static TSharedStreamList list;
    return list;
}

class TBassHTTPSharedStream final : public TUpdateObject, public virtual IBassHTTPSharedStream {
public:
    static const TClassInfo ClassInfo;
    explicit TBassHTTPSharedStream(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    // Connects; raises EBassAudio with the cause when the URL cannot be played.
    static TRef<TBassHTTPSharedStream> Create(const TRef<IInstanceData>& iInstance, bool iFloat,
                                              const std::string& iURL);

    int32_t _Release() override;

    void RegisterClientStream(std::shared_ptr<TPushStream> iStream) override;
    void UnregisterClientStream(const std::shared_ptr<TPushStream>& iStream) override;
    std::string GetURL() override { return fURL; }
    int GetChannels() override { return fFormat.Channels; }
    int GetSampleRate() override { return fFormat.SampleRate; }
    bool GetIsFloat() override { return fFloat; }
    std::string GetStreamTitle() override { return GetLocked(fStationName); }
    std::string GetSongTitle() override;

    // The stream's place in the list, under the list's lock; null while not listed.
    std::shared_ptr<TSharedStreamEntry> fEntry;

protected:
    void BeforeDestruction() override;

private:
    std::unique_ptr<TDecodingStream> Connect();
    void ReadSongTitle(const TStreamMetadata& iMetadata);
    void PullThreadExecute();
    void Pass(std::vector<float>& ioBuffer);
    void ConnectionLost();
    void Reconnect();
    // After a connection: what a pass gathers before the listeners hear it.
    void StartPreBuffer();
    // Inside the bracket: to the observers, unless the stream is going.
    void Send(const char* iType, TVariantArray iData = {});

    // Keeps the decoding device open while the stream lives.
    TRef<IDeviceLocker> fDeviceLock;
    std::string fURL;
    bool fFloat = false;
    // Fixed by the first connection.
    TAudioFormat fFormat{0, 0};
    // Set when the stream goes: ends a connection being made.
    std::atomic<bool> fCancel{false};
    // The pull thread's (the creator's until the thread starts).
    std::unique_ptr<TDecodingStream> fSource;
    // Frames decoded ahead and queued for each listener, and the pre-buffer:
    // the frames still wanted before the listeners hear a new connection,
    // and those gathered.
    TFrames fBufferFrames = 0;
    TFrames fPreBufferFrames = 0;
    std::vector<float> fPreBuffer;
    uint64_t fLostTick = 0;
    bool fRetryLogged = false;
    // Under the object's lock.
    std::string fStationName;
    std::string fSongTitle;
    std::string fStatusText;
    std::vector<std::shared_ptr<TPushStream>> fClients;
    std::unique_ptr<TSimpleThread> fPullThread;
};

const TClassInfo TBassHTTPSharedStream::ClassInfo =
    TClassInfo::Of<TBassHTTPSharedStream>("TBassHTTPSharedStream");

TRef<TBassHTTPSharedStream> TBassHTTPSharedStream::Create(const TRef<IInstanceData>& iInstance, bool iFloat,
                                                          const std::string& iURL) {
    TRef<TBassHTTPSharedStream> stream = CreateObject<TBassHTTPSharedStream>(iInstance);
    stream->fDeviceLock = MakeRef<TBassDeviceLocker>(iInstance, 0, 0);
    stream->fURL = iURL;
    stream->fFloat = iFloat;
    stream->fSource = stream->Connect();
    stream->fFormat = stream->fSource->Format();
    stream->fBufferFrames = SharedStreamBufferFrames(stream->fFormat.SampleRate);
    stream->StartPreBuffer();
    TBassHTTPSharedStream* self = stream.Get();
    stream->fPullThread = std::make_unique<TSimpleThread>(
        true, [self] { self->PullThreadExecute(); }, "url stream", "TBassHTTPSharedStream");
    stream->fPullThread->Start();
    return stream;
}

int32_t TBassHTTPSharedStream::_Release() {
    TSharedStreamList& list = SharedStreams();
    std::unique_lock lock(list.Mutex);
    if (fEntry) {
        // Another holder remains: the list may still hand the stream out.
        if (RefCount() > 1) return TUpdateObject::_Release();
        // The last reference: nobody can reach the stream once it is unlisted.
        std::erase(list.Entries, fEntry);
        fEntry.reset();
    }
    lock.unlock();
    return TUpdateObject::_Release();
}

std::unique_ptr<TDecodingStream> TBassHTTPSharedStream::Connect() {
    TDecoderOptions options;
    // Every connection after the first is converted to the first one's format.
    options.SampleRate = fFormat.SampleRate;
    options.Channels = fFormat.Channels;
    const TBassLibraryConfig config = BassLibraryConfig();
    options.ConnectTimeoutMs = kSharedStreamConnectTimeoutMs;
    options.StallTimeoutMs = kSharedStreamStallTimeoutMs;
    // Time-outs of 0 or less would fail every attempt: they keep the defaults.
    if (config.NetworkConnectionTimeout > 0)
        options.ConnectTimeoutMs = static_cast<uint64_t>(*config.NetworkConnectionTimeout);
    if (config.NetworkReadTimeout > 0)
        options.StallTimeoutMs = static_cast<uint64_t>(*config.NetworkReadTimeout);
    options.UserAgent = config.UserAgent;
    options.Cancel = &fCancel;
    options.OnMetadata = [this](const TStreamMetadata& iMetadata) { ReadSongTitle(iMetadata); };
    std::unique_ptr<TDecoder> decoder;
    try {
        decoder = TDecoder::OpenUrl(fURL, options);
    } catch (const ESoundError& e) {
        throw BassError(e, secNoInternet);
    }
    {
        TUpdateBracket bracket(*this);
        fStationName = decoder->Metadata().StationName;
        ReadSongTitle(decoder->Metadata());
    }
    const TDecodingStreamOptions ahead{.BufferFrames =
                                           SharedStreamBufferFrames(decoder->Format().SampleRate)};
    return std::make_unique<TDecodingStream>(std::move(decoder), ahead);
}

// Also runs on the decoding thread when the title changes.
void TBassHTTPSharedStream::ReadSongTitle(const TStreamMetadata& iMetadata) {
    if (IsDestroying()) return;
    TUpdateBracket bracket(*this);
    // Metadata without a title leaves the one there is.
    if (!IsDestroying() && !iMetadata.Title.empty()) fSongTitle = iMetadata.Title;
}

void TBassHTTPSharedStream::RegisterClientStream(std::shared_ptr<TPushStream> iStream) {
    TUpdateBracket bracket(*this);
    fClients.push_back(std::move(iStream));
}

void TBassHTTPSharedStream::UnregisterClientStream(const std::shared_ptr<TPushStream>& iStream) {
    TUpdateBracket bracket(*this);
    std::erase(fClients, iStream);
}

std::string TBassHTTPSharedStream::GetSongTitle() {
    TReadLock lock(*fLock);
    return fStatusText.empty() ? fSongTitle : fStatusText;
}

void TBassHTTPSharedStream::Send(const char* iType, TVariantArray iData) {
    if (IsDestroying()) return;
    if (iData.empty())
        Notify(iType);
    else
        NotifyWithData(iType, std::move(iData));
}

void TBassHTTPSharedStream::PullThreadExecute() {
    // Below the others of the process.
    LowerThreadPriority(2);
    std::vector<float> buffer(static_cast<size_t>(fBufferFrames) * fFormat.Channels);
    // The first pass waits a pause too, so the creator's client, registered
    // right after the connection, hears the burst a server sends first.
    for (;;) {
        fPullThread->Sleep(kSharedStreamPassMs);
        if (fPullThread->Terminated()) break;
        Pass(buffer);
    }
}

void TBassHTTPSharedStream::Pass(std::vector<float>& ioBuffer) {
    if (!fSource) {
        Reconnect();
        return;
    }
    const auto capacity = static_cast<TFrames>(ioBuffer.size() / fFormat.Channels);
    const auto channels = static_cast<size_t>(fFormat.Channels);
    if (fPreBufferFrames > 0) {
        // Nobody hears a new connection before its pre-buffer is gathered,
        // or it ends.
        const auto held = static_cast<TFrames>(fPreBuffer.size() / channels);
        const TReadResult got =
            fSource->Read(ioBuffer.data(), static_cast<int>(std::min(capacity, fPreBufferFrames - held)));
        fPreBuffer.insert(fPreBuffer.end(), ioBuffer.begin(),
                          ioBuffer.begin() + static_cast<std::ptrdiff_t>(got.Frames * channels));
        if (held + got.Frames < fPreBufferFrames && !got.Ended) return;
        fPreBufferFrames = 0;
        {
            TUpdateBracket bracket(*this);
            for (const auto& client : fClients)
                client->Put(fPreBuffer.data(), static_cast<TFrames>(fPreBuffer.size() / channels));
        }
        fPreBuffer.clear();
        if (got.Ended) ConnectionLost();
        return;
    }
    bool ended = false;
    {
        TUpdateBracket bracket(*this);
        // As much as the roomiest client takes: a client whose output stalls
        // drops what it cannot take instead of holding up the others. With no
        // client the live signal goes by unheard.
        TFrames room = fClients.empty() ? capacity : 0;
        for (const auto& client : fClients)
            room = std::max(room, client->Free());
        const TReadResult got = fSource->Read(ioBuffer.data(), static_cast<int>(std::min(room, capacity)));
        for (const auto& client : fClients)
            client->Put(ioBuffer.data(), got.Frames);
        ended = got.Ended;
    }
    if (ended) ConnectionLost();
}

void TBassHTTPSharedStream::ConnectionLost() {
    const std::string why = fSource->Error();
    fSource.reset();
    fLostTick = TickCount();
    fRetryLogged = false;
    SystemLog(lcWarning, fmt::format(fmt::runtime(kLostLog), fURL, why.empty() ? kStreamEnded : why));
    TUpdateBracket bracket(*this);
    fStatusText = _(kReconnecting);
    Send(kMsgConnectionLost, {TVariant(int64_t{0})});
}

void TBassHTTPSharedStream::Reconnect() {
    std::unique_ptr<TDecodingStream> source;
    std::string error;
    try {
        source = Connect();
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (fPullThread->Terminated()) return; // the stream is going; the attempt was cut short
    if (!source) {
        if (!fRetryLogged) SystemLog(lcWarning, fmt::format(fmt::runtime(kReconnectLog), fURL, error));
        fRetryLogged = true;
        {
            TUpdateBracket bracket(*this);
            Send(kMsgConnectionLost, {TVariant(static_cast<int64_t>(TickCount() - fLostTick))});
        }
        fPullThread->Sleep(kSharedStreamRetryMs);
        return;
    }
    fSource = std::move(source);
    StartPreBuffer();
    TUpdateBracket bracket(*this);
    fStatusText.clear();
    Send(kMsgConnectionEstablished);
}

void TBassHTTPSharedStream::StartPreBuffer() {
    const int percent = std::clamp(BassLibraryConfig().NetworkPreBuffer.value_or(0), 0, 100);
    fPreBufferFrames = fBufferFrames * percent / 100;
    fPreBuffer.clear();
}

void TBassHTTPSharedStream::BeforeDestruction() {
    MarkDestroying();
    {
        // Normally unlisted with the last reference already.
        TSharedStreamList& list = SharedStreams();
        std::lock_guard lock(list.Mutex);
        if (fEntry) std::erase(list.Entries, fEntry);
        fEntry.reset();
    }
    fCancel.store(true, std::memory_order_relaxed);
    // The loop ends after its present pass; a connection being made is cut short.
    if (fPullThread) fPullThread->TerminateAndWait();
    fPullThread.reset();
    fSource.reset();
    fClients.clear();
    TUpdateObject::BeforeDestruction();
}

} // namespace

TFrames SharedStreamBufferFrames(int iSampleRate) {
    const std::optional<int> milliseconds = BassLibraryConfig().NetworkBuffer;
    if (milliseconds > 0) return std::max<TFrames>(SecondsToFrames(*milliseconds / 1000.0, iSampleRate), 1);
    return static_cast<TFrames>(kSharedStreamBufferSeconds) * iSampleRate;
}

TRef<IBassHTTPSharedStream> GetSharedHTTPStream(const TRef<IInstanceData>& iInstance, const std::string& iURL,
                                                bool iFloat) {
    TSharedStreamList& list = SharedStreams();
    std::unique_lock lock(list.Mutex);
    for (;;) {
        const auto found = std::find_if(list.Entries.begin(), list.Entries.end(),
                                        [&](const auto& iEntry) { return iEntry->URL == iURL; });
        if (found == list.Entries.end()) break;
        const std::shared_ptr<TSharedStreamEntry> entry = *found;
        // Listed streams have a holder, who cannot let go while we hold the list's lock.
        if (entry->Stream) return TRef<IBassHTTPSharedStream>(entry->Stream);
        // Another request is connecting: wait for it, then look again (its
        // stream may even be gone by then).
        ++list.Waiters;
        list.Done.notify_all(); // for WaitForSharedHTTPStreamWaiters
        list.Done.wait(lock, [&] { return entry->Done; });
        --list.Waiters;
        if (!entry->Stream) throw EBassAudio(entry->Error, entry->ErrorCode);
    }
    auto entry = std::make_shared<TSharedStreamEntry>();
    entry->URL = iURL;
    list.Entries.push_back(entry);
    lock.unlock();

    // Connecting takes time: the list's lock is not held meanwhile.
    TRef<TBassHTTPSharedStream> stream;
    std::exception_ptr failure;
    std::string error;
    int errorCode = secNoInternet;
    try {
        stream = TBassHTTPSharedStream::Create(iInstance, iFloat, iURL);
    } catch (const std::exception& e) {
        failure = std::current_exception();
        error = e.what();
        errorCode = BassErrorCode(e, secNoInternet);
    } catch (...) {
        // Whatever it was, the requests waiting on this one must not wait for ever.
        failure = std::current_exception();
        error = kConnectFailed;
    }
    lock.lock();
    entry->Done = true;
    if (stream) {
        entry->Stream = stream.Get();
        stream->fEntry = entry;
    } else {
        entry->Error = error;
        entry->ErrorCode = errorCode;
        std::erase(list.Entries, entry);
    }
    list.Done.notify_all();
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
    return TRef<IBassHTTPSharedStream>(stream);
}

bool WaitForSharedHTTPStreamWaiters(int iCount, std::chrono::milliseconds iLimit) {
    TSharedStreamList& list = SharedStreams();
    std::unique_lock lock(list.Mutex);
    return list.Done.wait_for(lock, iLimit, [&] { return list.Waiters == iCount; });
}

} // namespace korvandi
