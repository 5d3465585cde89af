#include "remote/consoles/sas_transports.h"

#include <fmt/printf.h>

#include <limits>

#include "platform/clock.h"

#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/instance/com_port.h"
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

// Posted by the port's receiver to the remote: the opening, the command and its data.
constexpr const char* kMsgSASFrame = "SAS_FRAME";

// Answers go out at once, on the calling thread, behind what was queued
// before them; a port of another kind queues them.
void WriteAnswer(IComPort& iPort, const std::string& iBytes) {
    if (auto* line = dynamic_cast<TComPortAdapter*>(&iPort))
        line->SendNow(iBytes);
    else
        iPort.SendStr(iBytes);
}

} // namespace

void TSerialSASRemote::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseSASRemote::HandleMessage(iMessage);
    if (iMessage->GetMessageType() != kMsgSASFrame || iMessage->GetDataCount() < 3) return;
    // Frames that were on their way when the port was let go are not handled.
    if (!GetLocked(fPort) || iMessage->GetData(0).AsInteger() != fOpening.load(std::memory_order_acquire)) return;
    sas::TFrame frame;
    frame.Command = static_cast<uint8_t>(iMessage->GetData(1).AsInteger());
    frame.Data = iMessage->GetData(2).AsString();
    frame.Good = true;
    HandleFrames({frame});
}

void TSerialSASRemote::Received(IComPort& iPort, int64_t iOpening, const std::string& iBytes) {
    try {
        const TAnswered answered =
            AnswerFrames(iBytes, [&iPort](const std::string& iAnswer) { WriteAnswer(iPort, iAnswer); });
        IMessageDispatcher* dispatcher = GetInstance()->GetMessageDispatcher();
        for (const sas::TFrame& frame : answered.Frames)
            dispatcher->PostMessage(GetMessageHandle(),
                                    TBaseMessage::CreateWithData(kMsgSASFrame,
                                                                 {TVariant(iOpening),
                                                                  TVariant(static_cast<int32_t>(frame.Command)),
                                                                  TVariant(frame.Data)},
                                                                 GetObjectID()));
        if (answered.Failure) std::rethrow_exception(answered.Failure);
    } catch (const std::exception& e) {
        SystemLog(lcError, fmt::sprintf(_(kSASReceiveError), e.what()));
    }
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
    IMessageDispatcher* dispatcher = GetInstance()->GetMessageDispatcher();
    try {
        const TRef<ISerialPortManager> manager = GetInstance()->GetSerialPortManager();
        if (!manager) throw Exception("No serial port manager");
        TRef<IComPort> port = manager->GetPort(fPortName);
        port->Open();
        const int64_t opening = fOpening.fetch_add(1, std::memory_order_acq_rel) + 1;
        // The receiver holds the remote without counting it: the deactivation
        // stops observing the port, which waits for a call under way, before
        // the remote can go.
        fReceiver = dispatcher->CreateQueue(
            [this, line = port.Get(), opening](const TRef<IBaseMessage>& iMessage) {
                if (iMessage->GetMessageType() == kMsgComPortData && iMessage->GetDataCount() >= 2)
                    Received(*line, opening, iMessage->GetData(1).AsString());
            },
            true);
        port->AddObserver(fReceiver);
        fPort = std::move(port);
    } catch (...) {
        if (fReceiver != 0) dispatcher->DeleteQueue(std::exchange(fReceiver, 0));
        TBaseSASRemote::DoDeactivate();
        throw;
    }
    // At once, so the console sees the resets and selections in the order
    // the remote went off and on: a script that changes two settings sends
    // reset, then reset and selections, twice. The table keeps the shape it
    // was loaded with; the engine is not read under the remote's lock.
    try {
        ResetConsole(TableShape());
    } catch (const std::exception& e) {
        SystemLog(lcError, fmt::sprintf(kSASLogFormat, e.what()));
    }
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
        port->RemoveObserver(fReceiver);
        GetInstance()->GetMessageDispatcher()->DeleteQueue(std::exchange(fReceiver, 0));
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
