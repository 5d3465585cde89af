/*
 * Links the program to a console over TCP or a serial port, sending framed packets and turning
 * received logic packets into commands. For TCP, the connection thread opens and closes the link
 * to match the settings, while the reader thread cuts the arriving bytes into packets for
 * PacketReceived. Serial bytes come as messages through HandleMessage and end in the same method.
 * Sends run in the caller's thread. Socket and TCP cutter are shared under fClientLock and
 * fBufferLock, and where both are held the client lock is taken first.
 */
#include "remote/dhd_remote.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fmt/printf.h>

#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "remote/dhd_actions.h"

namespace korvandi {

const TClassInfo TRM4200DRemote::ClassInfo =
    TBaseRemote::RemoteClassInfo<TRM4200DRemote>("TRM4200DRemote", kRM4200DClassID, kRM4200DDescription);
const TClassInfo TDHDModule::ClassInfo = TClassInfo::Of<TDHDModule>("TDHDModule");

// --- TCP client ------------------------------------------------------------------------

// One TCP connection to the console: connected with a time-out, Nagle's
// algorithm off, read without blocking. Used under the remote's client lock.
class TRM4200DSocket {
public:
    // The event descriptor lets another thread interrupt the poll in ConnectOne. If it could not
    // be created it is negative, which poll ignores: connecting still works but cannot be
    // cancelled.
    TRM4200DSocket() : fCancel(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~TRM4200DSocket() {
        Close();
        if (fCancel >= 0) ::close(fCancel);
    }
    TRM4200DSocket(const TRM4200DSocket&) = delete;
    TRM4200DSocket& operator=(const TRM4200DSocket&) = delete;

    bool Connected() const { return fSocket >= 0; }

    // A connected socket to iHost:iPort, made within iTimeout milliseconds;
    // raises with the reason. The thread counts as busy meanwhile: the time-out
    // is the network's, in real time.
    int Connect(const std::string& iHost, uint16_t iPort, uint64_t iTimeout) {
        if (iHost.empty()) throw Exception("No host name given.");
        // One deadline serves all addresses of the host: with 5000 ms allowed and 2000 ms used up
        // by the first address, 3000 ms remain for the second. The steady clock does not follow
        // changes of the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeout);
        addrinfo hints{};
        // Both IPv4 and IPv6 addresses are accepted and tried in the order the resolver returns
        // them.
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int resolved = ::getaddrinfo(iHost.c_str(), std::to_string(iPort).c_str(), &hints, &found);
        if (resolved != 0) throw Exception(fmt::sprintf("Cannot resolve %s: %s", iHost, ::gai_strerror(resolved)));
        std::string failure;
        int result = -1;
        for (addrinfo* address = found; address && result < 0; address = address->ai_next) {
            // Non-blocking from the start, so that connect returns at once and the wait can be
            // timed and cancelled; Write relies on it as well. Close-on-exec keeps the descriptor
            // out of programs started by this one.
            const int s = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                   address->ai_protocol);
            if (s < 0) {
                failure = std::strerror(errno);
                continue;
            }
            if (ConnectOne(s, address, deadline, failure))
                result = s;
            else
                ::close(s);
        }
        ::freeaddrinfo(found);
        // Raised after the address list has been freed. The text holds the reason of the last
        // address tried, since each failure overwrites the one before.
        if (result < 0) throw Exception(fmt::sprintf("Cannot connect to %s:%d: %s", iHost, iPort, failure));
        const int on = 1;
        ::setsockopt(result, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The caller owns the descriptor until it passes it to Attach. Connect leaves fSocket
        // alone, which is why it can run without the client lock.
        return result;
    }
    void Attach(int iSocket) {
        // Takes over the descriptor; a link still held is closed first so that its descriptor does
        // not leak.
        Close();
        fSocket = iSocket;
    }
    void Close() {
        if (fSocket >= 0) ::close(fSocket);
        // The value -1 marks the absence of a link, for Connected and for a repeated Close.
        fSocket = -1;
    }
    // Ends a connection attempt under way, from another thread.
    void Cancel() {
        // The counter is not read back, so the descriptor stays readable and later waits in
        // ConnectOne end at once too. That suits its use during destruction, where no further
        // attempt is wanted.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fCancel, &one, sizeof one);
    }
    // Whatever has arrived, up to iMax bytes (a console that floods the link
    // is read on in the next pass); false when the peer closed or the link failed.
    bool ReadAvailable(std::string& oData, size_t iMax) {
        char buffer[4096];
        // The limit is tested before each read, so the last one may go past it: with iMax 10000
        // and full buffers, reading stops at 12288 bytes.
        while (oData.size() < iMax) {
            const ssize_t n = ::recv(fSocket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                oData.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // Nothing more to read counts as success, while 0 bytes mean an orderly close by the
            // peer. Data read before the end of the link stays in oData for the caller.
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        return true;
    }
    void Write(const std::string& iData) {
        size_t sent = 0;
        while (sent < iData.size()) {
            // The kernel may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
            // broken link into an error code instead of a SIGPIPE that would end the process.
            const ssize_t n = ::send(fSocket, iData.data() + sent, iData.size() - sent, MSG_NOSIGNAL);
            if (n >= 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            if (errno == EINTR) continue;
            // The send buffer is full: wait until the socket takes data again. An error on the
            // socket also ends the wait, and the next send then reports it. The time-out starts
            // anew with each wait.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd fd{fSocket, POLLOUT, 0};
                TOutsideWait wait;
                if (::poll(&fd, 1, static_cast<int>(kRM4200DConnectTimeout)) > 0) continue;
                throw Exception("Write timed out.");
            }
            throw EOSError(errno, std::strerror(errno));
        }
    }

private:
    bool ConnectOne(int iSocket, const addrinfo* iAddress, std::chrono::steady_clock::time_point iDeadline,
                    std::string& oFailure) {
        if (::connect(iSocket, iAddress->ai_addr, iAddress->ai_addrlen) == 0) return true;
        // EINPROGRESS is the normal answer of a non-blocking socket; another error settles this
        // address at once.
        if (errno != EINPROGRESS) {
            oFailure = std::strerror(errno);
            return false;
        }
        for (;;) {
            // Rounded up, so that a remaining 0.4 ms waits 1 ms; cut down to 0 it would count as
            // timed out before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(iDeadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                oFailure = "Connection timed out.";
                return false;
            }
            // The socket becomes writable when the attempt has ended, well or badly; the second
            // entry wakes the wait on Cancel.
            pollfd fds[2] = {{iSocket, POLLOUT, 0}, {fCancel, POLLIN, 0}};
            const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (fds[1].revents & POLLIN) {
                oFailure = "Connection attempt cancelled.";
                return false;
            }
            // After a wait without result the loop computes the remaining time again and reports
            // the time-out there.
            if (ready <= 0) continue;
            // Being writable does not mean connected. SO_ERROR holds the outcome: 0 for a
            // connection, otherwise the reason, such as a refusal.
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(iSocket, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error == 0) return true;
            oFailure = std::strerror(error);
            return false;
        }
    }

    int fSocket = -1;
    const int fCancel;
};

// --- TBaseRM4200DRemote ------------------------------------------------------------------

TBaseRM4200DRemote::TBaseRM4200DRemote(const TCreateArgs& iArgs)
    : TBaseRemote(iArgs), fClient(std::make_unique<TRM4200DSocket>()) {}

// Defined here because std::unique_ptr needs the complete TRM4200DSocket to delete it.
TBaseRM4200DRemote::~TBaseRM4200DRemote() = default;

void TBaseRM4200DRemote::AfterConstruction() {
    TBaseRemote::AfterConstruction();
    fConnectionThread = std::make_unique<TSimpleThread>(true, [this] { ConnectionThreadProc(); }, "DHD Connect",
                                                        "TBaseRM4200DRemote");
    fReaderThread = std::make_unique<TSimpleThread>(true, [this] { ReceiveThreadProc(); }, "DHD Reader",
                                                    "TBaseRM4200DRemote");
    // Started only when both thread objects exist, since each thread wakes the other: the
    // connection thread after attaching a link, the reader through ClientStatus after losing one.
    fConnectionThread->Start();
    fReaderThread->Start();
}

void TBaseRM4200DRemote::BeforeDestruction() {
    TBaseRemote::BeforeDestruction();
    // The reader goes first, while the connection thread it may wake still exists. The pointer
    // tests cover an object destroyed before its threads were made.
    if (fReaderThread) fReaderThread->TerminateAndWait();
    if (fConnectionThread) {
        // The flag is set before the cancel, so the loop ends after the interrupted attempt.
        // Without Cancel the wait could last up to the connection time-out.
        fConnectionThread->Terminate();
        fClient->Cancel();
        fConnectionThread->TerminateAndWait();
    }
    std::lock_guard lock(fClientLock);
    fClient->Close();
}

std::string& TBaseRM4200DRemote::LogicCommand(bool iOn, int iIndex) {
    // Both ends are valid, so each table has kRM4200DMaxAddress + 1 entries. The result refers to
    // the entry itself and serves for reading and writing; the callers hold the object's lock
    // while they use it.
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

bool TBaseRM4200DRemote::GetTCPConnected() {
    std::lock_guard lock(fClientLock);
    return fClient->Connected();
}

void TBaseRM4200DRemote::SendPacket(uint32_t iID, const std::string& iData) {
    TUpdateBracket bracket(*this);
    // Notified before the attempt, so a packet that then cannot be sent is announced too.
    NotifyWithData(kMsgRM4200DSend, {TVariant(iID), TVariant(iData)});
    try {
        SendPacketNow(iID, iData);
    } catch (const std::exception& e) {
        // Whatever the cause, the caller gets one kind of message with the reason inside.
        throw Exception(fmt::sprintf(_(kRM4200DCannotSend), e.what()));
    }
}

void TBaseRM4200DRemote::SendPacketNow(uint32_t iID, const std::string& iData) {
    if (iData.size() > kRM4200DMaxData) throw Exception(_(kRM4200DDataTooLong));
    if (!GetEnabled() || !GetActive()) throw Exception(_(kRM4200DNotActive));
    if (fMode == cmTCP) {
        // Held for the whole frame, so frames of two senders do not mix and neither thread closes
        // the socket during a write.
        std::lock_guard lock(fClientLock);
        if (!fClient->Connected()) throw Exception(_(kRM4200DNoConnection));
        fClient->Write(RM4200DTCPFrame(iID, iData));
        return;
    }
    // The port is missing when activation could not open it; the remote is active even so.
    if (!fPort) throw Exception(_(kRM4200DNoPort));
    fPort->SendStr(RM4200DSerialFrame(iID, iData));
}

void TBaseRM4200DRemote::SetMonitorChannel(uint8_t iNumber, uint16_t iLeft, uint16_t iRight) {
    // 16-bit numbers go high byte first. Left 300, number 2 and right 5 give the bytes 01 2C 02 00
    // 00 05.
    SendPacket(kRM4200DMonitorChannelID,
               {static_cast<char>(iLeft >> 8), static_cast<char>(iLeft), static_cast<char>(iNumber), '\0',
                static_cast<char>(iRight >> 8), static_cast<char>(iRight)});
}

void TBaseRM4200DRemote::SetPFL(uint16_t iChannel, bool iValue, bool iAutoMute) {
    // Channel 300 switched on without auto mute gives 01 2C 01 00.
    SendPacket(kRM4200DPFLID, {static_cast<char>(iChannel >> 8), static_cast<char>(iChannel),
                               static_cast<char>(iValue), static_cast<char>(iAutoMute)});
}

void TBaseRM4200DRemote::SetAllPFLOff() {
    // Uses the ID of SetPFL, but without data; the missing channel tells the two apart.
    SendPacket(kRM4200DPFLID, {});
}

void TBaseRM4200DRemote::SetFaderOn(uint16_t iChannel, bool iValue) {
    SendPacket(kRM4200DFaderOnID,
               {static_cast<char>(iChannel >> 8), static_cast<char>(iChannel), static_cast<char>(iValue)});
}

void TBaseRM4200DRemote::SetLogic(uint16_t iAddress, bool iValue) {
    // The same three bytes that PacketReceived takes apart: address 513 switched on goes out as 02
    // 01 01.
    SendPacket(kRM4200DLogicID,
               {static_cast<char>(iAddress >> 8), static_cast<char>(iAddress), static_cast<char>(iValue)});
}

void TBaseRM4200DRemote::PacketReceived(uint32_t iID, const std::string& iData) {
    // Comes before the checks, so oversized packets and those with other IDs are announced as
    // well.
    NotifyWithData(kMsgRM4200DReceive, {TVariant(iID), TVariant(iData)});
    if (iData.size() > kRM4200DMaxData)
        throw Exception(fmt::sprintf(kRM4200DPacketTooLong, iID, static_cast<int>(iData.size())));
    // Only a logic packet of exactly three bytes can lead to a command; the rest end with the
    // notification.
    if (iID != kRM4200DLogicID || iData.size() != 3) return;
    // The casts to uint8_t keep bytes above 127 positive where char is signed: 01 C8 gives 256 +
    // 200 = 456, not 256 - 56 = 200.
    const int address = static_cast<uint8_t>(iData[0]) * 256 + static_cast<uint8_t>(iData[1]);
    // Address 0 has a table entry but is not accepted from the console. Addresses beyond the table
    // are ignored here instead of raising in LogicCommand.
    if (address < 1 || address > kRM4200DMaxAddress) return;
    std::string command;
    {
        TReadBracket lock(*this);
        // Byte 01 chooses the on command, any other value the off command. The text is copied so
        // that the lock can be released before it is executed.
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
    // An own reference keeps the port alive for the answers, even if a command executed during Add
    // deactivates the remote.
    const TRef<IComPort> port = fPort;
    try {
        // The framer is a member because a frame may be spread over several messages. Its
        // callbacks send a one-byte answer, hand on a complete packet and report dropped bytes.
        fSerialFramer.Add(
            received, [&](char iAnswer) { port->SendStr(std::string(1, iAnswer)); },
            [this](uint32_t iID, const std::string& iData) { PacketReceived(iID, iData); },
            [this](size_t iDropped) {
                SystemLog(lcWarning, fmt::sprintf(kRM4200DSerialOverflow, GetCaption(), static_cast<int>(iDropped)));
            });
    } catch (const std::exception& e) {
        // Errors end here, in the log with the received bytes in hex, and do not reach the message
        // handling.
        SystemLog(lcError, fmt::sprintf(kRM4200DReceiveError, e.what(), RM4200DHexText(received)));
    }
}

void TBaseRM4200DRemote::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    // A text that is neither of the two known modes leaves fMode as it was.
    const std::string mode = config.ReadString(iCategory, iSection, kRM4200DModeKey, "");
    if (mode == kRM4200DModeSerial)
        fMode = cmSerial;
    else if (mode == kRM4200DModeTCP)
        fMode = cmTCP;
    fSerialPort = config.ReadString(iCategory, iSection, kRM4200DSerialPortKey, fSerialPort);
    fHostname = config.ReadString(iCategory, iSection, kRM4200DHostnameKey, fHostname);
    // Read as 32 bits and tested before narrowing: 70000 raises an error, where a plain cast would
    // turn it into port 4464.
    const int32_t port = config.ReadInteger(iCategory, iSection, kRM4200DTCPPortKey, fTCPPort);
    if (port < 0 || port > 65535) throw ERangeError(fmt::sprintf(kRM4200DBadTCPPort, port));
    fTCPPort = static_cast<uint16_t>(port);
    for (int i = 0; i <= kRM4200DMaxAddress; ++i) {
        std::string& on = fLogicOn[static_cast<size_t>(i)];
        std::string& off = fLogicOff[static_cast<size_t>(i)];
        // The present command is the default, so an entry without a key keeps what it has.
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
    for (int i = 0; i <= kRM4200DMaxAddress; ++i) {
        // Only entries with a command get a key.
        if (!fLogicOn[static_cast<size_t>(i)].empty())
            config.WriteString(iCategory, iSection, fmt::sprintf(kRM4200DLogicOnKey, i), fLogicOn[static_cast<size_t>(i)]);
        if (!fLogicOff[static_cast<size_t>(i)].empty())
            config.WriteString(iCategory, iSection, fmt::sprintf(kRM4200DLogicOffKey, i),
                               fLogicOff[static_cast<size_t>(i)]);
    }
}

void TBaseRM4200DRemote::DoActivate() {
    // For TCP the link is made by the connection thread, so activation neither waits for the
    // console nor fails when it is out of reach. The thread is woken in serial mode too, where it
    // closes a TCP link still open.
    if (fMode == cmTCP) {
        fConnectionThread->WakeUp();
        return;
    }
    // A serial link that stays closed leaves the remote active; sends then fail.
    fConnectionThread->WakeUp();
    // Part of a frame from an earlier session must not be joined to the first bytes of this one.
    fSerialFramer.Clear();
    try {
        const TRef<ISerialPortManager> manager = GetInstance()->GetSerialPortManager();
        if (!manager) throw Exception("No serial port manager");
        TRef<IComPort> port = manager->GetPort(fSerialPort);
        port->Open();
        port->AddObserver(GetMessageHandle());
        // Set only after opening and observing have both succeeded, so a port that failed on the
        // way is never used for sending.
        fPort = std::move(port);
    } catch (const std::exception& e) {
        SystemLog(lcError, fmt::sprintf(_(kRM4200DPortError), DoGetCaption(), e.what()));
    }
}

void TBaseRM4200DRemote::DoDeactivate() {
    fConnectionThread->WakeUp();
    const TRef<IComPort> port = std::move(fPort);
    // Nothing more to do in TCP mode or when the port could not be opened; closing the TCP link is
    // left to the connection thread woken above.
    if (!port) return;
    port->RemoveObserver(GetMessageHandle());
    port->Close();
}

void TBaseRM4200DRemote::ClientStatus(const std::string& iText) {
    SystemLog(lcInfo, fmt::sprintf(kRM4200DTCPLog, iText));
    // After a loss this makes the connection thread try again without waiting out its pause.
    fConnectionThread->WakeUp();
}

void TBaseRM4200DRemote::ConnectionThreadProc() {
    // Each pass compares the wanted state with the actual one and corrects the difference, so
    // activation and deactivation need only wake the thread.
    while (!fConnectionThread->Terminated()) {
        bool wanted = false;
        std::string host;
        uint16_t port = 0;
        {
            // The settings are copied so that the object's lock is not held during a connection
            // attempt that may take seconds.
            TReadBracket lock(*this);
            wanted = GetEnabled() && GetActive() && fMode == cmTCP;
            host = fHostname;
            port = fTCPPort;
        }
        bool connected = false;
        {
            std::lock_guard lock(fClientLock);
            connected = fClient->Connected();
            // The cutter is emptied together with the close, so half a packet of this link is not
            // completed by bytes of the next.
            if (!wanted && connected) {
                fClient->Close();
                std::lock_guard buffer(fBufferLock);
                fTCPCutter.Clear();
            }
        }
        if (!wanted && connected) ClientStatus(_(kRM4200DDisconnected));
        if (wanted && !connected) {
            {
                std::lock_guard lock(fClientLock);
                std::lock_guard buffer(fBufferLock);
                fTCPCutter.Clear();
            }
            try {
                // Connected outside the client lock, so a send meanwhile fails at once instead of waiting.
                const int socket = fClient->Connect(host, port, kRM4200DConnectTimeout);
                {
                    // If the remote was deactivated during the attempt, the link is attached all
                    // the same and the next pass closes it.
                    std::lock_guard lock(fClientLock);
                    fClient->Attach(socket);
                }
                // Without this the first data would wait until the reader's longer pause is over.
                fReaderThread->WakeUp();
                SystemLog(lcInfo, fmt::sprintf(kRM4200DTCPLog, fmt::sprintf(_(kRM4200DConnected), host, port)));
            } catch (const std::exception& e) {
                // A failure is only logged; as long as the link is wanted, the next pass tries
                // again.
                SystemLog(lcError, fmt::sprintf(kRM4200DTCPLog, e.what()));
            }
        }
        fConnectionThread->Sleep(kRM4200DConnectionPass);
    }
}

void TBaseRM4200DRemote::ReceiveThreadProc() {
    while (!fReaderThread->Terminated()) {
        struct TPacket {
            uint32_t ID;
            std::string Data;
        };
        // Packets are collected under the locks and handled after their release, because a command
        // they trigger may itself send and so need the client lock.
        std::vector<TPacket> packets;
        bool connected = false;
        bool lost = false;
        {
            std::lock_guard lock(fClientLock);
            connected = fClient->Connected();
            if (connected) {
                std::string received;
                // Bytes read before a loss are still cut, so complete packets that came just ahead
                // of it are handled.
                lost = !fClient->ReadAvailable(received, kRM4200DMaxReadPerPass);
                // Cut under the client lock, so bytes of a link that is being
                // replaced never reach the buffer of the next one.
                std::lock_guard buffer(fBufferLock);
                fTCPCutter.Add(received, [&](uint32_t iID, const std::string& iData) {
                    packets.push_back({iID, iData});
                });
                if (lost) {
                    fClient->Close();
                    fTCPCutter.Clear();
                }
            }
        }
        for (const TPacket& packet : packets) {
            // Caught for each packet, so one that fails does not keep the following ones from
            // being handled.
            try {
                PacketReceived(packet.ID, packet.Data);
            } catch (const std::exception& e) {
                SystemLog(lcError, fmt::sprintf(kRM4200DReceiveError, e.what(), RM4200DHexText(packet.Data)));
            }
        }
        if (lost) ClientStatus(_(kRM4200DConnectionLost));
        // While connected the console is looked at every 10 ms; otherwise the
        // connection thread wakes the reader once it has a link.
        fReaderThread->Sleep(connected && !lost ? kRM4200DReaderPass : kRM4200DConnectionPass);
    }
}

// --- TDHDModule -----------------------------------------------------------------------------

std::string TDHDModule::GetDescription() {
    return _(kDHDModuleDescription);
}

void TDHDModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    factory.RegisterClass(IRemote::IID, TRM4200DRemote::ClassInfo.GetFactoryClass(), 0);
    // The actions come from a list, so one added there is registered without a change here.
    for (const TClassInfo* action : RM4200DActionClasses())
        factory.RegisterClass(IAction::IID, action->GetFactoryClass(), 0);
}

} // namespace korvandi
