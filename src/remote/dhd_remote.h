#pragma once

// The remote of a DHD RM4200D or Series 52 mixing console ("RM4200D"), over a
// serial line or over TCP. Console and system exchange packets of a 29-bit ID
// and 0 to 8 data bytes. Logic-state packets the console sends run the
// command configured for the logic address going on or off; the console
// actions and scripts send packets (monitor channel, PFL, fader on/off, logic
// outputs, raw packets). Every packet received or sent is announced to the
// remote's observers ("RM4200D_RECEIVE", "RM4200D_SEND").
//
// The frame codecs are plain functions and framers, apart from the links:
// the serial link goes through the instance's serial port manager, the TCP
// link through a socket of its own served by two threads ("DHD Connect",
// which connects and disconnects, and "DHD Reader", which cuts the byte
// stream into 16-byte frames).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/base/simple_thread.h"
#include "core/instance/serial_port_manager.h"
#include "core/object/module.h"
#include "remote/base_remote.h"

namespace korvandi {

inline constexpr const char* kRM4200DClassID = "RM4200D";
inline constexpr const char* kRM4200DDescription = "DHD RM4200D/Series 52";
inline constexpr const char* kDHDModuleDescription = "Remote interface for DHD mixing consoles";

inline constexpr const char* kMsgRM4200DReceive = "RM4200D_RECEIVE";
inline constexpr const char* kMsgRM4200DSend = "RM4200D_SEND";

// Packet IDs.
inline constexpr uint32_t kRM4200DMonitorChannelID = 0x11000000;
inline constexpr uint32_t kRM4200DPFLID = 0x11160000;
inline constexpr uint32_t kRM4200DFaderOnID = 0x11020000;
inline constexpr uint32_t kRM4200DLogicID = 0x110E0000;
inline constexpr uint32_t kRM4200DIDMask = 0x1FFFFFFF;

inline constexpr int kRM4200DMaxAddress = 4095;
inline constexpr size_t kRM4200DMaxData = 8;
inline constexpr uint16_t kRM4200DDefaultTCPPort = 2008;
inline constexpr const char* kRM4200DDefaultSerialPort = "COM1";
inline constexpr uint64_t kRM4200DConnectTimeout = 10000;
inline constexpr uint64_t kRM4200DConnectionPass = 10000;
inline constexpr uint64_t kRM4200DReaderPass = 10;

// Serial framing bytes and answers.
inline constexpr char kRM4200DStart = 0x02;
inline constexpr char kRM4200DEnd = 0x08;
inline constexpr char kRM4200DEscape = 0x0A;
inline constexpr char kRM4200DAck = 0x06;
inline constexpr char kRM4200DNak = 0x05;
// The longest serial frame: start, a body of 5 + 8 bytes all escaped, checksum, end.
inline constexpr size_t kRM4200DMaxSerialFrame = 29;
inline constexpr size_t kRM4200DTCPFrameSize = 16;

// Configuration keys.
inline constexpr const char* kRM4200DModeKey = "CommunicationMode";
inline constexpr const char* kRM4200DSerialPortKey = "SerialPort";
inline constexpr const char* kRM4200DHostnameKey = "Hostname";
inline constexpr const char* kRM4200DTCPPortKey = "TCPPort";
inline constexpr const char* kRM4200DLogicOnKey = "LogicOn%d";
inline constexpr const char* kRM4200DLogicOffKey = "LogicOff%d";
inline constexpr const char* kRM4200DModeSerial = "Serial";
inline constexpr const char* kRM4200DModeTCP = "TCP";

// Texts.
inline constexpr const char* kRM4200DCannotSend = "RM4200D: Cannot send packet: %s";
inline constexpr const char* kRM4200DDataTooLong = "Data is too long.";
inline constexpr const char* kRM4200DNotActive = "Remote is not active.";
inline constexpr const char* kRM4200DNoConnection = "TCP connection is not open.";
inline constexpr const char* kRM4200DNoPort = "Serial port is not open.";
inline constexpr const char* kRM4200DReceiveError = "RM4200D Error: %s, Data: %s";
inline constexpr const char* kRM4200DTCPLog = "DHD: %s";
inline constexpr const char* kRM4200DPortError = "Error opening serial port for %s: %s";
inline constexpr const char* kRM4200DBadAddress = "Logic address %d is out of range (0..4095)";
inline constexpr const char* kRM4200DBadTCPPort = "TCP port %d is out of range (0..65535)";
inline constexpr const char* kRM4200DPacketTooLong = "Packet %08X has %d data bytes, more than 8";
inline constexpr const char* kRM4200DSerialOverflow = "%s: %d bytes without a frame end were dropped";
inline constexpr const char* kRM4200DConnected = "Connected to %s:%d.";
inline constexpr const char* kRM4200DDisconnected = "Disconnected.";
inline constexpr const char* kRM4200DConnectionLost = "Connection lost.";

enum TCommunicationMode : uint8_t { cmSerial, cmTCP };

// --- frame codecs --------------------------------------------------------------------

// The checksum of an unescaped serial body.
uint8_t RM4200DChecksum(std::string_view iBody);
// LEN, the four ID bytes (ID masked to 29 bits) and the data, unescaped.
std::string RM4200DBody(uint32_t iID, std::string_view iData);
// 02h, the escaped body, the checksum unescaped, 08h.
std::string RM4200DSerialFrame(uint32_t iID, std::string_view iData);
// The 16-byte frame of the TCP link.
std::string RM4200DTCPFrame(uint32_t iID, std::string_view iData);
// The bytes as space-separated upper-case hex pairs ("02 0A 23").
std::string RM4200DHexText(std::string_view iData);

using TRM4200DPacketProc = std::function<void(uint32_t iID, const std::string& iData)>;

// Cuts the serial byte stream into frames. Each frame that passes the tests is
// answered 06h and handed on; one that fails the length or checksum test is
// answered 05h; a frame too short or ending in 0Ah is dropped without an
// answer; bytes outside a frame are dropped. A checksum that happens to be 08h
// is told from the end byte by the frame's length. The buffer holds at most
// one frame's worth: beyond that the oldest bytes go (iOverflow is told how
// many).
class TRM4200DSerialFramer {
public:
    // Consumes iChunk. A packet handler that raises ends the call; the bytes
    // after that frame stay for the next call.
    void Add(std::string_view iChunk, const std::function<void(char)>& iAnswer, const TRM4200DPacketProc& iPacket,
             const std::function<void(size_t)>& iOverflow);
    const std::string& Pending() const { return fBuffer; }
    void Clear() { fBuffer.clear(); }

private:
    std::string fBuffer;
};

// Cuts the TCP byte stream into consecutive 16-byte frames; a frame whose LEN
// exceeds 8 is dropped. At most 15 bytes wait between calls.
class TRM4200DTCPCutter {
public:
    void Add(std::string_view iChunk, const TRM4200DPacketProc& iPacket);
    const std::string& Pending() const { return fBuffer; }
    void Clear() { fBuffer.clear(); }

private:
    std::string fBuffer;
};

// --- the remote -----------------------------------------------------------------------

class IRM4200DRemote : public virtual IRemote {
public:
    static constexpr TGUID IID = GUID("{01AF8DBD-F2CA-4C14-B82C-E86D473FDDA5}");
    virtual TCommunicationMode GetCommunicationMode() = 0;
    virtual void SetCommunicationMode(TCommunicationMode iValue) = 0;
    virtual std::string GetSerialPort() = 0;
    virtual void SetSerialPort(const std::string& iValue) = 0;
    virtual std::string GetHostname() = 0;
    virtual void SetHostname(const std::string& iValue) = 0;
    virtual uint16_t GetTCPPort() = 0;
    virtual void SetTCPPort(uint16_t iValue) = 0;
    virtual std::string GetLogicOnCommand(int iIndex) = 0;
    virtual void SetLogicOnCommand(int iIndex, const std::string& iValue) = 0;
    virtual std::string GetLogicOffCommand(int iIndex) = 0;
    virtual void SetLogicOffCommand(int iIndex, const std::string& iValue) = 0;
    // Raises "RM4200D: Cannot send packet: %s" on failure.
    virtual void SendPacket(uint32_t iID, const std::string& iData) = 0;
    virtual void SetMonitorChannel(uint8_t iNumber, uint16_t iLeft, uint16_t iRight) = 0;
    virtual void SetPFL(uint16_t iChannel, bool iValue, bool iAutoMute) = 0;
    virtual void SetAllPFLOff() = 0;
    virtual void SetFaderOn(uint16_t iChannel, bool iValue) = 0;
    virtual void SetLogic(uint16_t iAddress, bool iValue) = 0;
};

class TRM4200DSocket;

class TBaseRM4200DRemote : public TBaseRemote, public virtual IRM4200DRemote {
public:
    TCommunicationMode GetCommunicationMode() override { return GetLocked(fMode); }
    void SetCommunicationMode(TCommunicationMode iValue) override { SetChanged(fMode, iValue, cdRemoteSetting); }
    std::string GetSerialPort() override { return GetStringLocked(fSerialPort); }
    void SetSerialPort(const std::string& iValue) override { SetStringChanged(fSerialPort, iValue, cdRemoteSetting); }
    std::string GetHostname() override { return GetStringLocked(fHostname); }
    void SetHostname(const std::string& iValue) override { SetStringChanged(fHostname, iValue, cdRemoteSetting); }
    uint16_t GetTCPPort() override { return GetLocked(fTCPPort); }
    void SetTCPPort(uint16_t iValue) override { SetChanged(fTCPPort, iValue, cdRemoteSetting); }
    std::string GetLogicOnCommand(int iIndex) override;
    void SetLogicOnCommand(int iIndex, const std::string& iValue) override;
    std::string GetLogicOffCommand(int iIndex) override;
    void SetLogicOffCommand(int iIndex, const std::string& iValue) override;
    void SendPacket(uint32_t iID, const std::string& iData) override;
    void SetMonitorChannel(uint8_t iNumber, uint16_t iLeft, uint16_t iRight) override;
    void SetPFL(uint16_t iChannel, bool iValue, bool iAutoMute) override;
    void SetAllPFLOff() override;
    void SetFaderOn(uint16_t iChannel, bool iValue) override;
    void SetLogic(uint16_t iAddress, bool iValue) override;

    // Whether the TCP link is up.
    bool GetTCPConnected();

protected:
    explicit TBaseRM4200DRemote(const TCreateArgs& iArgs);
    ~TBaseRM4200DRemote() override;

    void AfterConstruction() override;
    void BeforeDestruction() override;
    // Serial data of the open port ("COMPORT_DATA"), on the DispatchThread.
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoActivate() override;
    void DoDeactivate() override;

private:
    // Announces a received packet and runs the logic command it asks for.
    void PacketReceived(uint32_t iID, const std::string& iData);
    void SendPacketNow(uint32_t iID, const std::string& iData);
    void ConnectionThreadProc();
    void ReceiveThreadProc();
    // The TCP client's status, to the system log.
    void ClientStatus(const std::string& iText);
    std::string& LogicCommand(bool iOn, int iIndex);

    TCommunicationMode fMode = cmSerial;
    std::string fSerialPort = kRM4200DDefaultSerialPort;
    std::string fHostname;
    uint16_t fTCPPort = kRM4200DDefaultTCPPort;
    std::array<std::string, kRM4200DMaxAddress + 1> fLogicOn;
    std::array<std::string, kRM4200DMaxAddress + 1> fLogicOff;
    // Under the object's lock.
    TRef<IComPort> fPort;
    // Touched on the DispatchThread only, inside the object's bracket.
    TRM4200DSerialFramer fSerialFramer;

    // Guards every use of the socket. Taken holding no object lock or under
    // the object's bracket (a send), never the other way round.
    std::mutex fClientLock;
    std::unique_ptr<TRM4200DSocket> fClient;
    // Guards the TCP receive buffer; taken under the client lock.
    std::mutex fBufferLock;
    TRM4200DTCPCutter fTCPCutter;
    std::unique_ptr<TSimpleThread> fConnectionThread;
    std::unique_ptr<TSimpleThread> fReaderThread;
};

class TRM4200DRemote final : public TBaseRM4200DRemote {
public:
    static const TClassInfo ClassInfo;
    explicit TRM4200DRemote(const TCreateArgs& iArgs) : TBaseRM4200DRemote(iArgs) {}
};

// Registers the RM4200D remote and its actions.
class TDHDModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TDHDModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
