#pragma once

// Remotes that turn key combinations into commands. Both keep one table of
// entries (a command with its shortcut code) in TBaseHotkeyRemote:
// THotkeyRemote ("Hotkeys") hears the keys pressed in the program's windows,
// TSystemHotkeyRemote ("SystemHotkeys") registers its keys desktop-wide. A
// command that begins with "PFL " only runs while a pre-listening runs.
//
// A shortcut code keeps the stored form: the key code in the low byte, plus
// kShortcutShift, kShortcutCtrl and kShortcutAlt. The windows' side installs
// the platform (IHotkeyPlatform) that feeds the local keys in and registers
// the system-wide ones; without it, or without an X11 display, system-wide
// keys fail their activation with a message saying so.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/base/strings_adapter.h"
#include "remote/base_remote.h"

namespace korvandi {

inline constexpr uint16_t kShortcutShift = 0x2000;
inline constexpr uint16_t kShortcutCtrl = 0x4000;
inline constexpr uint16_t kShortcutAlt = 0x8000;
// The key code and the three modifiers: what a key press is compared by.
inline constexpr uint16_t kShortcutMask = 0xE0FF;
// The modifier bits of a registered hot key.
inline constexpr uint32_t kHotkeyModAlt = 1;
inline constexpr uint32_t kHotkeyModCtrl = 2;
inline constexpr uint32_t kHotkeyModShift = 4;

inline constexpr const char* kHotkeyRemoteDescription = "Hotkeys (local)";
inline constexpr const char* kSystemHotkeyRemoteDescription = "Hotkeys (system-wide)";
inline constexpr const char* kHotkeyKey = "Key%d";
inline constexpr const char* kHotkeyActionKey = "Action%d";
inline constexpr const char* kPFLCommandPrefix = "PFL ";
inline constexpr const char* kShortcutOutOfRange = "Shortcut %d is out of range (0..65535)";
inline constexpr const char* kNoSystemHotkeys = "System-wide hot keys are not available: %s";
inline constexpr const char* kNoHotkeyPlatform = "the program runs without windows";
// Posted by a registered system-wide key to its remote: the set (0 normal,
// 1 PFL), the entry's index and the registration's ID.
inline constexpr const char* kMsgSystemHotkey = "SYSTEM_HOTKEY";

struct TShortcutKey {
    uint8_t VirtualKey = 0;
    // kHotkeyModAlt | kHotkeyModCtrl | kHotkeyModShift.
    uint32_t Modifiers = 0;
};

// The key and modifiers of a shortcut code; a code outside 0..65535 raises
// ERangeError.
TShortcutKey SplitShortcut(int32_t iCode);
// The shortcut code of a key press.
uint16_t MakeShortcut(uint8_t iVirtualKey, bool iShift, bool iCtrl, bool iAlt);

// What the program's windows supply to hot keys.
class IHotkeyPlatform {
public:
    virtual ~IHotkeyPlatform() = default;
    // Makes the program's windows hand every key press to DispatchLocalHotkey;
    // called whenever a local remote activates (once is enough).
    virtual void WatchLocalKeys() = 0;
    // Empty when keys can be registered desktop-wide, else the reason why not.
    virtual std::string SystemHotkeysUnavailable() = 0;
    // Registers a key desktop-wide under iId, from any thread; iPressed runs
    // (on the platform's thread: it only posts) for every press. False when
    // the key is unknown or another program holds it already.
    virtual bool GrabHotkey(int64_t iId, const TShortcutKey& iKey, std::function<void()> iPressed) = 0;
    virtual void UngrabHotkey(int64_t iId) = 0;
};

// The installed platform, or none. The caller keeps ownership.
IHotkeyPlatform* HotkeyPlatform();
void SetHotkeyPlatform(IHotkeyPlatform* iPlatform);

// A key pressed in one of the program's windows (GUI thread): every active
// local hot-key remote hears it. True when a command ran, which keeps the key
// from the focused control.
bool DispatchLocalHotkey(uint16_t iShortcut);

class IBaseHotkeyRemote : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{45B87374-4005-4070-8D0B-1B3884314509}");
    // A copy of the table: the commands, each with its shortcut code as data.
    virtual TRef<IStrings> GetHotkeys() = 0;
    // Replaces the table; an active remote registers its keys again.
    virtual void SetHotkeys(IStrings* iValue) = 0;
};

class TBaseHotkeyRemote : public TBaseRemote, public virtual IBaseHotkeyRemote {
public:
    struct TEntry {
        std::string Command;
        int32_t Code = 0;
        bool operator==(const TEntry&) const = default;
    };

    TRef<IStrings> GetHotkeys() override;
    void SetHotkeys(IStrings* iValue) override;
    std::vector<TEntry> Entries() { return GetLocked(fEntries); }

protected:
    explicit TBaseHotkeyRemote(const TCreateArgs& iArgs) : TBaseRemote(iArgs) {}

    // "Key%d" up to the first empty one; a code that is no number fails the load.
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    // Fails with ERangeError when a code lies outside 0..65535.
    void CheckCodes() const;
    static bool IsPFLCommand(const std::string& iCommand);

    // Guarded by the object's lock.
    std::vector<TEntry> fEntries;
};

class THotkeyRemote final : public TBaseHotkeyRemote {
public:
    static const TClassInfo ClassInfo;
    explicit THotkeyRemote(const TCreateArgs& iArgs) : TBaseHotkeyRemote(iArgs) {}

    // Every entry matching the key runs, in table order; a "PFL " command
    // only while a pre-listening runs. True when a command ran.
    bool HandleKey(uint16_t iShortcut);

protected:
    // Joins the remotes that hear the program's keys.
    void DoActivate() override;
    // Leaves them; the other active local remotes still hear the keys.
    void DoDeactivate() override;
};

// A set of desktop-wide hot keys, each known by its index. Changed under the
// owning remote's lock; a press calls OnHotKey from the platform's thread.
class TSysHotKey {
public:
    explicit TSysHotKey(std::function<void(int iIndex, int64_t iId)> iOnHotKey)
        : fOnHotKey(std::move(iOnHotKey)) {}
    ~TSysHotKey() { SetActive(false); }
    TSysHotKey(const TSysHotKey&) = delete;
    TSysHotKey& operator=(const TSysHotKey&) = delete;

    // Appends a key (ERangeError outside 0..65535); registered at once while active.
    void AddHotKey(int32_t iCode);
    // Withdraws and removes every key; Active keeps its value.
    void ClearHotKeys();
    bool GetActive() const { return fActive; }
    // True registers every key, false withdraws them; the same value again does nothing.
    void SetActive(bool iValue);
    int Count() const { return static_cast<int>(fEntries.size()); }
    // A key another program holds stays unregistered, without a message.
    bool Registered(int iIndex) const { return fEntries.at(iIndex).Registered; }
    // Whether iId is the registration of the key at iIndex now.
    bool IsCurrent(int iIndex, int64_t iId) const;

private:
    struct TEntry {
        TShortcutKey Key;
        int64_t Id = 0;
        bool Registered = false;
    };
    void Register(TEntry& ioEntry, int iIndex);
    void Unregister(TEntry& ioEntry);

    std::function<void(int, int64_t)> fOnHotKey;
    std::vector<TEntry> fEntries;
    bool fActive = false;
};

class TSystemHotkeyRemote final : public TBaseHotkeyRemote {
public:
    static const TClassInfo ClassInfo;
    explicit TSystemHotkeyRemote(const TCreateArgs& iArgs);
    ~TSystemHotkeyRemote() override;

    // Switches the PFL keys on or off (and stores nothing).
    void SetPFLActive(bool iValue) override;
    const TSysHotKey& NormalKeys() const { return fNormal; }

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    // Splits the table into the normal and the PFL set and registers the normal one.
    void DoActivate() override;
    void DoDeactivate() override;

private:
    // The poster of a set's presses: a message to this remote's queue.
    std::function<void(int, int64_t)> Poster(int iSet);

    TSysHotKey fNormal;
    TSysHotKey fPFL;
    std::vector<std::string> fNormalCommands;
    std::vector<std::string> fPFLCommands;
};

} // namespace korvandi
