#pragma once

// The streaming encoder's part of the script API: TBassStreamingScriptPlugin
// attaches the imports of the streaming types (resources/BassStreamingTypes.pas)
// and interfaces (resources/BassStreamingInterfaces.pas) and declares the
// function Encoder (resources/BassStreaming.pas); the streaming module
// registers it under IScriptPlugin. The adapters hand the encoder, its
// connection list and its connections to scripts.

#include <string>

#include "audio/tools/audio_script_plugin.h"
#include "streaming/aircheck_connection.h"
#include "streaming/encoder_connection.h"
#include "streaming/shoutcast_connection.h"
#include "streaming/streaming_encoder.h"
#include "streaming/streaming_module.h"

namespace korvandi {

// Once per process; later calls do nothing.
void RegisterStreamingScriptObjects();

class TBassStreamingScriptPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TBassStreamingScriptPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    void AddImportPlugins(IKorvandiScript& iScript) override;
    // Declares Encoder.
    void RegisterFunctions(IKorvandiScript& iScript) override;
    void Detach() override {}

    // The streaming module's encoder; raises the module lookup's error when
    // the instance has no streaming module.
    TNativeRef Encoder();
};

class TPSImport_BassStreamingTypes final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_BassStreamingTypes"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

class TPSImport_BassStreamingInterfaces final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_BassStreamingInterfaces"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

// --- Adapters ---------------------------------------------------------------------------

// The adapters with logic of their own; the maker hands each native object
// to scripts as the adapter it needs, answering the declared interfaces its
// native object has (TScriptAnswering). The mixer channels of the API are
// handles (TScriptChannelHandles).

// Also the adapter of Shoutcast, Icecast and aircheck connections, whose own
// methods go to the native interfaces.
class TScriptEncoderConnection : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    uint32_t GetEncoderStream() { return TScriptChannelHandles::Instance().HandleOf(C().GetEncoderStream()); }
    void SetEncoderStream(uint32_t iValue) {
        C().SetEncoderStream(TScriptChannelHandles::Instance().ChannelOf<TMixer>(iValue));
    }

private:
    IEncoderConnection& C() const { return As<IEncoderConnection>(); }
};

class TScriptEncoderConnectionList : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    TNativeRef GetItem(int iIndex);
    uint32_t GetEncoderStream() { return TScriptChannelHandles::Instance().HandleOf(L().GetEncoderStream()); }
    void SetEncoderStream(uint32_t iValue) {
        L().SetEncoderStream(TScriptChannelHandles::Instance().ChannelOf<TMixer>(iValue));
    }

private:
    IEncoderConnectionList& L() const { return As<IEncoderConnectionList>(); }
};

class TScriptStreamingEncoder : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    // The encoder is its own mixer (GetMixer returns it).
    uint32_t GetChannel() { return TScriptChannelHandles::Instance().HandleOf(As<IBassMixer>().GetChannel()); }
};

} // namespace korvandi
