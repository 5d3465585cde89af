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
#include <atomic>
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
#include "remote/consoles/console_frames.h"

namespace korvandi {

inline constexpr const char* kRM4200DClassID = "RM4200D";
inline constexpr const char* kRM4200DDescription = "DHD RM4200D/Series 52";
inline constexpr const char* kDHDModuleDescription = "Remote interface for DHD mixing consoles";

inline constexpr const char* kMsgRM4200DReceive = "RM4200D_RECEIVE";
inline constexpr const char* kMsgRM4200DSend = "RM4200D_SEND";

// What the TCP reader takes from the link in one pass at most: 4096 frames.
inline constexpr size_t kRM4200DMaxReadPerPass = 4096 * 16;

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

class TTcpLink;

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
    // How many bytes of the console the TCP reader has taken and handled so far.
    uint64_t GetBytesTaken() const { return fBytesTaken.load(std::memory_order_acquire); }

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
    std::unique_ptr<TTcpLink> fClient;
    // Guards the TCP receive buffer; taken under the client lock.
    std::mutex fBufferLock;
    TRM4200DTCPCutter fTCPCutter;
    std::atomic<uint64_t> fBytesTaken{0};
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
