#pragma once

// The base of the object model: counted interfaces, the reference that holds
// them, and interface look-up. See docs/object-model.md.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/exception.h"

namespace korvandi {

// A 128-bit interface or class identity, written {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    std::array<uint8_t, 8> D4{};

    friend constexpr bool operator==(const TGUID&, const TGUID&) = default;
    friend constexpr auto operator<=>(const TGUID&, const TGUID&) = default;
};

// Every counted interface derives virtually from IInterface; an object has one
// counter however many interfaces it implements.
class IInterface {
public:
    virtual int32_t _AddRef() = 0;
    virtual int32_t _Release() = 0;

protected:
    virtual ~IInterface() = default;
};

// Holds one reference to a counted object.
template <class T> class TRef {
public:
    TRef() = default;
    TRef(std::nullptr_t) {}
    TRef(T* iObject) : fObject(iObject) {
        if (fObject) fObject->_AddRef();
    }
    TRef(const TRef& iOther) : TRef(iOther.fObject) {}
    TRef(TRef&& iOther) noexcept : fObject(std::exchange(iOther.fObject, nullptr)) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> TRef(const TRef<U>& iOther) : TRef(iOther.Get()) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> TRef(TRef<U>&& iOther)
    noexcept : fObject(iOther.Detach()) {}

    // Takes over a reference the caller already owns (no _AddRef).
    static TRef Adopt(T* iObject) {
        TRef result;
        result.fObject = iObject;
        return result;
    }
    // Gives up the reference without releasing it; the caller now owns it.
    T* Detach() { return std::exchange(fObject, nullptr); }
    ~TRef() { Reset(); }

    TRef& operator=(TRef iOther) noexcept {
        std::swap(fObject, iOther.fObject);
        return *this;
    }

    void Reset() {
        if (T* old = std::exchange(fObject, nullptr)) old->_Release();
    }

    T* Get() const { return fObject; }
    T* operator->() const { return fObject; }
    T& operator*() const { return *fObject; }
    explicit operator bool() const { return fObject != nullptr; }

    friend bool operator==(const TRef& a, const TRef& b) { return a.fObject == b.fObject; }
    friend bool operator==(const TRef& a, std::nullptr_t) { return a.fObject == nullptr; }

private:
    T* fObject = nullptr;
};

// Asking an object at run time for an interface named only by its GUID (lists
// searched by interface, module look-ups, scripts) goes through a process-wide
// table of probes, one per interface. Each library lists the interfaces it
// declares, and its registration function (core/instance/core_library.h and its peers
// in the libraries above) enters them, so once the program's assembly ran the
// answer never depends on what other code ran before.

// Whether the object implements the interface the probe stands for.
using TInterfaceProbe = bool (*)(IInterface* iObject);

// An interface of a library's list: its GUID and its probe.
struct TInterfaceEntry {
    TGUID IID;
    TInterfaceProbe Probe;
};

template <class I> constexpr TInterfaceEntry InterfaceEntry() {
    return {I::IID, [](IInterface* iObject) { return dynamic_cast<I*>(iObject) != nullptr; }};
}

// Registering a GUID again replaces its probe.
void RegisterInterfaceProbe(const TGUID& iIID, TInterfaceProbe iProbe);
void RegisterInterfaces(std::span<const TInterfaceEntry> iEntries);

template <class I> void RegisterInterface() {
    const TInterfaceEntry entry = InterfaceEntry<I>();
    RegisterInterfaceProbe(entry.IID, entry.Probe);
}

// Asks an object for an interface: the reference, or null when it has none.
template <class I, class T> TRef<I> Supports(const TRef<T>& iObject) {
    return TRef<I>(dynamic_cast<I*>(iObject.Get()));
}
template <class I, class T> TRef<I> Supports(T* iObject) {
    return TRef<I>(dynamic_cast<I*>(iObject));
}

// The interface an object must have: raises EIntfCastError when it lacks it.
template <class I, class T> TRef<I> Required(const TRef<T>& iObject) {
    TRef<I> result = Supports<I>(iObject);
    if (!result) throw EIntfCastError();
    return result;
}

} // namespace korvandi
