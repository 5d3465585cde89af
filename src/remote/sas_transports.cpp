#include "remote/sas_transports.h"

#include <fmt/printf.h>

#include <limits>

#include "platform/clock.h"

#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/instance/serial_port_manager.h"
#include "core/object/base_message.h"
#include "core/object/instance_data.h"
#include "core/object/message_dispatcher.h"
#include "platform/exception.h"
#include "remote/serial_remote.h"

namespace korvandi {

const TClassInfo TSerialSASRemote::ClassInfo =
    TBaseRemote::RemoteClassInfo<TSerialSASRemote>("TSerialSASRemote", "SerialSAS", kSerialSASDescription);
const TClassInfo TIPSASRemote::ClassInfo =
    TBaseRemote::RemoteClassInfo<TIPSASRemote>("TIPSASRemote", "IPSAS", kIPSASDescription);

// --- TSerialSASRemote ------------------------------------------------------------

namespace {

// Posted to a serial remote by its activation: the console is reset from the
// remote's queue, where the engine's player counts may be read.
constexpr const char* kMsgSASResetConsole = "SAS_RESETCONSOLE";

} // namespace

void TSerialSASRemote::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseSASRemote::HandleMessage(iMessage);
    if (iMessage->GetMessageType() == kMsgSASResetConsole) {
        // A port let go meanwhile (deactivated before the reset came) is not reset.
        if (GetLocked(fPort)) ResetConsole();
        return;
    }
    if (iMessage->GetMessageType() != kMsgComPortData || iMessage->GetDataCount() < 2) return;
    // Chunks that were on their way when the port was let go are not taken.
    if (!GetLocked(fPort)) return;
    ReceiveData(iMessage->GetData(1).AsString());
}

void TSerialSASRemote::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseSASRemote::DoLoadConfig(iCategory, iSection);
    fPortName = Config().ReadString(iCategory, iSection, kComPortKey, "");
}

void TSerialSASRemote::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseSASRemote::DoSaveConfig(iCategory, iSection);
    Config().WriteString(iCategory, iSection, kComPortKey, fPortName);
}

void TSerialSASRemote::DoActivate() {
    TBaseSASRemote::DoActivate();
    try {
        const TRef<ISerialPortManager> manager = GetInstance()->GetSerialPortManager();
        if (!manager) throw Exception("No serial port manager");
        TRef<IComPort> port = manager->GetPort(fPortName);
        port->Open();
        port->AddObserver(GetMessageHandle());
        fPort = std::move(port);
    } catch (...) {
        TBaseSASRemote::DoDeactivate();
        throw;
    }
    // Activation runs under the remote's bracket (and its list's), where the
    // engine may not be read.
    GetInstance()->GetMessageDispatcher()->PostMessage(GetMessageHandle(),
                                                       TBaseMessage::Create(kMsgSASResetConsole, GetObjectID()));
}

void TSerialSASRemote::DoDeactivate() {
    if (TRef<IComPort> port = fPort) {
        try {
            SendReset();
        } catch (const std::exception& e) {
            SystemLog(lcError, fmt::sprintf(kSASLogFormat, e.what()));
        }
        ClearFaders();
        fPort.Reset();
        port->RemoveObserver(GetMessageHandle());
        port->Close();
    }
    TBaseSASRemote::DoDeactivate();
}

void TSerialSASRemote::SendData(const std::string& iBytes) {
    const TRef<IComPort> port = GetLocked(fPort);
    if (!port) throw Exception(kSASPortNotOpen);
    port->SendStr(iBytes);
}

// --- TIPSASRemote ----------------------------------------------------------------

TIPSASRemote::TIPSASRemote(const TCreateArgs& iArgs) : TBaseSASRemote(iArgs) {}

TIPSASRemote::~TIPSASRemote() {
    StopThreads();
}

void TIPSASRemote::AfterConstruction() {
    TBaseSASRemote::AfterConstruction();
    const std::string owner = ClassInfo.GetClassName();
    // Made suspended: the loops read their own pointer.
    fConnectionThread = std::make_unique<TSimpleThread>(
        true,
        [this] {
            // A pass is due when woken (activation, a change of the link) or 10 s after the last.
            for (;;) {
                fConnectionThread->Sleep(kSASConnectionPassMs);
                if (fConnectionThread->Terminated()) break;
                ConnectionPass();
            }
        },
        "SAS connection", owner);
    fReaderThread = std::make_unique<TSimpleThread>(
        true,
        [this] {
            while (!fReaderThread->Terminated()) {
                // With a link the reader waits for the console's bytes (or the
                // link's end); without one for the link's coming up.
                if (GetConnected()) {
                    fLink.WaitReadable();
                    if (fReaderThread->Terminated()) break;
                    ReaderPass();
                } else {
                    fReaderThread->SleepUntil(std::numeric_limits<uint64_t>::max());
                }
            }
        },
        "SAS reader", owner);
    fConnectionThread->Start();
    fReaderThread->Start();
}

void TIPSASRemote::StopThreads() {
    // A connection attempt and the reader's wait end at the link's cancel.
    if (fConnectionThread) fConnectionThread->Terminate();
    if (fReaderThread) fReaderThread->Terminate();
    fLink.Cancel();
    if (fConnectionThread) fConnectionThread->TerminateAndWait();
    if (fReaderThread) fReaderThread->TerminateAndWait();
}

void TIPSASRemote::BeforeDestruction() {
    // The threads end first: neither may start a pass on a remote going away.
    // The link is then given up as a deactivation would.
    StopThreads();
    {
        std::lock_guard lock(fSocketLock);
        if (fLink.Connected()) {
            try {
                SendReset();
            } catch (const std::exception&) {
            }
            fLink.Close();
            StatusChanged(false, "Disconnected.");
        }
    }
    TBaseSASRemote::BeforeDestruction();
}

void TIPSASRemote::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseSASRemote::DoLoadConfig(iCategory, iSection);
    fHost = Config().ReadString(iCategory, iSection, kSASHostKey, "");
    fPort = Config().ReadInteger(iCategory, iSection, kComPortKey, fPort);
}

void TIPSASRemote::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseSASRemote::DoSaveConfig(iCategory, iSection);
    Config().WriteString(iCategory, iSection, kSASHostKey, fHost);
    Config().WriteInteger(iCategory, iSection, kComPortKey, fPort);
}

void TIPSASRemote::DoActivate() {
    TBaseSASRemote::DoActivate();
    if (fConnectionThread) fConnectionThread->WakeUp();
}

void TIPSASRemote::DoDeactivate() {
    TBaseSASRemote::DoDeactivate();
    if (fConnectionThread) fConnectionThread->WakeUp();
}

void TIPSASRemote::ConnectionPass() {
    const bool wanted = GetEnabled() && GetActive();
    std::string host;
    int32_t port;
    {
        TReadBracket lock(*this);
        host = fHost;
        port = fPort;
    }
    // The engine comes before the remote's locks: a link about to come up
    // takes its player counts now, holding none of them.
    const TPlayerShape shape = wanted && !GetConnected() ? ReadEngineShape() : TPlayerShape{};
    std::lock_guard lock(fSocketLock);
    try {
        if (!wanted && fLink.Connected()) {
            try {
                SendReset();
            } catch (const std::exception&) {
                // The link is going anyway.
            }
            fLink.Close();
            StatusChanged(false, "Disconnected.");
        }
        // A link the console ended while the reader still hands on its last
        // bytes counts as connected until the reader has done so: the next
        // link waits for it (StatusChanged wakes this thread).
        if (wanted && !fLink.Connected() && !GetConnected()) {
            // Blocks for up to the time-out; senders and the reader wait meanwhile.
            // Each frame goes out at once: answers and keep-alives are a few bytes.
            fLink.Connect(host, port, kSASConnectTimeoutMs, true);
            StatusChanged(true, fmt::format("Connected to {}:{}.", host, port), shape);
        }
        if (fLink.Connected()) SendFrame(sas::SAS_GET_DEVSTATUS, {});
    } catch (const std::exception& e) {
        SystemLog(lcError, fmt::sprintf(kSASLogFormat, e.what()));
        if (!fLink.Connected() && GetConnected()) StatusChanged(false, "Disconnected.");
    }
}

void TIPSASRemote::ReaderPass() {
    std::string bytes;
    bool lost = false;
    try {
        {
            std::lock_guard lock(fSocketLock);
            if (!fLink.Connected()) return;
            bytes = fLink.ReadAvailable(lost);
        }
        // What came before the console hung up is handled before the link
        // counts as gone (which empties the buffer): an event sent just
        // before the end is not lost. Its answers find no link and go nowhere.
        if (!bytes.empty()) ReceiveData(bytes);
    } catch (const std::exception& e) {
        SystemLog(lcError, fmt::sprintf(_(kSASReceiveError), e.what()));
    }
    if (lost) {
        std::lock_guard lock(fSocketLock);
        if (!fLink.Connected() && GetConnected()) StatusChanged(false, "Disconnected.");
    }
    fBytesTaken.fetch_add(bytes.size(), std::memory_order_release);
}

void TIPSASRemote::StatusChanged(bool iConnected, const std::string& iText, const TPlayerShape& iShape) {
    std::lock_guard lock(fSocketLock);
    SystemLog(lcInfo, fmt::sprintf(kSASLogFormat, iText));
    fConnected.store(iConnected, std::memory_order_release);
    if (iConnected) {
        ResetConsole(iShape);
        if (fReaderThread) fReaderThread->WakeUp();
    } else {
        ClearFaders();
    }
    if (fConnectionThread && !fConnectionThread->IsCurrentThread()) fConnectionThread->WakeUp();
}

void TIPSASRemote::SendData(const std::string& iBytes) {
    if (!GetConnected()) throw Exception(kSASNotConnected);
    std::lock_guard lock(fSocketLock);
    if (!fLink.Connected()) {
        // The console hung up and the reader hands on its last bytes: their
        // answers have no one to go to. Anyone else learns that the link is gone.
        if (fReaderThread && fReaderThread->IsCurrentThread()) return;
        throw Exception(kSASNotConnected);
    }
    try {
        fLink.Write(iBytes);
    } catch (...) {
        StatusChanged(false, "Disconnected.");
        throw;
    }
}

} // namespace korvandi
