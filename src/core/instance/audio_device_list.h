#pragma once

// The instance's list of output devices, filled by the audio engine; also the
// form in which a player gets its devices for the regions. Devices whose
// finding is slow (the sound cards, which are probed) join the list on its
// first need: their module leaves a fill, and Complete runs it.

#include <functional>
#include <mutex>
#include <vector>

#include "core/contracts/audio_contracts.h"
#include "core/object/base_list.h"

namespace korvandi {

class IAudioDeviceList : public virtual IBaseList {
public:
    static constexpr TGUID IID = GUID("{7581B187-AD10-472D-8B0C-4FFD45DE6DC5}");
    // The item at the index as a device (null for an item that is none);
    // raises the list index error past the end.
    virtual TRef<IAudioDevice> GetItem(int iIndex) = 0;
    // Brings every device in: runs the fills the modules left, each of which
    // adds its devices once. Whoever reads the list for a device calls it
    // first, holding none of the list's locks nor an object lock the fills
    // take (a module's, a device's).
    virtual void Complete() = 0;
    // The fill of iOwner's devices, which Complete runs (on every call: a fill
    // adds its devices once and then returns at once); an empty one takes
    // iOwner's away. Fills run in the order they were left.
    using TFill = std::function<void()>;
    virtual void SetFill(const void* iOwner, TFill iFill) = 0;
};

class TAudioDeviceList final : public TBaseList, public IAudioDeviceList {
public:
    static const TClassInfo ClassInfo;
    explicit TAudioDeviceList(const TCreateArgs& iArgs) : TBaseList(iArgs) {}
    TRef<IAudioDevice> GetItem(int iIndex) override;
    void Complete() override;
    void SetFill(const void* iOwner, TFill iFill) override;

protected:
    void BeforeDestruction() override;

private:
    struct TOwnedFill {
        const void* Owner;
        TFill Fill;
    };
    // A leaf lock: the fills are copied and run after it is let go.
    std::mutex fFillsLock;
    std::vector<TOwnedFill> fFills;
};

} // namespace korvandi
