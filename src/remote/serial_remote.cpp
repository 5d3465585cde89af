/*
 * Connects remotes to a shared serial port and turns received text into commands. Activation takes
 * the named port from the instance's manager and observes it; chunks then arrive as messages in
 * HandleMessage, which passes them to DataReceived, where the serial remote's framer keeps an
 * unfinished line between calls and sends each finished one to ExecuteCommand. Holding the port
 * marks the remote as active: without it chunks are ignored and deactivation has nothing to undo.
 */
#include "remote/serial_remote.h"

#include <fmt/printf.h>

#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "platform/exception.h"
#include "remote/desktop/hotkey_remote.h"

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
    // Kept only after every step above has succeeded, so a port that fails to open is not taken
    // for a held one.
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

void TSerialLineFramer::Add(std::string_view iChunk, const std::function<void(const std::string&)>& iLine,
                            const std::function<void()>& iDropped) {
    // Each round uses up one carriage return. With "AB\rC" and then "D\r", the first call hands on
    // "AB" and keeps "C", and the second completes "CD".
    while (!iChunk.empty()) {
        const size_t end = iChunk.find('\r');
        const std::string_view piece = iChunk.substr(0, end);
        if (!fDropping) {
            fLine.append(piece);
            // Tested after the append: 4096 characters still pass, 4097 do not, even when the
            // carriage return is in the same piece.
            if (fLine.size() > kMaxSerialLineLength) {
                fLine.clear();
                fDropping = true;
                iDropped();
            }
        }
        if (end == std::string_view::npos) break;
        iChunk.remove_prefix(end + 1);
        // The state is set back before iLine runs, so an exception from the handler leaves nothing
        // of this line in front of the next.
        std::string line = std::move(fLine);
        fLine.clear();
        const bool dropped = fDropping;
        fDropping = false;
        if (!dropped) iLine(line);
    }
}

void TSerialRemote::DataReceived(const std::string& iData) {
    fFramer.Add(
        iData, [this](const std::string& iLine) { ExecuteCommand(iLine); },
        [this] {
            LogRepeated(lcWarning, kSerialLineDropped,
                        fmt::sprintf(_(kSerialLineDropped), GetCaption(), kMaxSerialLineLength));
        });
}

// --- TCoreRemoteModule -----------------------------------------------------------

std::string TCoreRemoteModule::GetDescription() {
    return _(kCoreRemoteModuleDescription);
}

void TCoreRemoteModule::Initialize() {
    TBaseModule::Initialize();
    IFactory* factory = GetInstance()->GetFactory();
    for (const TClassInfo* remote : {&THotkeyRemote::ClassInfo, &TSystemHotkeyRemote::ClassInfo, &TSerialRemote::ClassInfo})
        factory->RegisterClass(IRemote::IID, remote->GetFactoryClass(), 0);
}

} // namespace korvandi
