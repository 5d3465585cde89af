#pragma once

// The services of an application instance that configuration objects, their
// lists and the device mapping reach through their instance: the
// configuration store, the audio device list and the region names. The
// application instance answers this interface (with the same operations it
// offers as the instance); a test instance may answer it alone.

#include "core/guid.h"
#include "core/interface.h"

namespace korvandi {

class IAudioDeviceList;
class IConfiguration;
class IInstanceData;
class IStrings;

class ICoreServices : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{98193D7C-249B-427E-B28B-972A16AFBBA6}");
    virtual TRef<IConfiguration> GetConfig() = 0;
    // The output devices the audio engine registered.
    virtual TRef<IAudioDeviceList> GetAudioDevices() = 0;
    // A view over the region names: entry 0 is the common region, entry n region n.
    virtual TRef<IStrings> GetRegions() = 0;
};

// The services of the instance; raises EAssertionFailed when it offers none.
ICoreServices& CoreServices(IInstanceData& iInstance);

} // namespace korvandi
