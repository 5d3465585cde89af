/*
 * Runs one cart of a cartwall together with the stack of playlist items it plays from. Cart and
 * stack share one lock and point at each other: an update bracket on the stack also opens one on
 * the cart, and a changed stack raises the cart's change flags. Loading is mostly a consequence of
 * that: an empty cart whose stack has items opens the first one in its update hook. In the other
 * direction, taking the loaded item off the stack closes the cart, or is refused while the cart is
 * busy with it. Commands, stack stepping, triggers and the XML form build on these two rules.
 */
#include "playout/cart_player_control.h"

#include <fmt/printf.h>

#include "core/base/strings_adapter.h"
#include "core/base/value_conversions.h"
#include "core/base/xml_document.h"
#include "core/config/configuration.h"
#include "core/instance/audio_device_config.h"
#include "core/instance/audio_device_list.h"
#include "core/object/factory.h"
#include "core/object/persistent_list_item.h"

namespace korvandi {

namespace {

inline constexpr const char* kKeyEOFWarning = "EOFWarning";
inline constexpr const char* kTriggerIndexError = "Trigger index out of range (%d)";

// The states in which a cart may give up its item.
bool IsOffAir(TPlayerState iState) {
    // States missing from this list, psPlaying and psEOF among them, count as busy, so a newly
    // added state blocks removal until it is listed here.
    return IsOneOf(iState, {psEmpty, psLoaded, psError, psPaused, psStopped});
}

// Compares identity, not content: two separate items made from the same file are different objects
// here.
bool SameObject(const TRef<IInterface>& iA, const TRef<IInterface>& iB) {
    return iA.Get() == iB.Get();
}

// Keeps document order and drops text and comment nodes, so whitespace between elements in an
// indented document does no harm.
std::vector<TRef<IXMLElement>> ChildElements(const TRef<IXMLNode>& iNode) {
    std::vector<TRef<IXMLElement>> result;
    for (const TRef<IXMLNode>& child : iNode->GetChildNodes())
        if (child->GetNodeType() == ELEMENT_NODE)
            if (TRef<IXMLElement> element = Supports<IXMLElement>(child)) result.push_back(element);
    return result;
}

// A player number as stored; anything that is not a number names no cart.
int PlayerNumber(const std::string& iText) {
    int32_t value = -1;
    // The -1 is later dropped by the range check in SetTriggerByType, so a damaged number costs
    // one trigger and not the whole load.
    return TryStrToInt(iText, value) ? value : -1;
}

} // namespace

// The stack.

const TClassInfo TCartPlayerControlPlaylist::ClassInfo =
    ListClassInfo<TCartPlayerControlPlaylist>("TCartPlayerControlPlaylist");

// Asks the factory for a temporary playlist instead of making another stack, since a stack needs a
// cart to be tied to.
TRef<IBaseList> TCartPlayerControlPlaylist::CreateEmpty() {
    return GetInstance()->GetFactory()->CreateTemporaryPlaylist();
}

// A stack that is still referenced can outlive its cart. Once the link is cut, the hooks that use
// fCart find it null and leave only the plain playlist behaviour.
void TCartPlayerControlPlaylist::DetachCart() {
    TWriteLock lock(*GetLock());
    fCart = nullptr;
}

// Throws for an object that is not a playlist item as well as for an item that cannot be played.
void TCartPlayerControlPlaylist::ItemAdding(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                            int iIndex) {
    TPlaylist::ItemAdding(iItem, iMetadata, iIndex);
    TRef<IPlaylistItem> item = Supports<IPlaylistItem>(iItem);
    if (!item || !item->IsPlayable()) throw Exception(kCartItemNotPlayable);
}

void TCartPlayerControlPlaylist::ItemRemoving(const TRef<IInterface>& iItem,
                                              const TRef<IInterface>& iMetadata, int iIndex, bool iClearing,
                                              bool& oAccept) {
    TPlaylist::ItemRemoving(iItem, iMetadata, iIndex, iClearing, oAccept);
    // A refusal by the base class ends it here, before the cart is closed for an item that stays.
    if (!fCart || !oAccept) return;
    TRef<IPlaylistItem> loaded = fCart->GetItem();
    if (!loaded || !SameObject(loaded, iItem)) return;
    if (!IsOffAir(fCart->GetState())) {
        // The cart is on air with it.
        oAccept = false;
        return;
    }
    // Only the loaded item gets this far. It is closed before it leaves the stack, so the cart
    // does not go on holding an item its stack no longer has. Clearing the stack also drops the
    // triggers; removing the single item keeps them.
    fCart->DoClose();
    if (iClearing) fCart->ResetTriggers();
}

void TCartPlayerControlPlaylist::DoBeginUpdate() {
    TPlaylist::DoBeginUpdate();
    if (!fCart) return;
    fCart->BeginUpdate();
    // Remembers that this bracket really reached the cart. Setup can attach the cart, and
    // DetachCart can remove it, between begin and end; the flag keeps EndUpdate from being called
    // without its BeginUpdate.
    fCartBracketOpen = true;
}

void TCartPlayerControlPlaylist::DoEndUpdate() {
    TPlaylist::DoEndUpdate();
    if (!fCartBracketOpen) return;
    // Cleared before EndUpdate, because closing the cart's bracket can set off further work on the
    // stack.
    fCartBracketOpen = false;
    if (fCart) fCart->EndUpdate();
}

void TCartPlayerControlPlaylist::NotifyChange() {
    // The cart hears of every change of its stack first, so an empty cart
    // loads the new first item.
    if (fCart && GetChangeFlags() != 0) fCart->StackChanged();
    TPlaylist::NotifyChange();
}

// The cart.

const TClassInfo TCartPlayerControl::ClassInfo =
    TClassInfo::Of<TCartPlayerControl>("TCartPlayerControl").Queue(TQueueKind::qkDefault);

// Setup is a separate step after construction because it opens an update bracket and hands the
// cart's finished lock on to the stack.
TRef<TCartPlayerControl> TCartPlayerControl::Create(const TRef<IInstanceData>& iInstance, TRef<IMutex> iLock,
                                                    int iIndex, int iCartCount) {
    TRef<TCartPlayerControl> cart = CreateObjectWithLock<TCartPlayerControl>(iInstance, std::move(iLock));
    cart->Setup(iIndex, iCartCount);
    return cart;
}

void TCartPlayerControl::Setup(int iIndex, int iCartCount) {
    TPlayerControl::Setup(iIndex);
    TUpdateBracket bracket(*this);
    fKind = ptCartPlayer;
    fPlaylistIndex = -1;
    // Command ID and caption count from 1 while the index counts from 0: the cart with index 0
    // shows "1".
    fCommandID = fmt::sprintf(kCartCommandIDFormat, iIndex + 1);
    fCaption = std::to_string(iIndex + 1);
    fCommandOptionsMask = TPlayerControlOptions{poLoopAudio, poHookMode, poResetLoop, poResetHook};
    fEOFWarning = 0;
    if (TRef<IConfiguration> config = GetInstance()->GetConfig())
        fEOFWarning = config->ReadInteger(ccMain, kCartwallSection, kKeyEOFWarning, 0);
    // A negative count becomes 0; cast directly to size_t it would ask for an enormous vector. The
    // three trigger lists must keep the same length, as saving and loading check only the size of
    // fStartTriggers.
    const size_t count = iCartCount > 0 ? static_cast<size_t>(iCartCount) : 0;
    fStartTriggers.assign(count, false);
    fStopTriggers.assign(count, false);
    fFadeTriggers.assign(count, false);
    // The stack gets the cart's own lock, so a single lock guards both and there is no locking
    // order between them to respect.
    fStack = CreateObjectWithLock<TCartPlayerControlPlaylist>(GetInstance(), GetLock());
    fStack->fCart = this;
}

void TCartPlayerControl::BeforeDestruction() {
    // Detached before the base class tears down, so the stack cannot call into a cart that is
    // going away. fStack is null if Setup never created it.
    if (fStack) fStack->DetachCart();
    TPlayerControl::BeforeDestruction();
}

// A device set for this cart's index wins. The fallback passes -1 instead of the index, so it does
// not depend on which cart asks.
TRef<IAudioDevice> TCartPlayerControl::GetDevice(bool iPFL) {
    TRef<IAudioDeviceConfig> config = DeviceConfigOf(*GetInstance());
    if (TRef<IAudioDevice> device = config->GetDevice(ptCartPlayer, -1, GetIndex(), 0, iPFL)) return device;
    return config->BuildDevice(ptCartPlayer, -1, -1, 0, iPFL);
}

TRef<IAudioDeviceList> TCartPlayerControl::GetRegionDevices(bool iPFL) {
    TRef<IAudioDeviceConfig> config = DeviceConfigOf(*GetInstance());
    TRef<TAudioDeviceList> result = CreateObject<TAudioDeviceList>(GetInstance());
    const TRef<IStrings> regions = GetInstance()->GetRegions();
    const int count = regions ? regions->GetCount() : 0;
    // Region 0 is the cart's own output; regions are numbered by a byte.
    for (int r = 1; r < count && r <= 255; ++r) {
        const auto region = static_cast<uint8_t>(r);
        TRef<IAudioDevice> device = config->GetDevice(ptCartPlayer, -1, GetIndex(), region, iPFL);
        result->Add(device ? device : config->BuildDevice(ptCartPlayer, -1, -1, region, iPFL));
    }
    return result;
}

void TCartPlayerControl::SetPFLMode(bool iValue) {
    TUpdateBracket bracket(*this);
    if (fPFLMode == iValue) return;
    fPFLMode = iValue;
    // Leaving the mode also ends a running PFL. Entering it starts nothing; that waits for a start
    // command.
    if (!iValue) SwitchPFL(false);
    AddChangeFlags(kAllChangeFlags);
}

void TCartPlayerControl::CheckTriggerIndex(const std::vector<bool>& iTriggers, int iIndex) const {
    // The negative test must come first, since the cast would turn -1 into a huge number.
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= iTriggers.size())
        throw ERangeError(fmt::sprintf(kTriggerIndexError, iIndex));
}

bool TCartPlayerControl::GetTrigger(const std::vector<bool>& iTriggers, int iIndex) {
    TReadLock lock(*GetLock());
    CheckTriggerIndex(iTriggers, iIndex);
    return iTriggers[static_cast<size_t>(iIndex)];
}

void TCartPlayerControl::SetTrigger(std::vector<bool>& ioTriggers, int iIndex, bool iValue) {
    TUpdateBracket bracket(*this);
    CheckTriggerIndex(ioTriggers, iIndex);
    // Setting the value a trigger already has raises no change flags.
    if (ioTriggers[static_cast<size_t>(iIndex)] == iValue) return;
    ioTriggers[static_cast<size_t>(iIndex)] = iValue;
    AddChangeFlags(kAllChangeFlags);
}

// Opens nothing itself: the raised flags cause an update of the cart, and IncUpdateState then
// loads the first item if the cart is empty.
void TCartPlayerControl::StackChanged() {
    TUpdateBracket bracket(*this);
    AddChangeFlags(kAllChangeFlags);
}

void TCartPlayerControl::ResetTriggers() {
    TUpdateBracket bracket(*this);
    for (std::vector<bool>* triggers : {&fStartTriggers, &fStopTriggers, &fFadeTriggers})
        std::fill(triggers->begin(), triggers->end(), false);
    AddChangeFlags(kAllChangeFlags);
}

// The caller holds the lock. The result is negative when no item is loaded.
int TCartPlayerControl::StackIndexUnlocked() {
    TRef<IPlaylistItem> item = GetItem();
    return item ? fStack->IndexOf(item) : -1;
}

int TCartPlayerControl::GetStackIndex() {
    TReadLock lock(*GetLock());
    return StackIndexUnlocked();
}

void TCartPlayerControl::SetStackIndex(int iValue) {
    // Goes through Open, so choosing the entry that is already loaded leaves it untouched.
    Open(fStack->GetItem(iValue), nullptr);
}

// Player operations.

void TCartPlayerControl::Open(const TRef<IPlaylistItem>& iItem, const TRef<ISourceControl>&) {
    // An item already on the stack is opened in place and the rest of the stack stays; one from
    // elsewhere replaces the stack. The offered source control is not used.
    if (!iItem) return;
    TUpdateBracket bracket(*this);
    if (TRef<IPlaylistItem> loaded = GetItem(); loaded && SameObject(loaded, iItem)) return;
    if (fStack->IndexOf(iItem) < 0) {
        // Refused before the stack is touched, so a wrong item costs the cart nothing.
        if (!iItem->IsPlayable()) throw Exception(kCartItemNotPlayable);
        // One bracket around both steps makes them a single change. Nothing is opened explicitly
        // here: the cart picks up the new first item when the update reaches it.
        TUpdateBracket stackBracket(*fStack);
        fStack->Clear();
        fStack->Add(iItem);
    } else {
        DoClose();
        OpenWithSource(iItem, true, nullptr);
    }
}

// Works by way of the stack: ItemRemoving closes the cart and resets its triggers, or keeps the
// item if the cart is busy with it.
void TCartPlayerControl::Close() {
    fStack->Clear();
}

void TCartPlayerControl::Stop() {
    TUpdateBracket bracket(*this);
    if (!GetItem()) return;
    ExecutePlayerCommand(pcStop);
    // A cart that fades out on stop moves on when the fade has ended.
    if (IsCartOnAir(StateValue())) return;
    // A lone item is rewound and stays ready; with two or more the next one is loaded, and after
    // the last comes the first again.
    if (fStack->GetCount() < 2)
        ExecutePlayerCommand(pcReset);
    else
        StepStack(1, true);
}

void TCartPlayerControl::StepStack(int iOffset, bool iAsync) {
    TUpdateBracket bracket(*this);
    const int count = fStack->GetCount();
    if (count < 2) return;
    const int current = StackIndexUnlocked();
    int next = current + iOffset;
    // With nothing loaded current is -1. A step forward gives 0, the first item, but a step back
    // would give -2, which in a stack of three wraps to 1 instead of the last index 2.
    if (current < 0 && iOffset < 0) next = count - 1;
    // The remainder of a negative number is negative in C++, hence the added count. With three
    // items, 2 + 1 gives 0, and 0 - 1 gives -1, then 2.
    next = ((next % count) + count) % count;
    // Fetched before DoClose, so the reference keeps the item alive and the index still matches
    // the stack it was computed from.
    TRef<IPlaylistItem> item = fStack->GetItem(next);
    DoClose();
    OpenWithSource(item, iAsync, nullptr);
}

void TCartPlayerControl::CanOpen(const TRef<IPlaylistItem>& iItem, bool& ioAccept) {
    TPlayerControl::CanOpen(iItem, ioAccept);
    TReadLock lock(*GetLock());
    // Only widens the base class's answer: it can turn a refusal into acceptance, not the reverse.
    // A null item is left to the base class.
    if (iItem && IsOffAir(StateValue()) && iItem->IsPlayable()) ioAccept = true;
}

// The choice belongs to the loaded item, not to the cart, so it can change with each step through
// the stack.
bool TCartPlayerControl::FadesOnStop() {
    TRef<IPlaylistItem> item = GetItem();
    return item && item->GetOptions().Contains(pioFadeOnStop);
}

void TCartPlayerControl::StopAction() {
    if (FadesOnStop())
        DoFadeOut();
    else
        Stop();
}

void TCartPlayerControl::ExecutePlayerCommand(TPlayerCommand iCommand) {
    TUpdateBracket bracket(*this);
    // State and mode are read once, so the decision rests on the situation before the command. In
    // PFL mode the start and stop commands and their combinations act on PFL instead of the air;
    // pause, fade-out, reset, close and stepping ignore the mode.
    const TPlayerState state = StateValue();
    const bool pflMode = fPFLMode;
    auto togglePFL = [this] { SwitchPFL(!PFLValue()); };
    switch (iCommand) {
    case pcStart:
        // DoStart returns a value and SwitchPFL does not; the cast gives both branches the type
        // void, as the conditional operator requires.
        pflMode ? SwitchPFL(true) : (void)DoStart();
        break;
    case pcPause:
        DoPause();
        break;
    case pcStop:
        if (pflMode) {
            SwitchPFL(false);
        } else if (FadesOnStop()) {
            DoFadeOut();
        } else {
            // Stops and rewinds without stepping the stack. Stop issues this very command and
            // steps afterwards, so calling Stop from here would recurse.
            DoStop();
            DoReset();
        }
        break;
    case pcFadeOut:
        DoFadeOut();
        break;
    case pcStartPause:
        if (pflMode)
            togglePFL();
        else if (IsOneOf(state, {psPlaying, psEOF}))
            DoPause();
        else
            DoStart();
        break;
    // Pressed repeatedly, it first pauses a playing item and then stops it, as psPaused falls
    // through to StopAction. At psEOF it stops at once.
    case pcPauseStop:
        if (pflMode)
            SwitchPFL(false);
        else if (state == psPlaying)
            DoPause();
        else
            StopAction();
        break;
    case pcStartPauseStop:
        if (pflMode)
            togglePFL();
        else if (IsOneOf(state, {psLoaded, psPaused}))
            DoStart();
        else if (state == psPlaying)
            DoPause();
        else
            StopAction();
        break;
    // psError and psPaused count as running here, so the command ends such an item instead of
    // starting it again.
    case pcStartStop:
        if (pflMode)
            togglePFL();
        else if (IsOneOf(state, {psPlaying, psEOF, psError, psPaused}))
            StopAction();
        else
            DoStart();
        break;
    case pcStartFadeOut:
        if (pflMode)
            togglePFL();
        else if (IsOneOf(state, {psPlaying, psEOF, psError, psPaused}))
            DoFadeOut();
        else
            DoStart();
        break;
    case pcPFLOn:
        SwitchPFL(true);
        break;
    case pcPFLOff:
        SwitchPFL(false);
        break;
    case pcPFLOnOff:
        togglePFL();
        break;
    case pcReset:
        DoReset();
        break;
    case pcClose:
        Close();
        break;
    case pcNext:
        StepStack(1, false);
        break;
    case pcPrevious:
        StepStack(-1, false);
        break;
    case pcNone:
        break;
    }
}

void TCartPlayerControl::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    // Taken before the base class handles the message, which may let go of the source control at
    // its end; the sender could then no longer be matched.
    TRef<ISourceControl> onAir = GetOnAirSourceControl();
    TPlayerControl::HandleMessage(iMessage);
    if (IsDestroying()) return;
    // Only an end the player took as one: a late message of a paused and
    // restarted item must not stop it.
    if (iMessage->GetMessageType() == kMsgSourceControlEOF && onAir &&
        iMessage->GetSender() == onAir->GetObjectID() && StateValue() == psEOF)
        Stop();
}

void TCartPlayerControl::IncUpdateState() {
    TPlayerControl::IncUpdateState();
    // fStack is tested because updates can come before Setup has created it. Items are only loaded
    // into an empty cart, so adding to the stack does not disturb the loaded one.
    if (StateValue() == psEmpty && fStack && fStack->GetCount() > 0)
        OpenWithSource(fStack->GetItem(0), true, nullptr);
}

// XML.

TRef<IXMLElement> TCartPlayerControl::SaveAsXML(const TRef<IXMLDocument>& iDocument) {
    // Writes the stack first, then one element for each trigger that is set, with cart numbers
    // counted from 0. Start set for cart 0 and fade for cart 2 gives two elements, with players 0
    // and 2.
    TReadLock lock(*GetLock());
    TRef<IXMLElement> slot = iDocument->CreateElement(kCartSlotNodeName);
    slot->AppendChild(fStack->SaveAsXMLRenamed(iDocument, kCartStackNodeName, false));
    TRef<IXMLElement> triggers = iDocument->CreateElement(kCartTriggersNodeName);
    auto write = [&](const char* iType, int iPlayer) {
        TRef<IXMLElement> trigger = iDocument->CreateElement(kCartTriggerNodeName);
        trigger->SetAttribute(kCartTriggerTypeAttribute, iType);
        trigger->SetAttribute(kCartTriggerPlayerAttribute, std::to_string(iPlayer));
        triggers->AppendChild(trigger);
    };
    for (size_t n = 0; n < fStartTriggers.size(); ++n) {
        if (fStartTriggers[n]) write(kCartTriggerStart, static_cast<int>(n));
        if (fStopTriggers[n]) write(kCartTriggerStop, static_cast<int>(n));
        if (fFadeTriggers[n]) write(kCartTriggerFade, static_cast<int>(n));
    }
    slot->AppendChild(triggers);
    return slot;
}

void TCartPlayerControl::SetTriggerByType(const std::string& iType, int iPlayer) {
    // Stored numbers of carts this wall does not have are skipped.
    if (iPlayer < 0 || static_cast<size_t>(iPlayer) >= fStartTriggers.size()) return;
    // Only turns flags on, and an unknown type changes nothing.
    if (iType == kCartTriggerStart)
        SetStartTrigger(iPlayer, true);
    else if (iType == kCartTriggerStop)
        SetStopTrigger(iPlayer, true);
    else if (iType == kCartTriggerFade)
        SetFadeTrigger(iPlayer, true);
}

void TCartPlayerControl::ReadTriggers(const TRef<IXMLNode>& iTriggers) {
    for (const TRef<IXMLElement>& trigger : ChildElements(iTriggers))
        SetTriggerByType(trigger->GetAttribute(kCartTriggerTypeAttribute),
                         PlayerNumber(trigger->GetAttribute(kCartTriggerPlayerAttribute)));
}

void TCartPlayerControl::LoadFromXML(const TRef<IXMLNode>& iNode) {
    // Accepts three shapes: a slot element with stack or content and triggers, an empty slot that
    // just clears the cart, and a bare item element that carries its triggers as children. A cart
    // on air is left exactly as it is.
    TUpdateBracket bracket(*this);
    if (IsCartOnAir(StateValue())) return;
    TUpdateBracket stackBracket(*fStack);
    // Must precede the reading of triggers, because clearing away the loaded item resets them.
    fStack->Clear();
    // A cart still busy with its item (loading it) keeps it, as one on air
    // does: the slot's content would come after it and doubles on every load.
    if (fStack->GetCount() > 0) return;
    IFactory& factory = *GetInstance()->GetFactory();
    const std::string name = iNode->GetNodeName();
    if (name == kCartSlotNodeName) {
        for (const TRef<IXMLElement>& child : ChildElements(iNode)) {
            const std::string childName = child->GetNodeName();
            if (childName == kCartContentNodeName) {
                std::vector<TRef<IXMLElement>> content = ChildElements(child);
                // Only the first element inside the content node is taken as the item; an empty
                // node adds none.
                if (!content.empty()) fStack->Add(factory.CreatePlaylistItemFromXML(content.front()));
            } else if (childName == kCartStackNodeName) {
                fStack->LoadFromXML(child);
            } else if (childName == kCartTriggersNodeName) {
                ReadTriggers(child);
            }
        }
    } else if (name != kCartEmptySlotNodeName) {
        // Here the node itself is the item, and the cart number is the text of the trigger
        // element, not an attribute as in a slot.
        for (const TRef<IXMLElement>& child : ChildElements(iNode))
            if (child->GetNodeName() == kCartTriggerNodeName)
                SetTriggerByType(child->GetAttribute(kCartTriggerTypeAttribute),
                                 PlayerNumber(child->GetText()));
        fStack->Add(factory.CreatePlaylistItemFromXML(iNode));
    }
}

} // namespace korvandi
