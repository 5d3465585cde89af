#pragma once

// The sound card mixer in actions and scripts: TMuteMixerAction ("MuteMixer")
// and TUnmuteMixerAction ("UnmuteMixer") switch one mixer line off and on;
// TMixerControl is a script's IMixer for one mixer device. Lines are named by
// device, destination and source as sound_mixer.h lays them out, source -1
// being the destination's own line.

#include <memory>
#include <string>

#include "core/base/guid.h"
#include "core/base/interfaced_object.h"
#include "core/object/module.h"
#include "playout/action.h"
#include "remote/hardware/sound_mixer.h"

namespace korvandi {

inline constexpr const char* kMixerActionCategory = "Mixer";
inline constexpr const char* kMuteMixerDescription = "Mute mixer channel";
inline constexpr const char* kUnmuteMixerDescription = "Unmute mixer channel";
inline constexpr const char* kWindowsMixerModuleDescription = "Windows Mixer Interface";
inline constexpr const char* kMixerDeviceNode = "Device";
inline constexpr const char* kMixerDestinationNode = "Destination";
inline constexpr const char* kMixerSourceNode = "Source";

class IBaseMixerAction : public virtual IAction {
public:
    static constexpr TGUID IID = GUID("{FBC3B1B0-BD9C-4A7D-BC14-102A48C9C384}");
    virtual int32_t GetDevice() = 0;
    virtual void SetDevice(int32_t iValue) = 0;
    virtual int32_t GetDestination() = 0;
    virtual void SetDestination(int32_t iValue) = 0;
    virtual int32_t GetSource() = 0;
    virtual void SetSource(int32_t iValue) = 0;
};

class TBaseMixerAction : public TBaseAction, public virtual IBaseMixerAction {
public:
    int32_t GetDevice() override { return GetIntegerLocked(fDevice); }
    void SetDevice(int32_t iValue) override { SetIntegerChanged(fDevice, iValue, cdForceUpdate); }
    int32_t GetDestination() override { return GetIntegerLocked(fDestination); }
    void SetDestination(int32_t iValue) override { SetIntegerChanged(fDestination, iValue, cdForceUpdate); }
    int32_t GetSource() override { return GetIntegerLocked(fSource); }
    void SetSource(int32_t iValue) override { SetIntegerChanged(fSource, iValue, cdForceUpdate); }

protected:
    explicit TBaseMixerAction(const TCreateArgs& iArgs) : TBaseAction(iArgs) {}
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    // A text that is not a number raises the conversion error.
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;
    // Opens the device and sets the line's mute.
    void SetMute(bool iValue);

private:
    int32_t fDevice = 0;
    int32_t fDestination = 0;
    int32_t fSource = 0;
};

class TMuteMixerAction final : public TBaseMixerAction {
public:
    static const TClassInfo ClassInfo;
    explicit TMuteMixerAction(const TCreateArgs& iArgs) : TBaseMixerAction(iArgs) {}

protected:
    void DoExecute(int, int) override { SetMute(true); }
};

class TUnmuteMixerAction final : public TBaseMixerAction {
public:
    static const TClassInfo ClassInfo;
    explicit TUnmuteMixerAction(const TCreateArgs& iArgs) : TBaseMixerAction(iArgs) {}

protected:
    void DoExecute(int, int) override { SetMute(false); }
};

// What scripts reach of one mixer device.
class IMixer : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{0AD3C19F-C51E-4A0B-8A82-04BBFC8EA30F}");
    virtual std::string GetProductName() = 0;
    virtual int32_t GetDestinationCount() = 0;
    virtual void Mute(int32_t iDestination, int32_t iConnection) = 0;
    virtual void Unmute(int32_t iDestination, int32_t iConnection) = 0;
    virtual bool IsMuted(int32_t iDestination, int32_t iConnection) = 0;
    virtual void GetVolume(int32_t iDestination, int32_t iConnection, int32_t& oLeft, int32_t& oRight) = 0;
    // The mute stays as it is.
    virtual void SetVolume(int32_t iDestination, int32_t iConnection, int32_t iLeft, int32_t iRight) = 0;
};

// A script's mixer device, open while the script holds it.
class TMixerControl final : public TInterfacedObject, public virtual IMixer {
public:
    // Raises when the device cannot be opened.
    explicit TMixerControl(int32_t iDevice) : fDevice(Mixers().Open(iDevice)) {}
    std::string GetProductName() override { return fDevice->GetProductName(); }
    int32_t GetDestinationCount() override { return fDevice->GetDestinationCount(); }
    void Mute(int32_t iDestination, int32_t iConnection) override { fDevice->SetMute(iDestination, iConnection, true); }
    void Unmute(int32_t iDestination, int32_t iConnection) override { fDevice->SetMute(iDestination, iConnection, false); }
    bool IsMuted(int32_t iDestination, int32_t iConnection) override { return fDevice->IsMuted(iDestination, iConnection); }
    void GetVolume(int32_t iDestination, int32_t iConnection, int32_t& oLeft, int32_t& oRight) override {
        fDevice->GetVolume(iDestination, iConnection, oLeft, oRight);
    }
    void SetVolume(int32_t iDestination, int32_t iConnection, int32_t iLeft, int32_t iRight) override {
        fDevice->SetVolume(iDestination, iConnection, iLeft, iRight);
    }

private:
    std::unique_ptr<IMixerDevice> fDevice;
};

// The script functions MixerCount and Mixer.
int32_t MixerCount();
TRef<IMixer> Mixer(int32_t iIndex);

class TWindowsMixerModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TWindowsMixerModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
