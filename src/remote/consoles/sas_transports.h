#pragma once

// The links of the SAS remote: TSerialSASRemote ("SerialSAS") on a port of
// the serial port manager, TIPSASRemote ("IPSAS") over a TCP connection it
// keeps up by itself. Both reset the console when the link comes up and empty
// the fader table when it goes.
//
// TIPSASRemote runs two threads for as long as it exists: the connection
// thread ("SAS connection") connects, disconnects and sends the keep-alive,
// one pass every 10 s or when woken (activation, deactivation, a change of
// the link); the reader thread ("SAS reader") waits on the socket while
// connected and hands what arrived to ReceiveData outside every lock, the
// bytes that came with the console's hang-up before the link counts as gone
// (the next link is made after that). The
// socket lock (re-entrant) guards the connection; it is taken before the
// remote's lock, never after it.

#include <atomic>
#include <memory>
#include <mutex>

#include "core/base/simple_thread.h"
#include "core/instance/serial_port_manager.h"
#include "core/object/module.h"
#include "remote/consoles/sas_remote.h"
#include "remote/consoles/tcp_link.h"

namespace korvandi {

inline constexpr const char* kSerialSASDescription = "SAS";
inline constexpr const char* kIPSASDescription = "SAS over IP";
inline constexpr const char* kSASNotConnected = "SAS: Not connected";
inline constexpr const char* kSASPortNotOpen = "SAS: The serial port is not open";
inline constexpr const char* kSASLogFormat = "SAS: %s";
inline constexpr const char* kSASReceiveError = "SAS Receive: %s";
inline constexpr const char* kSASHostKey = "Host";
inline constexpr uint64_t kSASConnectionPassMs = 10000;
inline constexpr int kSASConnectTimeoutMs = 10000;

class ISerialSASRemote : public virtual ISASRemote {
public:
    static constexpr TGUID IID = GUID("{5AFDB5EA-3A10-44D3-BD85-CF196BE14FF0}");
    virtual std::string GetPort() = 0;
    virtual void SetPort(const std::string& iValue) = 0;
};

class IIPSASRemote : public virtual ISASRemote {
public:
    static constexpr TGUID IID = GUID("{9ED31702-B9B4-4EFE-A4D9-A64189F703C4}");
    virtual std::string GetHost() = 0;
    virtual void SetHost(const std::string& iValue) = 0;
    virtual int32_t GetPort() = 0;
    virtual void SetPort(int32_t iValue) = 0;
};

class TSerialSASRemote final : public TBaseSASRemote, public virtual ISerialSASRemote {
public:
    static const TClassInfo ClassInfo;
    explicit TSerialSASRemote(const TCreateArgs& iArgs) : TBaseSASRemote(iArgs) {}
    std::string GetPort() override { return GetStringLocked(fPortName); }
    void SetPort(const std::string& iValue) override { SetStringChanged(fPortName, iValue, cdRemoteSetting); }

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoActivate() override;
    void DoDeactivate() override;
    void SendData(const std::string& iBytes) override;

private:
    // The direct receiver of the port's data, on the port's reading thread:
    // answers every frame at once and hands the good ones to the remote's
    // queue. Neither the dispatch thread nor the GUI thread stands between a
    // console's frame and its answer.
    void Received(IComPort& iPort, int64_t iOpening, const std::string& iBytes);

    std::string fPortName;
    TRef<IComPort> fPort;
    TMessageHandle fReceiver = 0;
    // Counts the openings, so frames of an earlier one are not handled.
    std::atomic<int64_t> fOpening{0};
};

class TIPSASRemote final : public TBaseSASRemote, public virtual IIPSASRemote {
public:
    static const TClassInfo ClassInfo;
    explicit TIPSASRemote(const TCreateArgs& iArgs);
    ~TIPSASRemote() override;
    std::string GetHost() override { return GetStringLocked(fHost); }
    void SetHost(const std::string& iValue) override { SetStringChanged(fHost, iValue, cdRemoteSetting); }
    int32_t GetPort() override { return GetIntegerLocked(fPort); }
    void SetPort(int32_t iValue) override { SetIntegerChanged(fPort, iValue, cdRemoteSetting); }
    bool GetConnected() const { return fConnected.load(std::memory_order_acquire); }
    // How many bytes of the console the reader has taken and handled so far.
    uint64_t GetBytesTaken() const { return fBytesTaken.load(std::memory_order_acquire); }

protected:
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoActivate() override;
    void DoDeactivate() override;
    void SendData(const std::string& iBytes) override;

private:
    void ConnectionPass();
    void ReaderPass();
    // The link came up or went; under the socket lock.
    // A link that came up resets the console with iShape, the engine's
    // player counts read before the socket lock was taken.
    void StatusChanged(bool iConnected, const std::string& iText, const TPlayerShape& iShape = {});
    void StopThreads();

    std::string fHost;
    int32_t fPort = sas::kDefaultTCPPort;
    // Whether the link is up, for senders that do not take the socket lock
    // to learn it (acquire/release: the status handler's reset follows it).
    std::atomic<bool> fConnected{false};
    std::atomic<uint64_t> fBytesTaken{0};
    std::recursive_mutex fSocketLock;
    TTcpLink fLink;
    std::unique_ptr<TSimpleThread> fConnectionThread;
    std::unique_ptr<TSimpleThread> fReaderThread;
};

class TSASModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TSASModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
