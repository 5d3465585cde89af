#pragma once

// TJoystickRemote ("Joystick") turns the buttons of a game controller into
// commands: one when a button is pressed, one when it is released, for up to
// 32 buttons. The devices are listed once, when the joystick module starts
// (TJoystickList); an opened device (TDirectJoystick) is polled every 10 ms
// on the GUI thread while a joystick remote is active, and not at all
// otherwise. The devices come through IJoystickBackend: SDL2 in the program
// (sdl_joystick.cpp), a fake in the tests.
//
// "JoystickID" holds SDL's GUID text in braces; a second device with the same
// GUID (identical pads) is told apart by "#2" after it, a third by "#3" ...

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/main_thread.h"
#include "core/base/strings_adapter.h"
#include "core/object/module.h"
#include "remote/base_remote.h"

namespace korvandi {

inline constexpr const char* kJoystickRemoteDescription = "Joystick/Gamepad";
inline constexpr const char* kJoystickModuleDescription = "Windows Joystick Interface";
inline constexpr const char* kJoystickIDKey = "JoystickID";
inline constexpr const char* kJoystickProductNameKey = "ProductName";
inline constexpr const char* kJoystickDownKey = "Down%d";
inline constexpr const char* kJoystickUpKey = "Up%d";
inline constexpr int kJoystickButtons = 32;
inline constexpr uint64_t kJoystickPollingMs = 10;
inline constexpr const char* kJoystickInitError = "Could not initialize the joystick interface: %s";
inline constexpr const char* kJoystickStepError = "%s: %s";
inline constexpr const char* kJoystickNotFound = "no such device";
inline constexpr const char* kJoystickNoGUID = "'%s' is not a valid GUID value";
inline constexpr const char* kJoystickGone = "%s: the device was unplugged";

struct TJoystickData {
    // The GUID text in braces, with "#n" for the n-th identical device (n from 2).
    std::string GUID;
    std::string InstanceName;
    std::string ProductName;
};

using TJoystickButtons = std::array<uint8_t, kJoystickButtons>;

// One opened game controller.
class IJoystickDevice {
public:
    enum class TPoll { Read, Nothing, Gone };
    virtual ~IJoystickDevice() = default;
    virtual int ButtonCount() = 0;
    // Reads the buttons (a non-zero byte is a pressed button) into oButtons;
    // Nothing leaves them, Gone says the device went away.
    virtual TPoll Poll(TJoystickButtons& oButtons) = 0;
};

class IJoystickBackend {
public:
    virtual ~IJoystickBackend() = default;
    // Starts the back end; raises with the reason when it cannot.
    virtual void Initialize() = 0;
    // The attached devices, in the system's order.
    virtual std::vector<TJoystickData> ListDevices() = 0;
    // Opens a listed device; raises "<step>: <reason>" when it cannot.
    virtual std::unique_ptr<IJoystickDevice> Open(const TJoystickData& iDevice) = 0;
};

// The back end in use: the installed one, else SDL2.
IJoystickBackend& JoystickBackend();
// A test's fake; nullptr returns to SDL2. The caller keeps ownership.
void SetJoystickBackend(IJoystickBackend* iBackend);
IJoystickBackend& SDLJoystickBackend();

// The devices found when the program started.
class TJoystickList {
public:
    static TJoystickList& Global();
    // Lists the devices once more (the module's start).
    void Fill(IJoystickBackend& iBackend);
    std::vector<TJoystickData> Items() const;
    int Count() const;
    // The device whose GUID text is iGUID, compared without regard to case.
    bool Find(const std::string& iGUID, TJoystickData& oDevice) const;

private:
    mutable std::mutex fMutex;
    std::vector<TJoystickData> fItems;
};

// An opened controller, polled on the GUI thread every 10 ms while it lives.
class TDirectJoystick {
public:
    using TButtonChange = std::function<void(int iButton, bool iPressed)>;
    // Opens the device (raising the step's error) and starts polling.
    TDirectJoystick(const TJoystickData& iDevice, TButtonChange iOnButtonChange);
    // Stops polling (GUI thread).
    ~TDirectJoystick();
    int ButtonCount() { return fDevice->ButtonCount(); }
    // One poll: each button whose state changed since the last one, in order.
    void Poll();

private:
    TJoystickData fData;
    std::unique_ptr<IJoystickDevice> fDevice;
    TButtonChange fOnButtonChange;
    TJoystickButtons fPrevious{};
    bool fGone = false;
    std::unique_ptr<IMainThreadWindow> fTimer;
};

class IJoystickRemote : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{53EF0978-2723-4057-AB2B-93A77C4FBB31}");
    virtual std::string GetJoystickID() = 0;
    virtual void SetJoystickID(const std::string& iValue) = 0;
    virtual std::string GetProductName() = 0;
    virtual void SetProductName(const std::string& iValue) = 0;
    // The release and press commands (entry 0 is button 1), the lists themselves.
    virtual TRef<IStrings> GetUpCommands() = 0;
    virtual TRef<IStrings> GetDownCommands() = 0;
};

class TJoystickRemote final : public TBaseRemote, public virtual IJoystickRemote {
public:
    static const TClassInfo ClassInfo;
    explicit TJoystickRemote(const TCreateArgs& iArgs);
    ~TJoystickRemote() override;

    std::string GetJoystickID() override { return GetStringLocked(fJoystickID); }
    void SetJoystickID(const std::string& iValue) override {
        SetStringChanged(fJoystickID, iValue, cdRemoteSetting);
    }
    std::string GetProductName() override { return GetStringLocked(fProductName); }
    void SetProductName(const std::string& iValue) override {
        SetStringChanged(fProductName, iValue, cdRemoteSetting);
    }
    TRef<IStrings> GetUpCommands() override { return fUpCommands; }
    TRef<IStrings> GetDownCommands() override { return fDownCommands; }

    // The press or release command of the button (from 0), when there is one.
    void ButtonChanged(int iButton, bool iPressed);

protected:
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    // Opens the device "JoystickID" names; a text that is no GUID or a device
    // not listed fails the activation.
    void DoActivate() override;
    void DoDeactivate() override;
    std::string DoGetCaption() override;

private:
    std::string fJoystickID;
    std::string fProductName;
    TRef<TStringsAdapter> fUpCommands;
    TRef<TStringsAdapter> fDownCommands;
    std::unique_ptr<TDirectJoystick> fJoystick;
};

// Whether a text is a "JoystickID": a GUID in braces, perhaps with "#n".
bool IsJoystickID(const std::string& iText);

class TWindowsJoystickModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TWindowsJoystickModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    // Lists the devices and registers the remote.
    void Initialize() override;
};

} // namespace korvandi
