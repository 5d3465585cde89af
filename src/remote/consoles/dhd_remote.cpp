/*
 * Exchanges small packets with a mixing console over a serial port or a TCP socket. Outgoing
 * operations pack their arguments into bytes and pass through SendPacket, which announces the
 * packet, then frames and writes it. Incoming bytes are cut into packets in HandleMessage for
 * serial and on the reader thread for TCP; both paths end in PacketReceived, which may run a
 * configured command. The connection thread compares the wanted state with the link on each pass,
 * so activation and deactivation merely wake it. Locks nest in the order object, client, buffer.
 */
#include "remote/consoles/dhd_remote.h"

#include <limits>
#include <vector>

#include <fmt/printf.h>

#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "remote/consoles/dhd_actions.h"
#include "remote/consoles/tcp_link.h"

namespace korvandi {

const TClassInfo TRM4200DRemote::ClassInfo =
    TBaseRemote::RemoteClassInfo<TRM4200DRemote>("TRM4200DRemote", kRM4200DClassID, kRM4200DDescription);

// --- TBaseRM4200DRemote ------------------------------------------------------------------

TBaseRM4200DRemote::TBaseRM4200DRemote(const TCreateArgs& iArgs)
    : TBaseRemote(iArgs), fClient(std::make_unique<TTcpLink>()) {}

// Defined here because the header only forward-declares TTcpLink, and unique_ptr needs the
// complete type to delete it.
TBaseRM4200DRemote::~TBaseRM4200DRemote() = default;

void TBaseRM4200DRemote::AfterConstruction() {
    TBaseRemote::AfterConstruction();
    fConnectionThread = std::make_unique<TSimpleThread>(true, [this] { ConnectionThreadProc(); }, "DHD Connect",
                                                        "TBaseRM4200DRemote");
    fReaderThread = std::make_unique<TSimpleThread>(true, [this] { ReceiveThreadProc(); }, "DHD Reader",
                                                    "TBaseRM4200DRemote");
    // Both thread objects are stored before either starts. The procedures reach themselves and
    // each other through these members: the connection thread wakes the reader, and the reader
    // wakes the connection thread through ClientStatus.
    fConnectionThread->Start();
    fReaderThread->Start();
}

void TBaseRM4200DRemote::BeforeDestruction() {
    TBaseRemote::BeforeDestruction();
    // A connection attempt and the reader's wait end at the link's cancel.
    if (fReaderThread) fReaderThread->Terminate();
    // Both threads are told to end before the cancel, so one that returns from a cancelled call
    // finds its flag set and leaves its loop. The cancel takes no client lock, as neither the
    // connection attempt nor the reader's wait holds it.
    if (fConnectionThread) fConnectionThread->Terminate();
    fClient->Cancel();
    if (fReaderThread) fReaderThread->TerminateAndWait();
    if (fConnectionThread) fConnectionThread->TerminateAndWait();
    std::lock_guard lock(fClientLock);
    fClient->Close();
}

// Returns a reference into the tables, so the caller must hold the object's lock for as long as it
// uses the result. Both ends of the range 0..kRM4200DMaxAddress are valid, which is why the arrays
// have one element more than the highest address.
std::string& TBaseRM4200DRemote::LogicCommand(bool iOn, int iIndex) {
    if (iIndex < 0 || iIndex > kRM4200DMaxAddress) throw ERangeError(fmt::sprintf(kRM4200DBadAddress, iIndex));
    return iOn ? fLogicOn[static_cast<size_t>(iIndex)] : fLogicOff[static_cast<size_t>(iIndex)];
}

std::string TBaseRM4200DRemote::GetLogicOnCommand(int iIndex) {
    TReadBracket lock(*this);
    return LogicCommand(true, iIndex);
}

void TBaseRM4200DRemote::SetLogicOnCommand(int iIndex, const std::string& iValue) {
    TUpdateBracket bracket(*this);
    SetStringChanged(LogicCommand(true, iIndex), iValue, cdCOGeneral);
}

std::string TBaseRM4200DRemote::GetLogicOffCommand(int iIndex) {
    TReadBracket lock(*this);
    return LogicCommand(false, iIndex);
}

void TBaseRM4200DRemote::SetLogicOffCommand(int iIndex, const std::string& iValue) {
    TUpdateBracket bracket(*this);
    SetStringChanged(LogicCommand(false, iIndex), iValue, cdCOGeneral);
}

// Takes the client lock rather than the object's lock, because the link's state belongs to the
// socket.
bool TBaseRM4200DRemote::GetTCPConnected() {
    std::lock_guard lock(fClientLock);
    return fClient->Connected();
}

void TBaseRM4200DRemote::SendPacket(uint32_t iID, const std::string& iData) {
    // Held for the whole send, so the mode and the port stay the same between the checks and the
    // write.
    TUpdateBracket bracket(*this);
    // Observers are told before the attempt, so this message does not prove that the packet went
    // out.
    NotifyWithData(kMsgRM4200DSend, {TVariant(iID), TVariant(iData)});
    try {
        SendPacketNow(iID, iData);
    } catch (const std::exception& e) {
        throw Exception(fmt::sprintf(_(kRM4200DCannotSend), e.what()));
    }
}

void TBaseRM4200DRemote::SendPacketNow(uint32_t iID, const std::string& iData) {
    if (iData.size() > kRM4200DMaxData) throw Exception(_(kRM4200DDataTooLong));
    if (!GetEnabled() || !GetActive()) throw Exception(_(kRM4200DNotActive));
    if (fMode == cmTCP) {
        std::lock_guard lock(fClientLock);
        // Checked under the same lock as the write, so the connection thread cannot close the link
        // in between.
        if (!fClient->Connected()) throw Exception(_(kRM4200DNoConnection));
        try {
            fClient->Write(RM4200DTCPFrame(iID, iData));
        } catch (const std::exception&) {
            // The link closed itself; the connection thread makes a new one.
            {
                std::lock_guard buffer(fBufferLock);
                fTCPCutter.Clear();
            }
            ClientStatus(_(kRM4200DConnectionLost));
            // Passed on to SendPacket, which wraps it in the "Cannot send packet" text; the failed
            // packet is not sent again.
            throw;
        }
        return;
    }
    if (!fPort) throw Exception(_(kRM4200DNoPort));
    fPort->SendStr(RM4200DSerialFrame(iID, iData));
}

// Channel numbers go high byte first, and the fourth byte is a fixed zero. Number 2 with left 258
// and right 3 gives 01 02 02 00 00 03.
void TBaseRM4200DRemote::SetMonitorChannel(uint8_t iNumber, uint16_t iLeft, uint16_t iRight) {
    SendPacket(kRM4200DMonitorChannelID,
               {static_cast<char>(iLeft >> 8), static_cast<char>(iLeft), static_cast<char>(iNumber), '\0',
                static_cast<char>(iRight >> 8), static_cast<char>(iRight)});
}

// Channel 300 is 0x012C, so switching it on with auto mute sends 01 2C 01 01.
void TBaseRM4200DRemote::SetPFL(uint16_t iChannel, bool iValue, bool iAutoMute) {
    SendPacket(kRM4200DPFLID, {static_cast<char>(iChannel >> 8), static_cast<char>(iChannel),
                               static_cast<char>(iValue), static_cast<char>(iAutoMute)});
}

// Uses the same ID as SetPFL; the empty data is what sets it apart from a packet for one channel.
void TBaseRM4200DRemote::SetAllPFLOff() {
    SendPacket(kRM4200DPFLID, {});
}

void TBaseRM4200DRemote::SetFaderOn(uint16_t iChannel, bool iValue) {
    SendPacket(kRM4200DFaderOnID,
               {static_cast<char>(iChannel >> 8), static_cast<char>(iChannel), static_cast<char>(iValue)});
}

// Sends the layout that PacketReceived expects under the same ID: two address bytes, high one
// first, then the state.
void TBaseRM4200DRemote::SetLogic(uint16_t iAddress, bool iValue) {
    SendPacket(kRM4200DLogicID,
               {static_cast<char>(iAddress >> 8), static_cast<char>(iAddress), static_cast<char>(iValue)});
}

void TBaseRM4200DRemote::PacketReceived(uint32_t iID, const std::string& iData) {
    // Comes before the checks, so observers also get packets that are rejected or ignored below.
    NotifyWithData(kMsgRM4200DReceive, {TVariant(iID), TVariant(iData)});
    if (iData.size() > kRM4200DMaxData)
        throw Exception(fmt::sprintf(kRM4200DPacketTooLong, iID, static_cast<int>(iData.size())));
    if (iID != kRM4200DLogicID || iData.size() != 3) return;
    // The casts to uint8_t keep bytes from 0x80 up from turning negative where char is signed.
    // Bytes 01 2C give 1 * 256 + 44 = 300.
    const int address = static_cast<uint8_t>(iData[0]) * 256 + static_cast<uint8_t>(iData[1]);
    // Addresses outside the range are ignored quietly here, before LogicCommand could raise an
    // error. Address 0 has a place in the tables, but a packet for it runs nothing.
    if (address < 1 || address > kRM4200DMaxAddress) return;
    std::string command;
    {
        TReadBracket lock(*this);
        // Exactly 0x01 selects the "on" command; any other state byte selects "off". The text is
        // copied, so it stays valid once the lock is released.
        command = LogicCommand(iData[2] == 0x01, address);
    }
    if (command.empty()) return;
    // Straight to the controller, from the receiving thread, holding no lock of ours.
    if (const TRef<IRemoteController> controller = GetInstance()->GetRemoteController())
        controller->ExecuteCommand(command);
}

void TBaseRM4200DRemote::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseRemote::HandleMessage(iMessage);
    if (iMessage->GetMessageType() != kMsgComPortData || iMessage->GetDataCount() < 2 || !fPort) return;
    const std::string received = iMessage->GetData(1).AsString();
    // A reference of its own lets the framer's answers go to the port the data was handled for,
    // without relying on fPort while packets are processed.
    const TRef<IComPort> port = fPort;
    try {
        fSerialFramer.Add(
            received, [&](char iAnswer) { port->SendStr(std::string(1, iAnswer)); },
            [this](uint32_t iID, const std::string& iData) { PacketReceived(iID, iData); },
            [this](size_t iDropped) {
                LogRepeated(lcWarning, kRM4200DSerialOverflow,
                            fmt::sprintf(kRM4200DSerialOverflow, GetCaption(), static_cast<int>(iDropped)));
            });
    } catch (const std::exception& e) {
        // Logs the whole received chunk, not just the packet that failed, because the error leaves
        // the framer's Add as a whole.
        LogRepeated(lcError, kRM4200DReceiveError,
                    fmt::sprintf(kRM4200DReceiveError, e.what(), RM4200DHexText(received)));
    }
}

void TBaseRM4200DRemote::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    // An absent or unknown mode leaves fMode as it was. The other settings pass their current
    // value as the default, so a missing key keeps it too.
    const std::string mode = config.ReadString(iCategory, iSection, kRM4200DModeKey, "");
    if (mode == kRM4200DModeSerial)
        fMode = cmSerial;
    else if (mode == kRM4200DModeTCP)
        fMode = cmTCP;
    fSerialPort = config.ReadString(iCategory, iSection, kRM4200DSerialPortKey, fSerialPort);
    fHostname = config.ReadString(iCategory, iSection, kRM4200DHostnameKey, fHostname);
    // Read as 32 bits and checked before narrowing; otherwise 70000 would silently become port
    // 4464.
    const int32_t port = config.ReadInteger(iCategory, iSection, kRM4200DTCPPortKey, fTCPPort);
    if (port < 0 || port > 65535) throw ERangeError(fmt::sprintf(kRM4200DBadTCPPort, port));
    fTCPPort = static_cast<uint16_t>(port);
    for (int i = 0; i <= kRM4200DMaxAddress; ++i) {
        std::string& on = fLogicOn[static_cast<size_t>(i)];
        std::string& off = fLogicOff[static_cast<size_t>(i)];
        on = config.ReadString(iCategory, iSection, fmt::sprintf(kRM4200DLogicOnKey, i), on);
        off = config.ReadString(iCategory, iSection, fmt::sprintf(kRM4200DLogicOffKey, i), off);
    }
}

void TBaseRM4200DRemote::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    config.WriteString(iCategory, iSection, kRM4200DModeKey, fMode == cmTCP ? kRM4200DModeTCP : kRM4200DModeSerial);
    config.WriteString(iCategory, iSection, kRM4200DSerialPortKey, fSerialPort);
    config.WriteString(iCategory, iSection, kRM4200DHostnameKey, fHostname);
    config.WriteInteger(iCategory, iSection, kRM4200DTCPPortKey, fTCPPort);
    // Empty commands are skipped, which avoids writing two keys for each address when few are in
    // use.
    for (int i = 0; i <= kRM4200DMaxAddress; ++i) {
        if (!fLogicOn[static_cast<size_t>(i)].empty())
            config.WriteString(iCategory, iSection, fmt::sprintf(kRM4200DLogicOnKey, i), fLogicOn[static_cast<size_t>(i)]);
        if (!fLogicOff[static_cast<size_t>(i)].empty())
            config.WriteString(iCategory, iSection, fmt::sprintf(kRM4200DLogicOffKey, i),
                               fLogicOff[static_cast<size_t>(i)]);
    }
}

void TBaseRM4200DRemote::DoActivate() {
    // Activation returns before there is a link: the connection thread opens it, and sends fail
    // until then.
    if (fMode == cmTCP) {
        fConnectionThread->WakeUp();
        return;
    }
    // A serial link that stays closed leaves the remote active; sends then fail.
    fConnectionThread->WakeUp();
    // Drops a partial frame left from an earlier session, which would otherwise be joined to the
    // first new bytes.
    fSerialFramer.Clear();
    try {
        const TRef<ISerialPortManager> manager = GetInstance()->GetSerialPortManager();
        if (!manager) throw Exception("No serial port manager");
        TRef<IComPort> port = manager->GetPort(fSerialPort);
        port->Open();
        port->AddObserver(GetMessageHandle());
        // Stored last, once the port is open and observed, so a failure on the way leaves no port
        // for sends to use.
        fPort = std::move(port);
    } catch (const std::exception& e) {
        SystemLog(lcError, fmt::sprintf(_(kRM4200DPortError), DoGetCaption(), e.what()));
    }
}

void TBaseRM4200DRemote::DoDeactivate() {
    fConnectionThread->WakeUp();
    const TRef<IComPort> port = std::move(fPort);
    if (!port) return;
    // Undoes DoActivate in reverse order: observing stops before the port closes.
    port->RemoveObserver(GetMessageHandle());
    port->Close();
}

// Does more than log: the wake-up makes the connection thread look at the link at once instead of
// at its next pass.
void TBaseRM4200DRemote::ClientStatus(const std::string& iText) {
    SystemLog(lcInfo, fmt::sprintf(kRM4200DTCPLog, iText));
    fConnectionThread->WakeUp();
}

void TBaseRM4200DRemote::ConnectionThreadProc() {
    while (!fConnectionThread->Terminated()) {
        bool wanted = false;
        std::string host;
        uint16_t port = 0;
        {
            TReadBracket lock(*this);
            // Copies the settings and lets go of the object's lock, so it is not held during a
            // connection attempt and is never requested under the client lock.
            wanted = GetEnabled() && GetActive() && fMode == cmTCP;
            host = fHostname;
            port = fTCPPort;
        }
        bool connected = false;
        {
            std::lock_guard lock(fClientLock);
            connected = fClient->Connected();
            if (!wanted && connected) {
                fClient->Close();
                std::lock_guard buffer(fBufferLock);
                fTCPCutter.Clear();
            }
        }
        // Uses the state seen before the close above, so the disconnection is logged once and not
        // on later passes.
        if (!wanted && connected) ClientStatus(_(kRM4200DDisconnected));
        if (wanted && !connected) {
            {
                std::lock_guard lock(fClientLock);
                std::lock_guard buffer(fBufferLock);
                fTCPCutter.Clear();
            }
            try {
                // Connected outside the client lock, so a send meanwhile fails at once instead of waiting.
                const int socket = fClient->Open(host, port, static_cast<int>(kRM4200DConnectTimeout), true);
                {
                    std::lock_guard lock(fClientLock);
                    // The new socket must be attached before the reader is woken; a reader that
                    // still found no link would go back to its endless sleep.
                    fClient->Attach(socket);
                }
                fReaderThread->WakeUp();
                SystemLog(lcInfo, fmt::sprintf(kRM4200DTCPLog, fmt::sprintf(_(kRM4200DConnected), host, port)));
            } catch (const std::exception& e) {
                SystemLog(lcError, fmt::sprintf(kRM4200DTCPLog, e.what()));
            }
        }
        // Also sets the pace of retries: a failed attempt is logged and repeated on the next pass
        // if the link is still wanted. A wake-up cuts the wait short.
        fConnectionThread->Sleep(kRM4200DConnectionPass);
    }
}

void TBaseRM4200DRemote::ReceiveThreadProc() {
    while (!fReaderThread->Terminated()) {
        // With a link the reader waits for the console's bytes (or the link's
        // end); without one the connection thread wakes it once it has a link.
        if (!fClient->Connected()) {
            fReaderThread->SleepUntil(std::numeric_limits<uint64_t>::max());
            continue;
        }
        // Waits without the client lock, so sends go on while the console is silent.
        fClient->WaitReadable();
        if (fReaderThread->Terminated()) break;
        struct TPacket {
            uint32_t ID;
            std::string Data;
        };
        std::vector<TPacket> packets;
        std::string received;
        bool lost = false;
        {
            std::lock_guard lock(fClientLock);
            // Asked again under the lock, as the link may have been closed during the wait.
            if (fClient->Connected()) {
                received = fClient->ReadAvailable(lost, kRM4200DMaxReadPerPass);
                // Cut under the client lock, so bytes of a link that is being
                // replaced never reach the buffer of the next one.
                std::lock_guard buffer(fBufferLock);
                // An incomplete frame stays in the cutter for the next pass: of 40 bytes, two
                // 16-byte frames come out and 8 bytes remain.
                fTCPCutter.Add(received, [&](uint32_t iID, const std::string& iData) {
                    packets.push_back({iID, iData});
                });
                // The rest of a frame cut off by the loss will not arrive, and its start must not
                // shift the frames of the next link.
                if (lost) fTCPCutter.Clear();
            }
        }
        // Handled after the client lock is released. PacketReceived takes the object's lock, while
        // a sender holds that lock and waits for the client lock, so handling packets inside the
        // block could deadlock.
        for (const TPacket& packet : packets) {
            // Caught for each packet, so a bad one does not keep the following ones from being
            // handled.
            try {
                PacketReceived(packet.ID, packet.Data);
            } catch (const std::exception& e) {
                SystemLog(lcError, fmt::sprintf(kRM4200DReceiveError, e.what(), RM4200DHexText(packet.Data)));
            }
        }
        // Counted after the packets are handled. The release pairs with the acquire in
        // GetBytesTaken, so a thread that sees the new count also sees what the handling wrote.
        fBytesTaken.fetch_add(received.size(), std::memory_order_release);
        // Reported last, so packets that arrived just before the loss are still handled first.
        if (lost) ClientStatus(_(kRM4200DConnectionLost));
    }
}

} // namespace korvandi
