#pragma once

// What the remotes need of the window system. The key presses of the
// program's windows come from Qt (an event filter of the application).
// Desktop-wide hot keys (key grabs on the root window) and the client
// messages with a partner program (a hidden window of ours) go through an X
// connection of the platform's own: it is opened when a remote first needs
// it and lives until the process ends, so a grab holds for as long as its
// remote is active, and a remote deactivated after the windows have gone
// (the program's end) still reaches the X server. A thread of its own ("X
// remotes") reads that connection's events and hands them to the remotes.
// RegisterRemoteGuiLibrary installs it for the remotes; on a platform other
// than X11 (Wayland, offscreen) the desktop-wide parts say so.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <QObject>

#include "remote/desktop/hotkey_remote.h"
#include "remote/desktop/wm_client_remote.h"

struct xcb_connection_t;

namespace korvandi {

class TSimpleThread;

class TX11RemotePlatform final : public QObject, public IHotkeyPlatform, public IWindowMessagePlatform {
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

protected:
    bool eventFilter(QObject* iWatched, QEvent* iEvent) override;

private:
    TX11RemotePlatform() = default;
    // Runs iWork on the GUI thread: at once there, queued from elsewhere.
    void OnGuiThread(std::function<void()> iWork);
    // The platform's own connection, opened on the first call while the
    // program's windows are on X11; null without one.
    xcb_connection_t* Connection();
    uint32_t Root();
    // Ends the reader and waits for it (at the process's exit): nothing it
    // calls runs while the rest of the process winds down.
    void StopReader();
    // The reading thread: every event of the connection, until it breaks.
    void ReadEvents();
    void HandleEvent(const void* iEvent);
    // Other threads' replies may leave events in the connection's queue
    // without the socket waking the reader: it looks at the queue again.
    void WakeReader();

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

    // Made once, under fConnectionMutex; kept until the process ends.
    std::mutex fConnectionMutex;
    xcb_connection_t* fConnection = nullptr;
    uint32_t fRoot = 0;
    int fWakeFd = -1;
    std::unique_ptr<TSimpleThread> fReader;
    std::atomic<bool> fStopReading{false};

    // The last shortcut override taken (GUI thread): its key press is kept
    // from the focused control too.
    uint16_t fOverrideShortcut = 0;
    quint64 fOverrideTimestamp = 0;
    bool fOverridePending = false;
};

} // namespace korvandi
