#pragma once

// The instance's list of output devices, filled by the audio engine; also the
// form in which a player gets its devices for the regions. Devices whose
// finding is slow (the sound cards, which are probed) join the list on its
// first need: their module leaves a fill, and the list runs it before its
// first read (a bracket or a read call) after the fill was left.

#include <atomic>
#include <cstdint>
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
    // adds its devices once. Every read of the list (BeginRead, GetCount,
    // GetItem, IndexOf ...) does it first, so a reader need not; a caller
    // calls it only to have the devices in before it takes a lock a fill
    // takes (a module's, a device's). Inside a bracket of the list, or inside
    // a fill, it does nothing: the fills take the list's lock.
    virtual void Complete() = 0;
    // The fill of iOwner's devices, which the next read runs (a fill adds its
    // devices once and then returns at once); an empty one takes iOwner's
    // away. Fills run in the order they were left.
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

    // The reads complete the list before they take its lock.
    void BeginRead() override;
    void EndRead() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    int GetCount() override;
    int IndexOf(const TRef<IInterface>& iItem) override;
    TRef<IInterface> GetListItem(int iIndex) override;
    TRef<IInterface> GetListItemMetadata(int iIndex) override;
    TRef<IInterface> FindItemByGUID(const TGUID& iIID, int iIndex) override;

protected:
    void BeforeDestruction() override;

private:
    struct TOwnedFill {
        const void* Owner;
        TFill Fill;
    };
    // Whether this thread holds a bracket of this list.
    bool InBracket() const;
    void Entered();
    void Left();

    // A leaf lock: the fills are copied and run after it is let go.
    std::mutex fFillsLock;
    std::vector<TOwnedFill> fFills;
    // Counts every fill left; the list is complete while the count the last
    // completed run saw is the current one.
    std::atomic<uint64_t> fFillGeneration{0};
    std::atomic<uint64_t> fCompletedGeneration{0};
};

} // namespace korvandi
