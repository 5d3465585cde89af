/*
 * Ties the encoder's lifetime to the module's. Initialising fills the factory, then makes the
 * encoder, stores it and adds it to the audio devices; finalising empties the field first and then
 * takes the device off the list. The actions keep no encoder of their own but look it up through
 * the instance's module list at each execution, so outside that span they end in an exception.
 */
#include "streaming/streaming_module.h"

#include "core/base/string_list.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/instance/audio_device_list.h"
#include "core/object/factory.h"
#include "streaming/shoutcast_connection.h"
#include "streaming/streaming_script_plugin.h"

namespace korvandi {

namespace {

TClassInfo EncoderActionInfo(TClassInfo iInfo, const char* iClassID, const char* iDescription) {
    iInfo.ClassID(iClassID).Description(iDescription).Category("Encoder");
    return iInfo;
}

} // namespace

const TClassInfo TBassStreamingModule::ClassInfo =
    TClassInfo::Of<TBassStreamingModule>("TBassStreamingModule");

// #Name takes the name text from the class token itself, so the two can't drift apart:
// TEncoderConnectAction gets the name "TEncoderConnectAction" and the class ID "EncoderConnect".
#define KORVANDI_ENCODER_ACTION_INFO(Name, ClassID, Description)                                             \
    const TClassInfo Name::ClassInfo = EncoderActionInfo(ActionClassInfo<Name>(#Name), ClassID, Description);
KORVANDI_ENCODER_ACTION_INFO(TEncoderConnectAction, "EncoderConnect", "Connect encoder")
KORVANDI_ENCODER_ACTION_INFO(TEncoderDisconnectAction, "EncoderDisconnect", "Disconnect encoder")
KORVANDI_ENCODER_ACTION_INFO(TEncoderLiveFeedEnableAction, "EncoderLiveFeedEnable", "Enable live feed")
KORVANDI_ENCODER_ACTION_INFO(TEncoderLiveFeedDisableAction, "EncoderLiveFeedDisable", "Disable live feed")
KORVANDI_ENCODER_ACTION_INFO(TEncoderLocalOutputEnableAction, "EncoderLocalOutputEnable",
                             "Enable local output")
KORVANDI_ENCODER_ACTION_INFO(TEncoderLocalOutputDisableAction, "EncoderLocalOutputDisable",
                             "Disable local output")
#undef KORVANDI_ENCODER_ACTION_INFO

void TEncoderConnectAction::DoExecute(int, int) {
    // True asks for the asynchronous connect.
    GetEncoder()->Connect(true);
}
void TEncoderDisconnectAction::DoExecute(int, int) {
    GetEncoder()->Disconnect();
}
void TEncoderLiveFeedEnableAction::DoExecute(int, int) {
    GetEncoder()->SetLiveFeedEnabled(true);
}
void TEncoderLiveFeedDisableAction::DoExecute(int, int) {
    GetEncoder()->SetLiveFeedEnabled(false);
}
void TEncoderLocalOutputEnableAction::DoExecute(int, int) {
    GetEncoder()->SetLocalOutputEnabled(true);
}
void TEncoderLocalOutputDisableAction::DoExecute(int, int) {
    GetEncoder()->SetLocalOutputEnabled(false);
}

// Takes the first encoder in list order. A streaming module that holds none, before Initialize or
// after Finalize, is passed over. The result is never null, which is why the actions use it
// unchecked.
TRef<IBassStreamingEncoder> FindStreamingEncoder(const TRef<IInstanceData>& iInstance) {
    if (TRef<IModuleList> modules = iInstance->GetModules())
        for (int i = 0; i < modules->GetCount(); ++i)
            if (TRef<IBassStreamingModule> module = Supports<IBassStreamingModule>(modules->GetItem(i)))
                if (TRef<IBassStreamingEncoder> encoder = module->GetEncoder()) return encoder;
    throw Exception(Translate(kStreamingModuleNotFound));
}

std::string TBassStreamingModule::GetDescription() {
    return Translate("Encoder");
}

TRef<IStrings> TBassStreamingModule::GetCommandList() {
    TStringList commands;
    for (const char* command : {kCmdEncoderLiveOn, kCmdEncoderLiveOff, kCmdEncoderLiveToggle,
                                kCmdEncoderConnect, kCmdEncoderDisconnect, kCmdEncoderToggle})
        commands.Add(command);
    // The list is a local, so the result has to own a copy.
    return TStringsAdapter::CreateCopy(commands);
}

void TBassStreamingModule::Initialize() {
    TBaseModule::Initialize();
    const TRef<IInstanceData> instance = GetInstance();
    IFactory& factory = *instance->GetFactory();
    for (const TClassInfo* info :
         {&TEncoderConnectAction::ClassInfo, &TEncoderDisconnectAction::ClassInfo,
          &TEncoderLiveFeedEnableAction::ClassInfo, &TEncoderLiveFeedDisableAction::ClassInfo,
          &TEncoderLocalOutputEnableAction::ClassInfo, &TEncoderLocalOutputDisableAction::ClassInfo})
        factory.RegisterClass(IAction::IID, info->GetFactoryClass(), 0);
    RegisterEncoderConnectionClasses(factory);
    factory.RegisterClass(IScriptPlugin::IID, TBassStreamingScriptPlugin::ClassInfo.GetFactoryClass(), 0);
    // Create returns the encoder configured and already running, so the factory entries come
    // first. If it throws, the field stays empty and no device is added.
    TRef<TBassStreamingEncoder> encoder = TBassStreamingEncoder::Create(instance);
    {
        TUpdateBracket bracket(*this);
        fEncoder = encoder;
    }
    // Finalize repeats this cast, so that Remove gets the same interface pointer as Add.
    if (TRef<IAudioDeviceList> devices = instance->GetAudioDevices())
        devices->Add(TRef<IInterface>(static_cast<IAudioDevice*>(encoder.Get())));
}

void TBassStreamingModule::Finalize() {
    TRef<TBassStreamingEncoder> encoder;
    {
        // Once the field is empty, lookups no longer find this encoder, while the local reference
        // keeps it alive for the removal below.
        TUpdateBracket bracket(*this);
        encoder = std::move(fEncoder);
    }
    // Empty if Initialize never got as far as storing an encoder, or on a second call.
    if (encoder)
        if (TRef<IAudioDeviceList> devices = GetInstance()->GetAudioDevices())
            devices->Remove(TRef<IInterface>(static_cast<IAudioDevice*>(encoder.Get())));
    // Drops the module's own reference before the base class finalises; the encoder lives on if
    // others still hold it.
    encoder.Reset();
    TBaseModule::Finalize();
}

TRef<IBassStreamingEncoder> TBassStreamingModule::GetEncoder() {
    // The reference is copied under the lock, so a caller's encoder stays alive even if Finalize
    // runs right after.
    TReadLock lock(*GetLock());
    return fEncoder;
}

} // namespace korvandi
