#pragma once

// The streaming module: when the instance initialises it, it enters the
// connection kinds and the encoder actions into the factory, makes the one
// encoder and adds it to the instance's audio devices, so that players can
// be mapped to "Encoder", and lists the encoder's commands. The actions
// connect and disconnect the encoder and switch its live feed and its local
// output.

#include "core/object/module.h"
#include "playout/action.h"
#include "streaming/streaming_encoder.h"

namespace korvandi {

inline constexpr const char* kStreamingModuleNotFound = "BassStreaming module not found.";

class IBassStreamingModule : public virtual IModule {
public:
    static constexpr TGUID IID = GUID("{B8F6249C-A028-4401-8486-967B42DC0645}");
    virtual TRef<IBassStreamingEncoder> GetEncoder() = 0;
};

class TBassStreamingModule final : public TBaseModule, public virtual IBassStreamingModule {
public:
    static const TClassInfo ClassInfo;
    explicit TBassStreamingModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}

    std::string GetDescription() override;
    TRef<IStrings> GetCommandList() override;
    void Initialize() override;
    void Finalize() override;
    TRef<IBassStreamingEncoder> GetEncoder() override;

private:
    TRef<TBassStreamingEncoder> fEncoder;
};

// The encoder of the instance's streaming module; raises kStreamingModuleNotFound.
TRef<IBassStreamingEncoder> FindStreamingEncoder(const TRef<IInstanceData>& iInstance);

class TBaseEncoderAction : public TBaseAction {
protected:
    using TBaseAction::TBaseAction;
    TRef<IBassStreamingEncoder> GetEncoder() { return FindStreamingEncoder(GetInstance()); }
};

#define KORVANDI_ENCODER_ACTION(Name)                                                                        \
    class Name final : public TBaseEncoderAction {                                                           \
    public:                                                                                                  \
        static const TClassInfo ClassInfo;                                                                   \
        explicit Name(const TCreateArgs& iArgs) : TBaseEncoderAction(iArgs) {}                               \
                                                                                                             \
    protected:                                                                                               \
        void DoExecute(int iPlaylist, int iTimeOffset) override;                                             \
    };
KORVANDI_ENCODER_ACTION(TEncoderConnectAction)
KORVANDI_ENCODER_ACTION(TEncoderDisconnectAction)
KORVANDI_ENCODER_ACTION(TEncoderLiveFeedEnableAction)
KORVANDI_ENCODER_ACTION(TEncoderLiveFeedDisableAction)
KORVANDI_ENCODER_ACTION(TEncoderLocalOutputEnableAction)
KORVANDI_ENCODER_ACTION(TEncoderLocalOutputDisableAction)
#undef KORVANDI_ENCODER_ACTION

} // namespace korvandi
