#pragma once

// TWMClientRemote ("WMClient") couples the program to a partner program on
// the same desktop, the server, through client messages of the window
// system. The remote registers with the server's window (found by its title),
// the server sends numbered inputs with a value, and each input and value
// ("%d_%d") is looked up in the remote's table of commands; scripts set the
// server's numbered outputs through SetOutput. The three message names are
// settings: each becomes an atom of the window system. docs/desktop-remotes.md
// gives the events' layout that partner programs follow.
//
// The windows' side installs the platform (IWindowMessagePlatform) on the
// GUI thread's X connection; without it activation fails with a message.

#include <cstdint>
#include <functional>
#include <string>

#include "core/base/strings_adapter.h"
#include "core/object/module.h"
#include "remote/base_remote.h"
#include <atomic>

namespace korvandi {

inline constexpr const char* kWMClientRemoteDescription = "Window Message Client";
inline constexpr const char* kWMClientModuleDescription = "Windows Message Client Remote";
inline constexpr const char* kWMWindowNameKey = "WindowName";
inline constexpr const char* kWMRegisterMessageKey = "RegisterMessage";
inline constexpr const char* kWMUnregisterMessageKey = "UnregisterMessage";
inline constexpr const char* kWMSetOutputMessageKey = "SetOutputMessage";
inline constexpr const char* kWMInputKeyPrefix = "Input";
// The message number at which the client takes inputs; on X11 it is the
// third number of an input event, whose type is the Register message.
inline constexpr int32_t kWMClientInputMessage = 1024;
inline constexpr const char* kWMRegisterError = "Error determining Register message: %d";
inline constexpr const char* kWMSetOutputError = "Error determining SetOutput message: %d";
inline constexpr const char* kWMUnregisterError = "Error determining Unregister message: %d";
inline constexpr const char* kWMWindowError = "Error determining window handle: %d";
inline constexpr const char* kWMNotEnabled = "WMClient interface not enabled.";
inline constexpr const char* kWMNoPlatform = "Window messages are not available: %s";
inline constexpr const char* kNoSuchWMRemote = "No such remote (%d).";
// Posted by the client window to its remote: the window, the input and the value.
inline constexpr const char* kMsgWMClientInput = "WMCLIENT_INPUT";

// Client messages on the window system.
class IWindowMessagePlatform {
public:
    virtual ~IWindowMessagePlatform() = default;
    // Empty when client messages can be exchanged, else why not.
    virtual std::string Unavailable() = 0;
    // The message number (atom) of a name; 0 on failure, with oError the
    // window system's error code.
    virtual uint32_t RegisterMessage(const std::string& iName, int& oError) = 0;
    // The top-level window with this title; 0 when there is none.
    virtual uint64_t FindWindow(const std::string& iTitle, int& oError) = 0;
    // A hidden window of the program; iInput runs on the GUI thread for every
    // input message (iInputMessage, kWMClientInput) the window receives, with
    // the window, the input and its value.
    virtual uint64_t
    CreateClientWindow(uint32_t iInputMessage,
                       std::function<void(uint64_t iWindow, int32_t iInput, int32_t iValue)> iInput) = 0;
    virtual void DestroyClientWindow(uint64_t iWindow) = 0;
    // Posts the message with its two parameters to the window; any thread.
    virtual void PostMessage(uint64_t iWindow, uint32_t iMessage, int64_t iFirst, int64_t iSecond) = 0;
};

IWindowMessagePlatform* WindowMessagePlatform();
void SetWindowMessagePlatform(IWindowMessagePlatform* iPlatform);

class IWMClientRemote : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{1F0708AD-5F7A-46A3-9308-EFC560CDA4BB}");
    virtual void SetOutput(int32_t iNumber, int32_t iValue) = 0;
    virtual std::string GetWindowName() = 0;
    virtual void SetWindowName(const std::string& iValue) = 0;
    virtual std::string GetRegisterMessage() = 0;
    virtual void SetRegisterMessage(const std::string& iValue) = 0;
    virtual std::string GetUnregisterMessage() = 0;
    virtual void SetUnregisterMessage(const std::string& iValue) = 0;
    virtual std::string GetSetOutputMessage() = 0;
    virtual void SetSetOutputMessage(const std::string& iValue) = 0;
    // The input table itself (name=command), not a copy.
    virtual TRef<IStrings> GetMessages() = 0;
};

class TWMClientRemote final : public TBaseRemote, public virtual IWMClientRemote {
public:
    static const TClassInfo ClassInfo;
    explicit TWMClientRemote(const TCreateArgs& iArgs);

    // Posts the SetOutput message to the server's window, also after a
    // deactivation; raises kWMNotEnabled while no server window is known.
    void SetOutput(int32_t iNumber, int32_t iValue) override;
    std::string GetWindowName() override { return GetStringLocked(fWindowName); }
    void SetWindowName(const std::string& iValue) override {
        SetStringChanged(fWindowName, iValue, cdRemoteSetting);
    }
    std::string GetRegisterMessage() override { return GetStringLocked(fRegisterMessage); }
    void SetRegisterMessage(const std::string& iValue) override {
        SetStringChanged(fRegisterMessage, iValue, cdRemoteSetting);
    }
    std::string GetUnregisterMessage() override { return GetStringLocked(fUnregisterMessage); }
    void SetUnregisterMessage(const std::string& iValue) override {
        SetStringChanged(fUnregisterMessage, iValue, cdRemoteSetting);
    }
    std::string GetSetOutputMessage() override { return GetStringLocked(fSetOutputMessage); }
    void SetSetOutputMessage(const std::string& iValue) override {
        SetStringChanged(fSetOutputMessage, iValue, cdRemoteSetting);
    }
    TRef<IStrings> GetMessages() override { return fMessages; }

    // The command of an input and value; empty without one.
    std::string CommandOf(int32_t iInput, int32_t iValue);

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoActivate() override;
    void DoDeactivate() override;
    std::string DoGetCaption() override;

private:
    std::string fWindowName;
    std::string fRegisterMessage;
    std::string fUnregisterMessage;
    std::string fSetOutputMessage;
    // Guarded by its own lock.
    TRef<TStringsAdapter> fMessages;
    // Read by SetOutput from any thread: the server's window and the
    // SetOutput message, kept after a deactivation.
    std::atomic<uint64_t> fServerWindow{0};
    std::atomic<uint32_t> fSetOutputAtom{0};
    // The own window while active (under the object's lock).
    uint64_t fClientWindow = 0;
};

// The n-th (from 0) remote of the controller that is a window message client,
// in the controller's order; raises kNoSuchWMRemote when there is none.
TRef<IWMClientRemote> WMClientRemote(IInstanceData& iInstance, int32_t iIndex);
// SetOutput of WMClientRemote(iIndex).
void SetWMClientOutput(IInstanceData& iInstance, int32_t iIndex, int32_t iNumber, int32_t iValue);

class TWMClientModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TWMClientModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
