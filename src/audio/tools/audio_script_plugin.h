#pragma once

// The audio engine's part of the script API: TBassAudioScriptPlugin attaches
// the imports of the audio types (resources/BassTypes.pas) and interfaces
// (resources/BassInterfaces.pas); the BASS audio module registers it under
// IScriptPlugin. The adapters here hand the audio engine's objects (devices,
// mixers, the manager, the audio module, effect plug-ins, encoder settings)
// to scripts; RegisterAudioScriptObjects puts them before the core's.
//
// Channels reach scripts as numbers (HSTREAM): TScriptChannelHandles gives
// each native channel one number while it lives and finds the channel again
// from it.
//
// The sound layer's failures (EBassAudio) reach scripts as the class
// EBassAudio, a child of Exception, which the types' import declares. Encoder
// settings record a stream (a mixer's number) into a file as it renders.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "audio/bass_audio.h"
#include "audio/bass_audio_module.h"
#include "audio/bass_devices.h"
#include "audio/bass_http_shared_stream.h"
#include "audio/tools/dsp_plugin.h"
#include "audio/tools/file_encoder_settings.h"
#include "script/host/script_core_objects.h"
#include "script/host/script_plugins.h"

namespace korvandi {

// Followed by the number.
inline constexpr const char* kInvalidScriptHandle = "Invalid handle: ";
// The class of the sound layer's failures (EBassAudio) in scripts; its parent is Exception.
const TScriptClass& EBassAudioScriptClass();

// Numbers for native channels. The table holds no channel alive: a number
// whose channel is gone is invalid. Thread-safe.
class TScriptChannelHandles {
public:
    static TScriptChannelHandles& Instance();

    // The number of iChannel (the same while it lives); 0 for null.
    template <class T> uint32_t HandleOf(const std::shared_ptr<T>& iChannel) {
        return iChannel ? Register(std::static_pointer_cast<void>(std::const_pointer_cast<std::remove_const_t<T>>(iChannel)),
                                   KindOf<T>())
                        : 0;
    }
    // The channel of number iHandle; null for 0. Raises kInvalidScriptHandle
    // for a number never given, one whose channel is gone and one that stands
    // for a channel of another kind.
    template <class T> std::shared_ptr<T> ChannelOf(uint32_t iHandle) {
        return iHandle ? std::static_pointer_cast<T>(Find(iHandle, KindOf<T>())) : nullptr;
    }
    // The same without raising: null for every number that stands for no live
    // channel of that kind.
    template <class T> std::shared_ptr<T> LiveChannelOf(uint32_t iHandle) {
        return std::static_pointer_cast<T>(Lookup(iHandle, KindOf<T>()));
    }
    // Numbers whose channels still live.
    size_t GetCount();

private:
    // A channel's kind: the address of a tag of its type (the types may be incomplete here).
    using TKind = const void*;
    template <class T> struct TKindTag { static constexpr char Tag = 0; };
    template <class T> static TKind KindOf() { return &TKindTag<std::remove_const_t<T>>::Tag; }
    struct TEntry {
        std::weak_ptr<void> Channel;
        TKind Type;
        const void* Address; // its key in fByAddress
    };
    uint32_t Register(const std::shared_ptr<void>& iChannel, TKind iType);
    std::shared_ptr<void> Find(uint32_t iHandle, TKind iType);
    std::shared_ptr<void> Lookup(uint32_t iHandle, TKind iType);
    void PurgeLocked();

    std::mutex fMutex;
    std::unordered_map<uint32_t, TEntry> fEntries;
    std::unordered_map<const void*, uint32_t> fByAddress;
    uint32_t fNext = 1;
    size_t fPurgeAt = 64;
};

// Once per process; later calls do nothing.
void RegisterAudioScriptObjects();
// The adapters of devices that libraries above derive from IBassAudioDevice
// (the streaming encoder): asked before this library's own for every such
// device, whatever the order in which the makers were registered.
void SetBassAudioDeviceAdapterMaker(TScriptAdapterMaker iMaker);

class TBassAudioScriptPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TBassAudioScriptPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    void AddImportPlugins(IKorvandiScript& iScript) override;
    void RegisterFunctions(IKorvandiScript&) override {}
    void Detach() override {}
};

class TPSImport_BassInterfaces final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_BassInterfaces"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

class TPSImport_BassTypes final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_BassTypes"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

// --- Adapters ---------------------------------------------------------------------------

// The adapters with logic of their own; the maker hands each native object to
// scripts as the adapter it needs, answering the declared interfaces its
// native object has (TScriptAnswering) and the core interfaces it has. The
// audio module, the manager, is answered as the manager and as the module.
// The streaming encoder, an audio device, answers IBassAudioDevice through its
// own adapter.

class TScriptBassMixer : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    uint32_t GetChannel() { return TScriptChannelHandles::Instance().HandleOf(As<IBassMixer>().GetChannel()); }
};

class TScriptBassManager : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    uint32_t AcquireMixer(int iDevice, int iSpeakers) {
        return TScriptChannelHandles::Instance().HandleOf(M().AcquireMixer(iDevice, iSpeakers));
    }

private:
    IBassManager& M() const { return As<IBassManager>(); }
};

class TScriptBassHTTPSharedStream : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    void RegisterClientStream(uint32_t iStream);
    void UnregisterClientStream(uint32_t iStream);

private:
    IBassHTTPSharedStream& S() const { return As<IBassHTTPSharedStream>(); }
};

class TScriptBassDSPPlugin : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    void Attach(uint32_t iChannel);

private:
    IBassDSPPlugin& P() const { return As<IBassDSPPlugin>(); }
};

class TScriptBassDSPPluginList : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    void Attach(uint32_t iChannel);

private:
    IBassDSPPluginList& L() const { return As<IBassDSPPluginList>(); }
};

class TScriptBassFileEncoderSettings : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    void Assign(const TNativeRef& iValue);
    // Starts encoding the stream (a channel's number) into the file as the
    // stream renders, until the limit (minutes; 0: none) or until the stream
    // goes; the name gets the format's extension when it has none. Returns
    // the encoder's number, valid while it runs.
    uint32_t SetupEncoder(uint32_t iStream, std::string& ioFilename, double iLimit);

private:
    IBassFileEncoderSettings& S() const { return As<IBassFileEncoderSettings>(); }
};

} // namespace korvandi
