#pragma once

// The instance's list of output devices, filled by the audio engine at
// start-up; also the form in which a player gets its devices for the regions.

#include "core/contracts/audio_contracts.h"
#include "core/object/base_list.h"

namespace korvandi {

class IAudioDeviceList : public virtual IBaseList {
public:
    static constexpr TGUID IID = GUID("{7581B187-AD10-472D-8B0C-4FFD45DE6DC5}");
    // The item at the index as a device (null for an item that is none);
    // raises the list index error past the end.
    virtual TRef<IAudioDevice> GetItem(int iIndex) = 0;
};

class TAudioDeviceList final : public TBaseList, public IAudioDeviceList {
public:
    static const TClassInfo ClassInfo;
    explicit TAudioDeviceList(const TCreateArgs& iArgs) : TBaseList(iArgs) {}
    TRef<IAudioDevice> GetItem(int iIndex) override;
};

} // namespace korvandi
