/*
 * Subscribes a remote to the instance's messages after construction and unsubscribes it before
 * destruction. In between, pre-listening messages switch the remote's flag, and command text goes
 * out to its observers as a message.
 */
#include "remote/base_remote.h"

#include "core/instance/korvandi_instance.h"
#include "core/object/base_message.h"
#include "core/object/instance_data.h"

namespace korvandi {

void TBaseRemote::AfterConstruction() {
    TConfigObject::AfterConstruction();
    if (TRef<IObservable> instance = Supports<IObservable>(GetInstance())) instance->AddObserver(GetMessageHandle());
}

void TBaseRemote::BeforeDestruction() {
    if (TRef<IObservable> instance = Supports<IObservable>(GetInstance()))
        instance->RemoveObserver(GetMessageHandle());
    TConfigObject::BeforeDestruction();
}

void TBaseRemote::ExecuteCommand(const std::string& iCommand) {
    if (iCommand.empty()) return;
    SendToObservers(TBaseMessage::CreateWithData(kMsgRemoteCommand, {TVariant(iCommand)}, GetObjectID()));
}

void TBaseRemote::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    // The base class gets every message first; types other than the two below change nothing here.
    TConfigObject::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    if (type == kMsgInstancePFLOn)
        SetPFLActive(true);
    else if (type == kMsgInstancePFLOff)
        SetPFLActive(false);
}

} // namespace korvandi
