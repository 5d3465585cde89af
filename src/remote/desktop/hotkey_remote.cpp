/*
 * Turns key presses into remote commands along two paths. A key from the program's own windows
 * enters DispatchLocalHotkey and is offered at once to the local remotes in gLocalRemotes. A
 * desktop-wide key is grabbed through the installed platform, and its callback only posts a
 * message, which HandleMessage later checks and runs on the remote's queue. The platform has to be
 * installed before a system remote with entries activates, or the activation fails. Both remotes
 * load, save and check their table in the shared base.
 */
#include "remote/desktop/hotkey_remote.h"

#include <fmt/printf.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/object/base_message.h"
#include "core/object/instance_data.h"
#include "core/object/message_dispatcher.h"
#include "platform/exception.h"

namespace korvandi {

const TClassInfo THotkeyRemote::ClassInfo =
    TBaseRemote::RemoteClassInfo<THotkeyRemote>("THotkeyRemote", "Hotkeys", kHotkeyRemoteDescription);
// Its messages (the presses, the PFL keys' registering) are served on the
// DispatchThread: the remote controller makes the remotes (and their queues)
// before the windows' main-thread loop exists, and a main-thread queue made
// then would never be served. The platform grabs keys from any thread.
const TClassInfo TSystemHotkeyRemote::ClassInfo =
    TBaseRemote::RemoteClassInfo<TSystemHotkeyRemote>("TSystemHotkeyRemote", "SystemHotkeys",
                                                      kSystemHotkeyRemoteDescription);

namespace {

// Null until SetHotkeyPlatform runs, so users test it first. The release store paired with the
// acquire load lets another thread see a fully built platform.
std::atomic<IHotkeyPlatform*> gPlatform{nullptr};
// Starts at 1 and only counts up, so a new registration cannot be mistaken for an earlier one, nor
// for the 0 of an entry that was never registered.
std::atomic<int64_t> gNextGrabId{1};

// The active local remotes, in the order they were activated. A leaf lock:
// the remotes are called after it is let go.
std::mutex gLocalMutex;
std::vector<TRef<THotkeyRemote>> gLocalRemotes;

} // namespace

// Code 0x4041 gives VirtualKey 0x41 and Modifiers 2 (kHotkeyModCtrl). Bits 8 to 12 belong to
// neither part and are dropped without an error.
TShortcutKey SplitShortcut(int32_t iCode) {
    if (iCode < 0 || iCode > 0xFFFF) throw ERangeError(fmt::sprintf(kShortcutOutOfRange, iCode));
    TShortcutKey key;
    key.VirtualKey = static_cast<uint8_t>(iCode & 0xFF);
    if (iCode & kShortcutAlt) key.Modifiers |= kHotkeyModAlt;
    if (iCode & kShortcutCtrl) key.Modifiers |= kHotkeyModCtrl;
    if (iCode & kShortcutShift) key.Modifiers |= kHotkeyModShift;
    return key;
}

// Key 0x41 with shift and ctrl gives 0x41 | 0x2000 | 0x4000 = 0x6041.
uint16_t MakeShortcut(uint8_t iVirtualKey, bool iShift, bool iCtrl, bool iAlt) {
    return static_cast<uint16_t>(iVirtualKey | (iShift ? kShortcutShift : 0) | (iCtrl ? kShortcutCtrl : 0) |
                                 (iAlt ? kShortcutAlt : 0));
}

IHotkeyPlatform* HotkeyPlatform() {
    return gPlatform.load(std::memory_order_acquire);
}

void SetHotkeyPlatform(IHotkeyPlatform* iPlatform) {
    gPlatform.store(iPlatform, std::memory_order_release);
}

bool DispatchLocalHotkey(uint16_t iShortcut) {
    std::vector<TRef<THotkeyRemote>> remotes;
    {
        // The list is copied so that no command runs under gLocalMutex; a command that activates
        // or deactivates a local remote would otherwise lock it twice.
        std::lock_guard lock(gLocalMutex);
        remotes = gLocalRemotes;
    }
    bool handled = false;
    // HandleKey stands left of the ||, so a remote still hears the key after an earlier one has
    // handled it.
    for (const TRef<THotkeyRemote>& remote : remotes)
        handled = remote->HandleKey(iShortcut) || handled;
    return handled;
}

// --- TBaseHotkeyRemote -------------------------------------------------------

TRef<IStrings> TBaseHotkeyRemote::GetHotkeys() {
    TRef<TStringsAdapter> list = TStringsAdapter::CreateEmpty();
    for (const TEntry& entry : Entries())
        list->AddObject(entry.Command, static_cast<uint32_t>(entry.Code));
    return list;
}

void TBaseHotkeyRemote::SetHotkeys(IStrings* iValue) {
    // A null list leaves this empty and so clears the table.
    std::vector<TEntry> entries;
    if (iValue)
        for (int i = 0; i < iValue->GetCount(); ++i)
            entries.push_back({iValue->GetItem(i), static_cast<int32_t>(iValue->GetData(i))});
    BeginUpdate();
    fEntries = std::move(entries);
    AddChangeFlags(cdRemoteSetting);
    EndUpdate();
}

void TBaseHotkeyRemote::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoLoadConfig(iCategory, iSection);
    fEntries.clear();
    for (int n = 0;; ++n) {
        // Numbering must have no gaps: with Key0, Key1 and Key3 stored, the loop ends at the empty
        // Key2 and Key3 is not loaded.
        const std::string code = Config().ReadString(iCategory, iSection, fmt::sprintf(kHotkeyKey, n), "");
        if (code.empty()) break;
        fEntries.push_back({Config().ReadString(iCategory, iSection, fmt::sprintf(kHotkeyActionKey, n), ""),
                            StrToInt(code)});
    }
}

void TBaseHotkeyRemote::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoSaveConfig(iCategory, iSection);
    for (size_t n = 0; n < fEntries.size(); ++n) {
        Config().WriteInteger(iCategory, iSection, fmt::sprintf(kHotkeyKey, n), fEntries[n].Code);
        Config().WriteString(iCategory, iSection, fmt::sprintf(kHotkeyActionKey, n), fEntries[n].Command);
    }
}

void TBaseHotkeyRemote::CheckCodes() const {
    for (const TEntry& entry : fEntries)
        SplitShortcut(entry.Code);
}

bool TBaseHotkeyRemote::IsPFLCommand(const std::string& iCommand) {
    return iCommand.starts_with(kPFLCommandPrefix);
}

// --- THotkeyRemote -------------------------------------------------------------

bool THotkeyRemote::HandleKey(uint16_t iShortcut) {
    bool handled = false;
    // Read once, so that every entry matching this press is judged by the same state, even if a
    // command run below changes it.
    const bool pfl = GetPFLActive();
    for (const TEntry& entry : Entries()) {
        // Codes outside the range were refused at the activation.
        if (entry.Code < 0 || entry.Code > 0xFFFF) continue;
        // The mask ignores bits 8 to 12 on both sides: a stored 0x2170 matches a pressed 0x2070.
        if ((entry.Code & kShortcutMask) != (iShortcut & kShortcutMask)) continue;
        if (IsPFLCommand(entry.Command) && !pfl) continue;
        ExecuteCommand(entry.Command);
        handled = true;
    }
    return handled;
}

void THotkeyRemote::DoActivate() {
    TBaseHotkeyRemote::DoActivate();
    // A code out of range fails here once, not at every key press.
    CheckCodes();
    {
        std::lock_guard lock(gLocalMutex);
        // A remote activated twice is listed once; a second listing would run its commands twice
        // per press.
        if (std::ranges::find(gLocalRemotes, this, &TRef<THotkeyRemote>::Get) == gLocalRemotes.end())
            gLocalRemotes.emplace_back(this);
    }
    if (IHotkeyPlatform* platform = HotkeyPlatform()) platform->WatchLocalKeys();
}

void THotkeyRemote::DoDeactivate() {
    // Declared outside the locked block so that the list's reference is released at the end of the
    // function, after the mutex is free and the base has deactivated.
    TRef<THotkeyRemote> leaving;
    {
        std::lock_guard lock(gLocalMutex);
        const auto found = std::ranges::find(gLocalRemotes, this, &TRef<THotkeyRemote>::Get);
        if (found != gLocalRemotes.end()) {
            leaving = std::move(*found);
            gLocalRemotes.erase(found);
        }
    }
    TBaseHotkeyRemote::DoDeactivate();
}

// --- TSysHotKey ------------------------------------------------------------------

void TSysHotKey::AddHotKey(int32_t iCode) {
    // An entry's index is its position here. Keys are only appended or cleared together, so an
    // index stays valid until ClearHotKeys.
    fEntries.push_back({SplitShortcut(iCode), 0, false});
    if (fActive) Register(fEntries.back(), static_cast<int>(fEntries.size()) - 1);
}

void TSysHotKey::ClearHotKeys() {
    for (TEntry& entry : fEntries)
        Unregister(entry);
    fEntries.clear();
}

void TSysHotKey::SetActive(bool iValue) {
    if (iValue == fActive) return;
    fActive = iValue;
    for (size_t i = 0; i < fEntries.size(); ++i)
        if (iValue)
            Register(fEntries[i], static_cast<int>(i));
        else
            Unregister(fEntries[i]);
}

// The bounds are tested before the entry is read, because a late press may carry an index from a
// longer, since replaced set.
bool TSysHotKey::IsCurrent(int iIndex, int64_t iId) const {
    return iIndex >= 0 && iIndex < Count() && fEntries[iIndex].Registered && fEntries[iIndex].Id == iId;
}

void TSysHotKey::Register(TEntry& ioEntry, int iIndex) {
    IHotkeyPlatform* platform = HotkeyPlatform();
    if (!platform) return;
    ioEntry.Id = gNextGrabId.fetch_add(1);
    // The callback copies the handler, index and ID instead of pointing at the entry, which moves
    // when the vector grows. A refused grab leaves Registered false, so Unregister skips it.
    ioEntry.Registered = platform->GrabHotkey(
        ioEntry.Id, ioEntry.Key, [onHotKey = fOnHotKey, iIndex, id = ioEntry.Id] { onHotKey(iIndex, id); });
}

void TSysHotKey::Unregister(TEntry& ioEntry) {
    // Makes withdrawing repeatable: ClearHotKeys after SetActive(false) does not ungrab a second
    // time.
    if (!ioEntry.Registered) return;
    if (IHotkeyPlatform* platform = HotkeyPlatform()) platform->UngrabHotkey(ioEntry.Id);
    ioEntry.Registered = false;
}

// --- TSystemHotkeyRemote -----------------------------------------------------------

TSystemHotkeyRemote::TSystemHotkeyRemote(const TCreateArgs& iArgs)
    : TBaseHotkeyRemote(iArgs), fNormal(Poster(0)), fPFL(Poster(1)) {}

// The destructors of fNormal and fPFL withdraw any keys still registered.
TSystemHotkeyRemote::~TSystemHotkeyRemote() = default;

std::function<void(int, int64_t)> TSystemHotkeyRemote::Poster(int iSet) {
    // Holds the instance, not the remote: a press may come while the remote goes.
    return [instance = GetInstance(), handle = GetMessageHandle(), iSet](int iIndex, int64_t iId) {
        // Without a dispatcher the press is dropped.
        if (IMessageDispatcher* dispatcher = instance->GetMessageDispatcher())
            dispatcher->PostMessage(
                handle, TBaseMessage::CreateWithData(kMsgSystemHotkey,
                                                     {TVariant(iSet), TVariant(iIndex), TVariant(iId)}, 0));
    };
}

// May come before the activation: the set is then empty, but it remembers being active, and
// AddHotKey registers the PFL keys as DoActivate adds them.
void TSystemHotkeyRemote::SetPFLActive(bool iValue) {
    fPFL.SetActive(iValue);
}

void TSystemHotkeyRemote::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseHotkeyRemote::HandleMessage(iMessage);
    if (iMessage->GetMessageType() != kMsgSystemHotkey || iMessage->GetDataCount() < 3) return;
    const bool pfl = iMessage->GetData(0).AsInteger() == 1;
    const int index = static_cast<int>(iMessage->GetData(1).AsInteger());
    // A press posted for keys withdrawn meanwhile is dropped.
    if (!(pfl ? fPFL : fNormal).IsCurrent(index, iMessage->GetData(2).AsInteger())) return;
    const std::vector<std::string>& commands = pfl ? fPFLCommands : fNormalCommands;
    if (index < static_cast<int>(commands.size())) ExecuteCommand(commands[index]);
}

void TSystemHotkeyRemote::DoActivate() {
    TBaseHotkeyRemote::DoActivate();
    CheckCodes();
    // An empty table needs no platform and activates without one. The check comes before the sets
    // are touched, so a failure leaves them as they were.
    if (!fEntries.empty()) {
        IHotkeyPlatform* platform = HotkeyPlatform();
        const std::string why = platform ? platform->SystemHotkeysUnavailable() : _(kNoHotkeyPlatform);
        if (!why.empty()) throw Exception(fmt::sprintf(_(kNoSystemHotkeys), why));
    }
    fNormal.ClearHotKeys();
    fPFL.ClearHotKeys();
    fNormalCommands.clear();
    fPFLCommands.clear();
    // Each command list runs parallel to its key set. The table "A", "PFL B", "C" gives normal
    // indexes 0 for A and 1 for C, and PFL index 0 for "PFL B".
    for (const TEntry& entry : fEntries)
        if (IsPFLCommand(entry.Command)) {
            fPFL.AddHotKey(entry.Code);
            fPFLCommands.push_back(entry.Command);
        } else {
            fNormal.AddHotKey(entry.Code);
            fNormalCommands.push_back(entry.Command);
        }
    // Registers the normal keys on a first activation. If the set was still active, AddHotKey has
    // registered them already and this does nothing.
    fNormal.SetActive(true);
}

void TSystemHotkeyRemote::DoDeactivate() {
    // Switched off as well as cleared, since ClearHotKeys alone keeps the set active and keys
    // added later would be grabbed at once.
    fNormal.SetActive(false);
    fNormal.ClearHotKeys();
    fPFL.SetActive(false);
    fPFL.ClearHotKeys();
    TBaseHotkeyRemote::DoDeactivate();
}

} // namespace korvandi
