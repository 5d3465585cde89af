#pragma once

// The client list: objects outside the instance's own set (the playout
// engine) offer their interfaces to the instance, and to everyone who asks
// it, by listing themselves here. Weak entries do not hold their object: an
// object that adds itself weakly removes itself before it goes. Index order
// is the weak entries first, then the strong ones.
//
// Every call runs under the list's own lock (a leaf lock): build threads look
// for their services here while modules and the engine come and go.

#include <mutex>
#include <vector>

#include "core/base/guid.h"
#include "core/base/interfaced_object.h"

namespace korvandi {

class IClientList : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{0A3567CE-07A9-4DF1-A01D-D53BD9F34763}");
    // Weak and strong entries together.
    virtual int GetCount() = 0;
    // Appends a weak entry.
    virtual void Add(IInterface* iObject) = 0;
    virtual void AddStrong(const TRef<IInterface>& iObject) = 0;
    // Inserts a weak entry at that position among the weak entries.
    virtual void Insert(int iIndex, IInterface* iObject) = 0;
    // Removes the first weak and the first strong entry of the object.
    virtual void Remove(IInterface* iObject) = 0;
    // Raises the list index error outside the list.
    virtual TRef<IInterface> GetItem(int iIndex) = 0;
    // A new list with the same entries, each weak or strong as here.
    virtual TRef<IClientList> Clone() = 0;
    // References to every entry, weak ones first.
    virtual std::vector<TRef<IInterface>> CloneStrong() = 0;
};

class TClientList final : public TInterfacedObject, public IClientList {
public:
    int GetCount() override;
    void Add(IInterface* iObject) override;
    void AddStrong(const TRef<IInterface>& iObject) override;
    void Insert(int iIndex, IInterface* iObject) override;
    void Remove(IInterface* iObject) override;
    TRef<IInterface> GetItem(int iIndex) override;
    TRef<IClientList> Clone() override;
    std::vector<TRef<IInterface>> CloneStrong() override;

private:
    int CountLocked() const { return static_cast<int>(fWeak.size() + fStrong.size()); }
    mutable std::mutex fLock;
    std::vector<IInterface*> fWeak;
    std::vector<TRef<IInterface>> fStrong;
};

} // namespace korvandi
