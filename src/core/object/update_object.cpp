/*
 * Implements the nested update brackets that gather an object's change flags and the sending of
 * its messages through the dispatcher. Setters and flag changes open a bracket, add bits to one
 * pending mask and close it; the close that finds the level at 1 runs the hooks, advances the
 * update counter and sends the mask. Sending opens a nested bracket itself, so a message and the
 * state it reports stay under one write lock. Each successful open needs exactly one close in the
 * same thread.
 */
#include "core/object/update_object.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "core/base/random.h"
#include "core/object/message_dispatcher.h"

namespace korvandi {

namespace {

// Each half of an object id is a draw below 2147483647, so ids are never negative.
TObjectID NewObjectID() {
    const uint64_t high = RandomBelow(2147483647u);
    const uint64_t low = RandomBelow(2147483647u);
    return static_cast<TObjectID>((high << 32) | low);
}

} // namespace

TUpdateObject::TUpdateObject(const TCreateArgs& iArgs)
    : TMutexInstanceObject(iArgs), fObjectID(NewObjectID()) {}

void TUpdateObject::BeginUpdate() {
    fLock->BeginWrite();
    EnterBracket();
}

void TUpdateObject::EnterBracket() {
    // The level rises before the hook runs, so brackets the hook opens are nested and do not call
    // it again. When the hook throws, level and lock are already given back, and the caller must
    // not call EndUpdate.
    if (fUpdateLevel++ == 0) {
        try {
            DoBeginUpdate();
        } catch (...) {
            --fUpdateLevel;
            fLock->EndWrite();
            throw;
        }
    }
}

void TUpdateObject::EndUpdate() {
    std::exception_ptr failure;
    // Inner closes skip to the release below and leave their flags pending. An object being
    // destroyed releases its brackets without hooks or messages.
    if (!fNotifying && !IsDestroying() && fUpdateLevel == 1) {
        // Announcing runs at level 1 with the notifying flag set, so the
        // brackets that sending opens never announce again.
        fNotifying = true;
        try {
            DoEndUpdate();
            bool changed = (fChangeFlags & cdForceUpdate) != 0;
            HasChanges(changed);
            // The counter advances before the message goes out, so a receiver that reads the state
            // while handling it gets the new number.
            if (changed) IncUpdateState();
            NotifyChange();
            fChangeFlags = 0;
        } catch (...) {
            // The flags stay pending for the next outermost close.
            failure = std::current_exception();
        }
        fNotifying = false;
    }
    --fUpdateLevel;
    fLock->EndWrite();
    // Rethrown only after level and lock are released, so a failed announcement leaves no bracket
    // open.
    if (failure) std::rethrow_exception(failure);
}

void TUpdateObject::HasChanges(bool& ioChanged) {
    if (fChangeFlags != 0) ioChanged = true;
}

void TUpdateObject::NotifyChange() {
    if (fChangeFlags != 0 && !fChangeMessageType.empty())
        NotifyWithData(fChangeMessageType, {TVariant(static_cast<uint32_t>(fChangeFlags))});
}

void TUpdateObject::IncUpdateState() {
    // Restarts at 0 after 2147483647, since signed overflow is undefined.
    fUpdateState = fUpdateState == std::numeric_limits<int32_t>::max() ? 0 : fUpdateState + 1;
}

void TUpdateObject::Invalidate() {
    AddChangeFlags(cdForceUpdate);
}

// Inside an open bracket the bits just accumulate: adding 1 and then 4 gives one message carrying
// 5. Outside one, the close here announces them at once.
void TUpdateObject::AddChangeFlags(uint32_t iFlags) {
    BeginUpdate();
    fChangeFlags |= iFlags;
    EndUpdate();
}

void TUpdateObject::AddObserver(TMessageHandle iHandle) {
    BeginUpdate();
    try {
        fObservers.push_back(iHandle);
    } catch (...) {
        EndUpdate();
        throw;
    }
    // Stays outside the try block: EndUpdate releases the bracket even when it throws, so a
    // handler around it would close twice.
    EndUpdate();
}

void TUpdateObject::RemoveObserver(TMessageHandle iHandle) {
    BeginUpdate();
    // Removes every entry equal to the handle, as AddObserver keeps duplicates; an unknown handle
    // changes nothing.
    std::erase(fObservers, iHandle);
    EndUpdate();
}

void TUpdateObject::SetSharedLock(TRef<IMutex> iValue) {
    if (!iValue) return;
    // Keeps the former lock alive and makes the release go to the lock that was taken, as fLock
    // already names the new one by then.
    TRef<IMutex> old = fLock;
    old->BeginWrite();
    fLock = std::move(iValue);
    old->EndWrite();
}

int32_t TUpdateObject::GetUpdateState() {
    return GetLocked(fUpdateState);
}

void TUpdateObject::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TMutexInstanceObject::HandleMessage(iMessage);
    if (iMessage->GetMessageType() == kMsgQueryUpdateState)
        NotifyWithData(kMsgUpdateState, {TVariant(static_cast<int32_t>(fUpdateState))});
}

// Most objects (list items, metadata) have no observer, and making the
// message costs more than the change it reports: the check and the sending
// share one hold of the lock.
bool TUpdateObject::BeginUpdateIfHeard() {
    // On false the caller holds nothing and must not call EndUpdate; on true it owes one.
    fLock->BeginWrite();
    if (!AnyCatchAllReceivers() && fObservers.empty()) {
        fLock->EndWrite();
        return false;
    }
    EnterBracket();
    return true;
}

void TUpdateObject::Notify(const std::string& iMessageType) {
    if (!BeginUpdateIfHeard()) return;
    try {
        const TRef<IBaseMessage> message = TBaseMessage::Create(iMessageType, fObjectID);
        SendInBracket({&message, 1});
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TUpdateObject::NotifyWithData(const std::string& iMessageType, TVariantArray iData) {
    if (!BeginUpdateIfHeard()) return;
    try {
        const TRef<IBaseMessage> message =
            TBaseMessage::CreateWithData(iMessageType, std::move(iData), fObjectID);
        SendInBracket({&message, 1});
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TUpdateObject::SendToObservers(const TRef<IBaseMessage>& iMessage) {
    SendAllToObservers({&iMessage, 1});
}

void TUpdateObject::SendAllToObservers(std::span<const TRef<IBaseMessage>> iMessages) {
    BeginUpdate();
    try {
        SendInBracket(iMessages);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TUpdateObject::SendInBracket(std::span<const TRef<IBaseMessage>> iMessages) {
    // A direct receiver may change the list (the lock is re-entrant): walk a copy.
    const std::vector<TMessageHandle> observers = fObservers;
    GetInstance()->GetMessageDispatcher()->SendToAll(observers, iMessages);
}

void TUpdateObject::MarkDestroying() {
    fLock->BeginWrite();
    SetDestroying();
    fLock->EndWrite();
}

void TUpdateObject::BeforeDestruction() {
    MarkDestroying();
    // A plain write lock instead of a bracket keeps DoBeginUpdate from running on an object that
    // is going away.
    fLock->BeginWrite();
    fObservers.clear();
    fLock->EndWrite();
    TMutexInstanceObject::BeforeDestruction();
}

} // namespace korvandi
