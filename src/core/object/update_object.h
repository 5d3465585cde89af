#pragma once

// TUpdateObject: the observable instance object every changing object derives
// from. Changes are made inside update brackets (BeginUpdate/EndUpdate, which
// hold the write side of the object's lock and nest in one thread); when the
// outermost bracket closes, the pending change flags are announced once, as one
// change message ("CHANGE" unless the class says otherwise) to every observer
// and every catch-all receiver. Every message the object receives is handled
// inside such a bracket.
//
// Lock order: an object's lock, then the dispatcher's receiver lock, then a
// queue's own lock. Change messages are sent while the sender holds its write
// lock, so direct receivers run inside it: they only store and signal, and
// never wait for another object's lock.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/object/instance_object.h"
#include "core/object/observable.h"

namespace korvandi {

// Seconds, as a double.
using TTimeValue = double;

// The change bit every update object reserves (set by Invalidate); families
// of classes define their own low bits.
inline constexpr uint32_t cdForceUpdate = 0x8000000;

class IUpdateObject : public virtual IObservable {
public:
    static constexpr TGUID IID = GUID("{4C481E54-568A-46B4-BAAA-C0071932FDCF}");
    virtual void BeginRead() = 0;
    virtual void EndRead() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // Announces a forced change (cdForceUpdate).
    virtual void Invalidate() = 0;
    // Replaces the object's lock, for objects locked together. Only while the
    // object has no open bracket and no reader; iValue must be given.
    virtual void SetSharedLock(TRef<IMutex> iValue) = 0;
    // Counts the announced changes.
    virtual int32_t GetUpdateState() = 0;
    virtual TMessageHandle GetMessageHandle() = 0;
    virtual std::string GetObjectClassID() = 0;
    virtual std::string GetObjectClassDescription() = 0;
};

class TUpdateObject : public TMutexInstanceObject, public virtual IUpdateObject {
public:
    void AddObserver(TMessageHandle iHandle) override;
    void RemoveObserver(TMessageHandle iHandle) override;
    TObjectID GetObjectID() override { return fObjectID; }

    void BeginRead() override { TBaseMutexInstanceObject::BeginRead(); }
    void EndRead() override { TBaseMutexInstanceObject::EndRead(); }
    void BeginUpdate() override;
    void EndUpdate() override;
    void Invalidate() override;
    void SetSharedLock(TRef<IMutex> iValue) override;
    int32_t GetUpdateState() override;
    TMessageHandle GetMessageHandle() override { return TInstanceObject::GetMessageHandle(); }
    std::string GetObjectClassID() override { return TInstanceObject::GetObjectClassID(); }
    std::string GetObjectClassDescription() override { return TInstanceObject::GetObjectClassDescription(); }

protected:
    explicit TUpdateObject(const TCreateArgs& iArgs);

    // Sets ioChanged when change flags are pending; never clears it.
    virtual void HasChanges(bool& ioChanged);
    // Sends the change message when flags are pending and the type is not empty.
    virtual void NotifyChange();
    // The change hook of the outermost bracket closing with changes; overrides
    // call the base first, then react.
    virtual void IncUpdateState();
    virtual void DoBeginUpdate() {}
    virtual void DoEndUpdate() {}

    void BeforeHandleMessage() override { BeginUpdate(); }
    void AfterHandleMessage() override { EndUpdate(); }
    // Answers "QUERY_UPDATESTATE" with "UPDATESTATE" to every observer.
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void BeforeDestruction() override;

    void Notify(const std::string& iMessageType);
    void NotifyWithData(const std::string& iMessageType, TVariantArray iData);
    // Inside a bracket: to each observer in list order, then to the catch-all receivers.
    void SendToObservers(const TRef<IBaseMessage>& iMessage);
    // The messages in turn, as SendToObservers each, in one bracket and one
    // pass through the dispatcher.
    void SendAllToObservers(std::span<const TRef<IBaseMessage>> iMessages);
    // Sets the destroying flag under the write side of the lock, so a running
    // handler finishes first.
    void MarkDestroying();
    // Adds change bits inside a bracket of its own.
    void AddChangeFlags(uint32_t iFlags);
    // Empty: changes are counted but not announced.
    void SetChangeMessageType(std::string iValue) { fChangeMessageType = std::move(iValue); }
    // The flags pending for the next announcement (inside a bracket).
    uint32_t GetChangeFlags() const { return fChangeFlags; }
    // Replaces the pending flags (inside a bracket).
    void ReplaceChangeFlags(uint32_t iFlags) { fChangeFlags = iFlags; }

    // Locked field access, one family: a getter reads under the read lock; a
    // setter stores a different value (exact comparison) and adds the change
    // bits, inside a bracket.
    template <class T> T GetLocked(const T& iField) {
        TReadLock lock(*fLock);
        return iField;
    }
    template <class T> void SetChanged(T& ioField, const T& iValue, uint32_t iFlags) {
        BeginUpdate();
        try {
            if (!(ioField == iValue)) {
                ioField = iValue;
                fChangeFlags |= iFlags;
            }
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
    }
    // The family under the names the rest of the system uses.
    int32_t GetIntegerLocked(const int32_t& f) { return GetLocked(f); }
    void SetIntegerChanged(int32_t& f, int32_t v, uint32_t c) { SetChanged(f, v, c); }
    uint32_t GetCardinalLocked(const uint32_t& f) { return GetLocked(f); }
    void SetCardinalChanged(uint32_t& f, uint32_t v, uint32_t c) { SetChanged(f, v, c); }
    uint16_t GetWordLocked(const uint16_t& f) { return GetLocked(f); }
    uint8_t GetByteLocked(const uint8_t& f) { return GetLocked(f); }
    void SetByteChanged(uint8_t& f, uint8_t v, uint32_t c) { SetChanged(f, v, c); }
    template <class E> void SetEnumChanged(E& f, E v, uint32_t c) { SetChanged(f, v, c); }
    template <class S> S GetSetLocked(const S& f) { return GetLocked(f); }
    bool GetBooleanLocked(const bool& f) { return GetLocked(f); }
    void SetBooleanChanged(bool& f, bool v, uint32_t c) { SetChanged(f, v, c); }
    float GetSingleLocked(const float& f) { return GetLocked(f); }
    void SetSingleChanged(float& f, float v, uint32_t c) { SetChanged(f, v, c); }
    TDateTime GetDateTimeLocked(const TDateTime& f) { return GetLocked(f); }
    void SetDateTimeChanged(TDateTime& f, TDateTime v, uint32_t c) { SetChanged(f, v, c); }
    TTimeValue GetTimeValueLocked(const TTimeValue& f) { return GetLocked(f); }
    void SetTimeValueChanged(TTimeValue& f, TTimeValue v, uint32_t c) { SetChanged(f, v, c); }
    std::string GetStringLocked(const std::string& f) { return GetLocked(f); }
    void SetStringChanged(std::string& f, const std::string& v, uint32_t c) { SetChanged(f, v, c); }

private:
    // With the write lock held: opens a bracket on it (the level, the hook);
    // gives the lock back when the hook fails.
    void EnterBracket();
    // Takes the write lock once: opens a bracket when a message sent now
    // would reach anyone, else gives the lock back and returns false.
    bool BeginUpdateIfHeard();
    // Inside a bracket: to each observer in list order, then to the catch-all receivers.
    void SendInBracket(std::span<const TRef<IBaseMessage>> iMessages);

    // All guarded by the write side of the lock.
    int32_t fUpdateLevel = 0;
    bool fNotifying = false;
    uint32_t fChangeFlags = 0;
    std::vector<TMessageHandle> fObservers;
    int32_t fUpdateState = 0;
    std::string fChangeMessageType = kMsgChange;
    const TObjectID fObjectID;
};

} // namespace korvandi
