/*
 * Splits remote command texts into parts and sends each part on as an execute message, whether the
 * text comes from a direct call or in a remote command message. It also keeps a count of PFL
 * requests and announces only the changes between none and some.
 */
#include "core/remote_controller.h"

namespace korvandi {

const TClassInfo TRemoteController::ClassInfo = ListClassInfo<TRemoteController>("TRemoteController");

TRef<IRemote> TRemoteController::GetItem(int iIndex) {
    TReadBracket lock(*this);
    return Supports<IRemote>(GetListItem(iIndex));
}

void TRemoteController::ExecuteCommand(const std::string& iCommand) {
    SplitCommand(iCommand, [this](std::string_view iPart) {
        NotifyWithData(kMsgExecute, {TVariant(std::string(iPart))});
    });
}

// Inside the update bracket, so the count and its message go together.
void TRemoteController::BeginPFL() {
    TUpdateBracket bracket(*this);
    if (fPFLCount++ == 0) Notify(kMsgPFLOn);
}

void TRemoteController::EndPFL() {
    TUpdateBracket bracket(*this);
    // Only the step from 1 to 0 sends the message, so each BeginPFL needs one EndPFL.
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
