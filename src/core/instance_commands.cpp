// The instance's part in the message traffic: the fields whose changes it
// announces, the on-air state and the pre-listening count with their action
// lists, code run on its message thread, and its commands.

#include "core/instance_stand_ins.h"
#include "core/korvandi_instance.h"
#include "core/message_dispatcher.h"
#include "core/message_queue.h"
#include "core/strings_adapter.h"

namespace korvandi {

void TInstanceData::SetAnnounced(std::string& ioField, const std::string& iValue, const char* iMessageType) {
    TWriteLock lock(*fLock);
    if (ioField == iValue) return;
    ioField = iValue;
    SendInstanceMessage(iMessageType);
}

void TInstanceData::SetName(const std::string& iValue) {
    SetAnnounced(fName, iValue, kMsgInstanceChange);
}

void TInstanceData::SetDescription(const std::string& iValue) {
    SetAnnounced(fDescription, iValue, kMsgInstanceChange);
}

std::string TInstanceData::GetRuntimeData(const std::string& iKey) {
    TReadLock lock(*fLock);
    return fRuntimeData.Value(iKey);
}

void TInstanceData::SetRuntimeData(const std::string& iKey, const std::string& iValue) {
    TWriteLock lock(*fLock);
    if (fRuntimeData.Value(iKey) == iValue) return;
    fRuntimeData.SetValue(iKey, iValue);
    SendInstanceMessage(kMsgRuntimeDataChange, {iKey, iValue});
}

bool TInstanceData::GetOnAir() {
    return ReadField(fOnAir);
}

// The message and the action list go out under the lock, so two changes
// cannot overtake each other; the actions themselves run later, on the
// instance's message thread.
void TInstanceData::SetOnAir(bool iValue) {
    TWriteLock lock(*fLock);
    if (fOnAir == iValue) return;
    fOnAir = iValue;
    SendInstanceMessage(kMsgInstanceOnAirChange, {iValue});
    instance_services::StartStandardActionList(*this, iValue ? salOnAir : salOffAir);
}

// Not clamped: an unpaired decrement takes the count below 0.
int TInstanceData::IncPFLCount() {
    TWriteLock lock(*fLock);
    if (++fPFLCount == 1) {
        SendInstanceMessage(kMsgInstancePFLOn);
        instance_services::StartStandardActionList(*this, salPFLOn);
    }
    return fPFLCount;
}

int TInstanceData::DecPFLCount() {
    TWriteLock lock(*fLock);
    if (--fPFLCount == 0) {
        SendInstanceMessage(kMsgInstancePFLOff);
        instance_services::StartStandardActionList(*this, salPFLOff);
    }
    return fPFLCount;
}

void TInstanceData::Startup(TRunMode iRunMode) {
    SendInstanceMessage(kMsgInstanceStartup, {static_cast<int32_t>(iRunMode)});
}

void TInstanceData::Shutdown() {
    SendInstanceMessage(kMsgInstanceShutdown);
}

// Messages of one queue are handled one at a time in posting order, so the
// code runs strictly one after the other, never on the GUI thread. After
// Finalize there is no queue and the code is dropped.
void TInstanceData::ExecuteAsync(const TRef<IRunnable>& iCode) {
    TMessageHandle handle = 0;
    {
        TReadLock lock(*fLock);
        if (fThreadQueue) handle = fThreadQueue->GetHandle();
    }
    if (handle)
        GetMessageDispatcher()->PostMessage(handle,
                                            TBaseMessage::CreateWithData(kMsgExecuteAsync, {iCode}, 0));
}

void TInstanceData::HandleThreadMessage(const TRef<IBaseMessage>& iMessage) {
    if (iMessage->GetMessageType() != kMsgExecuteAsync || iMessage->GetDataCount() < 1) return;
    if (const TRef<IRunnable> code = Supports<IRunnable>(iMessage->GetData(0).AsInterface())) code->Run();
}

// The instance's own commands come with the command handling; until then it
// ignores every message of the remote controller.
void TInstanceData::HandleMessage(const TRef<IBaseMessage>&) {}

TRef<IStrings> TInstanceData::GetCommandList() {
    TRef<IStrings> list = TStringsAdapter::CreateEmpty();
    list->SetSorted(true);
    TReadLock lock(*fLock);
    instance_services::AddCommands(*this, *list);
    return list;
}

} // namespace korvandi
