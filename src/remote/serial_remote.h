#pragma once

// Remotes on a serial port. TBaseComPortRemote holds the port's name, takes
// the shared port object from the instance's serial port manager when it is
// activated and hands every chunk the port receives ("COMPORT_DATA", on the
// DispatchThread, one chunk after the other) to DataReceived. TSerialRemote
// ("Serial") makes each line a device sends, ended by a carriage return, one
// command of the command language.
//
// The core remote module ("Core Remote Mechanisms") registers the remotes
// that need no special hardware.

#include <functional>
#include <string>
#include <string_view>

#include "core/instance/serial_port_manager.h"
#include "core/object/module.h"
#include "remote/base_remote.h"

namespace korvandi {

inline constexpr const char* kComPortKey = "Port";
inline constexpr const char* kSerialRemoteDescription = "Serial port";
inline constexpr const char* kCoreRemoteModuleDescription = "Core Remote Mechanisms";
inline constexpr const char* kRemoteCaptionFormat = "%s (%s)";
// A line longer than this without a carriage return is dropped whole.
inline constexpr size_t kMaxSerialLineLength = 4096;
inline constexpr const char* kSerialLineDropped = "%s: a line longer than %d characters was dropped";

// Cuts what a serial device sends into lines, each ended by a carriage
// return, whatever chunks it arrives in. A line longer than
// kMaxSerialLineLength is dropped whole, up to its carriage return.
class TSerialLineFramer {
public:
    // Hands each line iChunk completes to iLine, in order; iDropped is called
    // once for each line that begins to be dropped, when it does.
    void Add(std::string_view iChunk, const std::function<void(const std::string&)>& iLine,
             const std::function<void()>& iDropped);
    // The characters after the last carriage return (none of a line being dropped).
    const std::string& Pending() const { return fLine; }

private:
    std::string fLine;
    // The rest of an over-long line is being dropped up to its carriage return.
    bool fDropping = false;
};

class IBaseComPortRemote : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{FF9C4732-55DE-418E-82FD-A7F02AA21A75}");
    virtual std::string GetPort() = 0;
    virtual void SetPort(const std::string& iValue) = 0;
};

class TBaseComPortRemote : public TBaseRemote, public virtual IBaseComPortRemote {
public:
    std::string GetPort() override { return GetStringLocked(fPort); }
    void SetPort(const std::string& iValue) override { SetStringChanged(fPort, iValue, cdRemoteSetting); }

protected:
    explicit TBaseComPortRemote(const TCreateArgs& iArgs) : TBaseRemote(iArgs) {}

    // One chunk of received characters, as the port delivered it.
    virtual void DataReceived(const std::string& iData) {}
    // The held port (while active), to send through.
    TRef<IComPort> HeldPort() { return GetLocked(fHeldPort); }

    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    // Takes the port from the serial port manager, opens it and observes it.
    void DoActivate() override;
    // Stops observing and lets go of the port, closing this user's opening.
    void DoDeactivate() override;
    std::string DoGetCaption() override;

private:
    std::string fPort;
    TRef<IComPort> fHeldPort;
};

class TSerialRemote final : public TBaseComPortRemote {
public:
    static const TClassInfo ClassInfo;
    explicit TSerialRemote(const TCreateArgs& iArgs) : TBaseComPortRemote(iArgs) {}
    // The characters after the last carriage return.
    std::string GetLineBuffer() { return GetLocked(fFramer.Pending()); }

protected:
    void DataReceived(const std::string& iData) override;

private:
    // Touched on the DispatchThread only, inside the remote's bracket.
    TSerialLineFramer fFramer;
};

class TCoreRemoteModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TCoreRemoteModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
