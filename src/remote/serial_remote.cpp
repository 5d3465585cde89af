#include "remote/serial_remote.h"

#include <fmt/printf.h>

#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "platform/exception.h"

namespace korvandi {

const TClassInfo TSerialRemote::ClassInfo =
    TBaseRemote::RemoteClassInfo<TSerialRemote>("TSerialRemote", "Serial", kSerialRemoteDescription);
const TClassInfo TCoreRemoteModule::ClassInfo = TClassInfo::Of<TCoreRemoteModule>("TCoreRemoteModule");

// --- TBaseComPortRemote ---------------------------------------------------------

void TBaseComPortRemote::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseRemote::HandleMessage(iMessage);
    // Chunks that were on their way when the port was let go are not passed on.
    if (iMessage->GetMessageType() == kMsgComPortData && iMessage->GetDataCount() > 1 && fHeldPort)
        DataReceived(iMessage->GetData(1).AsString());
}

void TBaseComPortRemote::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoLoadConfig(iCategory, iSection);
    fPort = Config().ReadString(iCategory, iSection, kComPortKey, fPort);
}

void TBaseComPortRemote::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoSaveConfig(iCategory, iSection);
    Config().WriteString(iCategory, iSection, kComPortKey, fPort);
}

void TBaseComPortRemote::DoActivate() {
    const TRef<ISerialPortManager> manager = GetInstance()->GetSerialPortManager();
    if (!manager) throw Exception("No serial port manager");
    TRef<IComPort> port = manager->GetPort(fPort);
    port->Open();
    port->AddObserver(GetMessageHandle());
    fHeldPort = std::move(port);
}

void TBaseComPortRemote::DoDeactivate() {
    TRef<IComPort> port = std::move(fHeldPort);
    if (!port) return;
    port->RemoveObserver(GetMessageHandle());
    port->Close();
}

std::string TBaseComPortRemote::DoGetCaption() {
    return fmt::sprintf(kRemoteCaptionFormat, GetObjectClassDescription(), fPort);
}

// --- TSerialRemote --------------------------------------------------------------

void TSerialRemote::DataReceived(const std::string& iData) {
    std::string_view rest = iData;
    while (!rest.empty()) {
        const size_t end = rest.find('\r');
        const std::string_view piece = rest.substr(0, end);
        if (!fDropping) {
            fLineBuffer.append(piece);
            if (fLineBuffer.size() > kMaxSerialLineLength) {
                fLineBuffer.clear();
                fDropping = true;
                SystemLog(lcWarning, fmt::sprintf(_(kSerialLineDropped), GetCaption(), kMaxSerialLineLength));
            }
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
        std::string line = std::move(fLineBuffer);
        fLineBuffer.clear();
        const bool dropped = fDropping;
        fDropping = false;
        if (!dropped) ExecuteCommand(line);
    }
}

// --- TCoreRemoteModule -----------------------------------------------------------

std::string TCoreRemoteModule::GetDescription() {
    return _(kCoreRemoteModuleDescription);
}

void TCoreRemoteModule::Initialize() {
    TBaseModule::Initialize();
    GetInstance()->GetFactory()->RegisterClass(IRemote::IID, TSerialRemote::ClassInfo.GetFactoryClass(), 0);
}

} // namespace korvandi
