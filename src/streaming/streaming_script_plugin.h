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

class TScriptEncoderConnection : public TScriptConfigObject {
public:
    using TScriptConfigObject::TScriptConfigObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    uint32_t GetEncoderStream() { return TScriptChannelHandles::Instance().HandleOf(C().GetEncoderStream()); }
    void SetEncoderStream(uint32_t iValue) {
        C().SetEncoderStream(TScriptChannelHandles::Instance().ChannelOf<TMixer>(iValue));
    }
    using T = TScriptEncoderConnection;

private:
    IEncoderConnection& C() const { return As<IEncoderConnection>(); }
};

#define KORVANDI_SCRIPT_PROPERTY(Type, Name)                                                                  \
    Type Get##Name() { return S().Get##Name(); }                                                             \
    void Set##Name(Type iValue) { S().Set##Name(iValue); }

// Also the adapter of Shoutcast connections, which add no methods.
class TScriptBaseShoutcastEncoderConnection : public TScriptEncoderConnection {
public:
    using TScriptEncoderConnection::TScriptEncoderConnection;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    KORVANDI_SCRIPT_PROPERTY(std::string, Hostname)
    KORVANDI_SCRIPT_PROPERTY(int32_t, Port)
    KORVANDI_SCRIPT_PROPERTY(std::string, Password)
    KORVANDI_SCRIPT_PROPERTY(std::string, Title)
    KORVANDI_SCRIPT_PROPERTY(std::string, URL)
    KORVANDI_SCRIPT_PROPERTY(std::string, Genre)
    KORVANDI_SCRIPT_PROPERTY(std::string, IRC)
    KORVANDI_SCRIPT_PROPERTY(std::string, ICQ)
    KORVANDI_SCRIPT_PROPERTY(std::string, AIM)
    KORVANDI_SCRIPT_PROPERTY(std::string, Description)
    KORVANDI_SCRIPT_PROPERTY(std::string, LogFormat)
    KORVANDI_SCRIPT_PROPERTY(int32_t, TitleUpdateDelay)
    KORVANDI_SCRIPT_PROPERTY(TPlaylistItemTypes, IncludeItemTypes)
    KORVANDI_SCRIPT_PROPERTY(int32_t, Bitrate)
    KORVANDI_SCRIPT_PROPERTY(TAudioMode, Mode)
    KORVANDI_SCRIPT_PROPERTY(std::string, EncoderOptions)
    KORVANDI_SCRIPT_PROPERTY(bool, Public)
    KORVANDI_SCRIPT_PROPERTY(bool, CountListeners)
    KORVANDI_SCRIPT_PROPERTY(bool, NoStreaming)
    KORVANDI_SCRIPT_PROPERTY(int32_t, ConnectDelay)
    KORVANDI_SCRIPT_PROPERTY(int32_t, ReconnectDelay)
    using T = TScriptBaseShoutcastEncoderConnection;

private:
    IBaseShoutcastEncoderConnection& S() const { return As<IBaseShoutcastEncoderConnection>(); }
};

class TScriptIcecastEncoderConnection : public TScriptBaseShoutcastEncoderConnection {
public:
    using TScriptBaseShoutcastEncoderConnection::TScriptBaseShoutcastEncoderConnection;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptIcecastEncoderConnection;

private:
    IIcecastEncoderConnection& I() const { return As<IIcecastEncoderConnection>(); }
};

class TScriptAircheckEncoderConnection : public TScriptEncoderConnection {
public:
    using TScriptEncoderConnection::TScriptEncoderConnection;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    using T = TScriptAircheckEncoderConnection;

private:
    IAircheckEncoderConnection& A() const { return As<IAircheckEncoderConnection>(); }
};

class TScriptEncoderConnectionList : public TScriptConfigObjectList {
public:
    using TScriptConfigObjectList::TScriptConfigObjectList;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TNativeRef GetItem(int iIndex);
    uint32_t GetEncoderStream() { return TScriptChannelHandles::Instance().HandleOf(L().GetEncoderStream()); }
    void SetEncoderStream(uint32_t iValue) {
        L().SetEncoderStream(TScriptChannelHandles::Instance().ChannelOf<TMixer>(iValue));
    }
    using T = TScriptEncoderConnectionList;

private:
    IEncoderConnectionList& L() const { return As<IEncoderConnectionList>(); }
};

class TScriptStreamingEncoder : public TScriptBassAudioDevice {
public:
    using TScriptBassAudioDevice::TScriptBassAudioDevice;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    // The encoder is its own mixer (GetMixer returns it).
    uint32_t GetChannel() { return TScriptChannelHandles::Instance().HandleOf(As<IBassMixer>().GetChannel()); }
    using T = TScriptStreamingEncoder;

private:
    IBassStreamingEncoder& E() const { return As<IBassStreamingEncoder>(); }
};

class TScriptBassStreamingModule : public TScriptModule {
public:
    using TScriptModule::TScriptModule;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
};

#undef KORVANDI_SCRIPT_PROPERTY

} // namespace korvandi
