#pragma once

// What the remotes need of the window system, on the GUI thread's own X
// connection (Qt's): the key presses of the program's windows (an event
// filter of the application), desktop-wide hot keys (key grabs on the root
// window) and client messages with a partner program (a hidden window of
// ours). RegisterRemoteGuiLibrary installs it for the remotes; on a platform
// other than X11 (Wayland, offscreen) the desktop-wide parts say so.

#include <functional>
#include <map>
#include <mutex>

#include <QAbstractNativeEventFilter>
#include <QObject>

#include "remote/hotkey_remote.h"
#include "remote/wm_client_remote.h"

namespace korvandi {

class TX11RemotePlatform final : public QObject,
                                 public QAbstractNativeEventFilter,
                                 public IHotkeyPlatform,
                                 public IWindowMessagePlatform {
public:
    static TX11RemotePlatform& Instance();

    // IHotkeyPlatform
    void WatchLocalKeys() override;
    std::string SystemHotkeysUnavailable() override { return Unavailable(); }
    bool GrabHotkey(int64_t iId, const TShortcutKey& iKey, std::function<void()> iPressed) override;
    void UngrabHotkey(int64_t iId) override;

    // IWindowMessagePlatform
    std::string Unavailable() override;
    uint32_t RegisterMessage(const std::string& iName, int& oError) override;
    uint64_t FindWindow(const std::string& iTitle, int& oError) override;
    uint64_t CreateClientWindow(uint32_t iInputMessage,
                                std::function<void(uint64_t, int32_t, int32_t)> iInput) override;
    void DestroyClientWindow(uint64_t iWindow) override;
    void PostMessage(uint64_t iWindow, uint32_t iMessage, int64_t iFirst, int64_t iSecond) override;

    bool nativeEventFilter(const QByteArray& iEventType, void* iMessage, qintptr* oResult) override;

protected:
    bool eventFilter(QObject* iWatched, QEvent* iEvent) override;

private:
    TX11RemotePlatform() = default;
    // Runs iWork on the GUI thread: at once there, queued from elsewhere.
    void OnGuiThread(std::function<void()> iWork);
    void WatchNativeEvents();
    void* Connection();
    uint32_t Root();

    struct TGrab {
        uint8_t KeyCode = 0;
        uint16_t Modifiers = 0;
        std::function<void()> Pressed;
    };
    // A leaf lock: the callbacks run after it is let go.
    std::mutex fMutex;
    std::map<int64_t, TGrab> fGrabs;
    struct TClientWindow {
        uint32_t InputMessage = 0;
        std::function<void(uint64_t, int32_t, int32_t)> Input;
    };
    std::map<uint64_t, TClientWindow> fClientWindows;
    bool fWatchingLocalKeys = false;
    bool fWatchingNativeEvents = false;

    // The last shortcut override taken (GUI thread): its key press is kept
    // from the focused control too.
    uint16_t fOverrideShortcut = 0;
    quint64 fOverrideTimestamp = 0;
    bool fOverridePending = false;
};

} // namespace korvandi
