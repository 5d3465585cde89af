#include "audio/tools/audio_script_plugin.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <fmt/format.h>
#include <thread>
#include <utility>
#include <vector>

#include "audio/sound/mixer.h"
#include "audio/sound/render_wake.h"
#include "audio/sound/spsc_ring.h"
#include "core/base/system_log.h"
#include "platform/exception.h"
#include "script/script_runtime.h"
#include "script/host/script_answer_lists.h"
#include "script_bindings/BassInterfaces.h"
#include "script_bindings/BassInterfacesAnswers.h"
#include "script_bindings/BassTypes.h"

namespace korvandi {

// --- Channel numbers --------------------------------------------------------------------

TScriptChannelHandles& TScriptChannelHandles::Instance() {
    static TScriptChannelHandles handles;
    return handles;
}

uint32_t TScriptChannelHandles::Register(const std::shared_ptr<void>& iChannel, TKind iType) {
    std::lock_guard lock(fMutex);
    if (auto found = fByAddress.find(iChannel.get()); found != fByAddress.end()) {
        TEntry& entry = fEntries.at(found->second);
        // The same live channel keeps its number; a new channel at the address of a gone one gets a new number.
        if (entry.Channel.lock() == iChannel && entry.Type == iType)
            return found->second;
        fEntries.erase(found->second);
        fByAddress.erase(found);
    }
    if (fEntries.size() >= fPurgeAt) {
        PurgeLocked();
        fPurgeAt = std::max<size_t>(64, fEntries.size() * 2);
    }
    uint32_t handle = fNext++;
    while (handle == 0 || fEntries.contains(handle))
        handle = fNext++;
    fEntries.emplace(handle, TEntry{iChannel, iType, iChannel.get()});
    fByAddress.emplace(iChannel.get(), handle);
    return handle;
}

std::shared_ptr<void> TScriptChannelHandles::Lookup(uint32_t iHandle, TKind iType) {
    std::lock_guard lock(fMutex);
    if (auto found = fEntries.find(iHandle); found != fEntries.end() && found->second.Type == iType)
        return found->second.Channel.lock();
    return nullptr;
}

std::shared_ptr<void> TScriptChannelHandles::Find(uint32_t iHandle, TKind iType) {
    std::shared_ptr<void> channel = Lookup(iHandle, iType);
    if (!channel)
        ThrowScript(StandardClasses().Exception, kInvalidScriptHandle + std::to_string(iHandle));
    return channel;
}

size_t TScriptChannelHandles::GetCount() {
    std::lock_guard lock(fMutex);
    PurgeLocked();
    return fEntries.size();
}

void TScriptChannelHandles::PurgeLocked() {
    for (auto it = fEntries.begin(); it != fEntries.end();) {
        if (it->second.Channel.expired()) {
            if (auto found = fByAddress.find(it->second.Address); found != fByAddress.end() && found->second == it->first)
                fByAddress.erase(found);
            it = fEntries.erase(it);
        } else {
            ++it;
        }
    }
}

// --- The plug-in ------------------------------------------------------------------------

const TClassInfo TBassAudioScriptPlugin::ClassInfo = ScriptPluginClassInfo<TBassAudioScriptPlugin>("TBassAudioScriptPlugin");

void TBassAudioScriptPlugin::AddImportPlugins(IKorvandiScript& iScript) {
    // The interfaces use the types: the types' import is attached first.
    iScript.AddImportPlugin(std::make_unique<TPSImport_BassTypes>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_BassInterfaces>());
}

const TScriptClass& EBassAudioScriptClass() {
    static const TScriptClass cls{"EBassAudio", &StandardClasses().Exception};
    return cls;
}

void TPSImport_BassTypes::CompileImport(TScriptEngine& ioEngine) {
    bindings::BassTypes::Declare(ioEngine);
    // The sound layer's failures reach scripts as EBassAudio, whichever import raised them.
    ioEngine.AddClass(EBassAudioScriptClass());
    MapNativeException<EBassAudio>(EBassAudioScriptClass());
}

void TPSImport_BassInterfaces::CompileImport(TScriptEngine& ioEngine) {
    bindings::BassInterfaces::Declare(ioEngine);
}

namespace {

std::atomic<TScriptAdapterMaker> gDeviceAdapterMaker{nullptr};

// The adapter of the first declared interface the object has, derived before
// base, answering every interface of that adapter the object has (generated
// from the declarations and BassInterfaces.map); nil for objects of other
// adapters. An audio device goes first to the maker of the library above that
// may have made it (the streaming encoder, a device and a mixer of its own).
TNativeRef AudioObjectOf(const TRef<IInterface>& iObject) {
    if (dynamic_cast<IBassAudioDevice*>(iObject.Get()))
        if (TScriptAdapterMaker above = gDeviceAdapterMaker.load(std::memory_order_acquire))
            if (TNativeRef adapter = above(iObject))
                return adapter;
    KORVANDI_BASS_ADAPTERS(KORVANDI_SCRIPT_ADAPTER_IF_HAS)
    return {};
}

void RegisterAudioScriptPlugin(IFactory& iFactory) {
    iFactory.RegisterClass(IScriptPlugin::IID, TBassAudioScriptPlugin::ClassInfo.GetFactoryClass(), 0);
}

} // namespace

void SetBassAudioDeviceAdapterMaker(TScriptAdapterMaker iMaker) {
    gDeviceAdapterMaker.store(iMaker, std::memory_order_release);
}

void RegisterAudioScriptObjects() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterScriptAdapterMaker(&AudioObjectOf);
        SetBassAudioScriptRegistrar(&RegisterAudioScriptPlugin);
    });
}

// --- Adapters ---------------------------------------------------------------------------

void TScriptBassHTTPSharedStream::RegisterClientStream(uint32_t iStream) {
    S().RegisterClientStream(TScriptChannelHandles::Instance().ChannelOf<TPushStream>(iStream));
}

void TScriptBassHTTPSharedStream::UnregisterClientStream(uint32_t iStream) {
    S().UnregisterClientStream(TScriptChannelHandles::Instance().ChannelOf<TPushStream>(iStream));
}

void TScriptBassDSPPlugin::Attach(uint32_t iChannel) {
    P().Attach(TScriptChannelHandles::Instance().ChannelOf<TDSPInsert>(iChannel));
}

void TScriptBassDSPPluginList::Attach(uint32_t iChannel) {
    L().Attach(TScriptChannelHandles::Instance().ChannelOf<TDSPInsert>(iChannel));
}

void TScriptBassFileEncoderSettings::Assign(const TNativeRef& iValue) {
    TRef<IBassFileEncoderSettings> value = NativeOf<IBassFileEncoderSettings>(iValue);
    if (!value)
        ThrowScript(StandardClasses().Exception, "Assign needs encoder settings, not nil");
    S().Assign(value);
}

// --- Encoders on streams ----------------------------------------------------------------

namespace {

constexpr const char* kScriptEncoderFellBehind =
    "A script's file encoder fell behind its stream: {} frames were not written";

// A file encoder fed by a stream as it renders: the stream's insert point
// copies every block into a ring (no lock, no allocation) and wakes a thread
// of the encoder's own, which writes the ring into the file. The insert point
// holds the encoder: it runs as long as the stream does, and completes its
// file when its limit is reached or the stream goes.
class TStreamFileEncoder final : public std::enable_shared_from_this<TStreamFileEncoder> {
public:
    TStreamFileEncoder(std::unique_ptr<TFileEncoder> iEncoder, TAudioFormat iFormat, TFrames iLimit)
        : fEncoder(std::move(iEncoder)), fChannels(iFormat.Channels), fLimit(iLimit),
          // Two seconds of the stream may wait for the file.
          fRing(static_cast<size_t>(iFormat.SampleRate) * iFormat.Channels * 2),
          fWake(std::make_shared<TThreadRecord>("script encoder", "TStreamFileEncoder")) {
        fThread = StartRegisteredThread(fWake.Record(), [this] { Run(); });
    }
    ~TStreamFileEncoder() {
        fStopping.store(true, std::memory_order_release);
        fWake.Wake();
        if (fThread.get_id() == std::this_thread::get_id())
            fThread.detach(); // the last reference went on the thread itself, which ends now
        else
            fThread.join();
        Complete();
    }
    TStreamFileEncoder(const TStreamFileEncoder&) = delete;
    TStreamFileEncoder& operator=(const TStreamFileEncoder&) = delete;

    // Attaches to iStream's insert point; from the next block on the stream feeds the file.
    void Attach(const std::shared_ptr<TMixer>& iStream) {
        std::shared_ptr<TStreamFileEncoder> self = shared_from_this();
        std::lock_guard lock(fAttachMutex);
        fStream = iStream;
        // The lowest priority: the file takes the mix after every effect.
        fDsp = iStream->AddDsp([self](float* ioSamples, int iFrames, int iChannels) { self->Put(ioSamples, iFrames, iChannels); },
                               INT_MIN);
    }

private:
    // Render side: whole frames, as far as there is room; the rest is dropped
    // and counted, and the writer reports it.
    void Put(const float* iSamples, int iFrames, int iChannels) {
        if (iChannels != fChannels || fDone.load(std::memory_order_relaxed)) return;
        const size_t room = fRing.Free() / static_cast<size_t>(fChannels) * static_cast<size_t>(fChannels);
        const size_t all = static_cast<size_t>(iFrames) * static_cast<size_t>(fChannels);
        const size_t count = std::min(room, all);
        if (count < all) fDropped.fetch_add((all - count) / static_cast<size_t>(fChannels), std::memory_order_relaxed);
        if (count > 0) {
            fRing.PushSome(iSamples, count);
            fWake.Wake();
        }
    }

    void Run() {
        std::vector<float> block(static_cast<size_t>(TMixer::kMaxBlock) * static_cast<size_t>(fChannels));
        for (;;) {
            fWake.WaitFor([this] { return fStopping.load(std::memory_order_acquire) || fRing.Available() > 0; });
            // What the stream rendered before it went still reaches the file.
            while (const size_t count = fRing.PopSome(block.data(), block.size()))
                Write(block.data(), static_cast<int>(count / static_cast<size_t>(fChannels)));
            if (const size_t dropped = fDropped.exchange(0, std::memory_order_relaxed))
                SystemLog(lcWarning, fmt::format(kScriptEncoderFellBehind, dropped));
            if (fStopping.load(std::memory_order_acquire)) return;
            if (fDone.load(std::memory_order_relaxed)) {
                // The last step: letting go of the stream may free this encoder on this thread.
                Detach();
                return;
            }
        }
    }

    void Write(const float* iSamples, int iFrames) {
        if (fDone.load(std::memory_order_relaxed)) return;
        const int frames = fLimit > 0 ? static_cast<int>(std::min<TFrames>(iFrames, fLimit - fWritten)) : iFrames;
        try {
            if (frames > 0) fEncoder->Write(iSamples, frames);
            fWritten += frames;
        } catch (const std::exception& e) {
            // A file that cannot be written (a full disk) ends here, completed as far as it got.
            SystemLogError(e.what());
            fDone.store(true, std::memory_order_relaxed);
        }
        if (fLimit > 0 && fWritten >= fLimit) fDone.store(true, std::memory_order_relaxed);
        if (fDone.load(std::memory_order_relaxed)) Complete();
    }

    // The stream lets the finished encoder go: its insert point is removed.
    void Detach() {
        std::shared_ptr<TMixer> stream;
        uint64_t dsp = 0;
        {
            std::lock_guard lock(fAttachMutex);
            stream = fStream.lock();
            dsp = std::exchange(fDsp, 0);
        }
        if (stream && dsp) stream->RemoveDsp(dsp);
    }

    void Complete() {
        std::lock_guard lock(fCompleteMutex);
        if (!fEncoder) return;
        try {
            fEncoder->Stop();
        } catch (const std::exception& e) {
            SystemLogError(e.what());
        }
        fEncoder.reset();
    }

    std::unique_ptr<TFileEncoder> fEncoder; // the thread's until it ends; null once completed
    const int fChannels;
    const TFrames fLimit; // 0: none
    TFrames fWritten = 0;
    std::atomic<bool> fDone{false};
    std::atomic<size_t> fDropped{0};
    TSpscRing<float> fRing;
    TRenderWake fWake;
    std::atomic<bool> fStopping{false};
    std::mutex fCompleteMutex;
    std::mutex fAttachMutex;
    std::weak_ptr<TMixer> fStream;
    uint64_t fDsp = 0;
    std::thread fThread;
};

} // namespace

uint32_t TScriptBassFileEncoderSettings::SetupEncoder(uint32_t iStream, std::string& ioFilename, double iLimit) {
    TScriptChannelHandles& handles = TScriptChannelHandles::Instance();
    std::shared_ptr<TMixer> stream = handles.LiveChannelOf<TMixer>(iStream);
    // A number that stands for no live mixer has no format: the settings add
    // the extension and refuse it as they refuse any stream without a rate.
    const TAudioFormat format = stream ? stream->Format() : TAudioFormat{0, 0};
    std::unique_ptr<TFileEncoder> file = S().SetupEncoder(format, ioFilename, iLimit);
    if (!stream) ThrowScript(StandardClasses().Exception, kInvalidScriptHandle + std::to_string(iStream));
    // Counted as the settings count their byte limit: minutes of the stream.
    const TFrames limit = iLimit > 0 ? 60 * static_cast<TFrames>(iLimit * format.SampleRate) : 0;
    auto encoder = std::make_shared<TStreamFileEncoder>(std::move(file), format, limit);
    encoder->Attach(stream);
    return handles.HandleOf(encoder);
}

} // namespace korvandi
