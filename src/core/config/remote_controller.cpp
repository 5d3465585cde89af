#include "core/config/remote_controller.h"

#include <vector>

#include "core/object/base_message.h"

namespace korvandi {

const TClassInfo TRemoteController::ClassInfo = ListClassInfo<TRemoteController>("TRemoteController");

TRef<IRemote> TRemoteController::GetItem(int iIndex) {
    TReadBracket lock(*this);
    return Supports<IRemote>(GetListItem(iIndex));
}

void TRemoteController::ExecuteCommand(const std::string& iCommand) {
    // All parts go out in one pass: an observer sees them in order, and the
    // dispatcher is locked and woken once for the whole command.
    std::vector<TRef<IBaseMessage>> parts;
    SplitCommand(iCommand, [&](std::string_view iPart) {
        parts.push_back(
            TBaseMessage::CreateWithData(kMsgExecute, {TVariant(std::string(iPart))}, GetObjectID()));
    });
    if (!parts.empty()) SendAllToObservers(parts);
}

// Inside the update bracket, so the count and its message go together.
void TRemoteController::BeginPFL() {
    TUpdateBracket bracket(*this);
    if (fPFLCount++ == 0) Notify(kMsgPFLOn);
}

void TRemoteController::EndPFL() {
    TUpdateBracket bracket(*this);
    if (fPFLCount-- == 1) Notify(kMsgPFLOff);
}

int TRemoteController::GetPFLCount() {
    TReadBracket lock(*this);
    return fPFLCount;
}

void TRemoteController::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseList::HandleMessage(iMessage);
    if (iMessage->GetMessageType() == kMsgRemoteCommand && iMessage->GetDataCount() > 0)
        ExecuteCommand(iMessage->GetData(0).AsString());
}

} // namespace korvandi
