#pragma once

// Carts: the players of the cart wall, for jingles, spots and effects fired by
// hand or by command ("CARTWALL 3 START"). Each cart plays from a small
// playlist of its own, its stack: stopping it rewinds the item or moves on to
// the next stack item. When a cart starts it may start, stop or fade other
// carts of the wall (its triggers, one of each kind per cart). In PFL mode its
// start-type commands pre-listen instead of playing. A cart is its own owner:
// it decides what each player command means.
//
// A cart's content as XML (the cart wall's "CartWall" element holds one per cart):
//   <CartSlot>
//     <Stack> ...the stack's items, as a playlist's... </Stack>
//     <Triggers><Trigger type="START" player="2"/> ... </Triggers>
//   </CartSlot>
// Read as well: <EmptySlot/>, <CartSlot><Content><PlaylistItem .../></Content></CartSlot>,
// and a bare item element with <Trigger type="STOP">2</Trigger> children.

#include <vector>

#include "playlist/playlist.h"
#include "playout/player_control.h"

namespace korvandi {

class IXMLDocument;
class IXMLElement;
class IXMLNode;
class TCartPlayerControl;

inline constexpr const char* kCartCommandIDFormat = "CARTWALL %d";
inline constexpr const char* kCartwallSection = "Cartwall";
inline constexpr const char* kCartItemNotPlayable = "Item is not playable.";

inline constexpr const char* kCartSlotNodeName = "CartSlot";
inline constexpr const char* kCartStackNodeName = "Stack";
inline constexpr const char* kCartTriggersNodeName = "Triggers";
inline constexpr const char* kCartTriggerNodeName = "Trigger";
inline constexpr const char* kCartContentNodeName = "Content";
inline constexpr const char* kCartEmptySlotNodeName = "EmptySlot";
inline constexpr const char* kCartTriggerTypeAttribute = "type";
inline constexpr const char* kCartTriggerPlayerAttribute = "player";
inline constexpr const char* kCartTriggerStart = "START";
inline constexpr const char* kCartTriggerStop = "STOP";
inline constexpr const char* kCartTriggerFade = "FADE";

// A cart in these states keeps its content: it is on air.
inline bool IsCartOnAir(TPlayerState iState) {
    return iState == psPlaying || iState == psFading;
}

class ICartPlayerControl : public virtual IPlayerControl {
public:
    static constexpr TGUID IID = GUID("{88422EDF-BEB9-4D1B-A4FE-AC5961467BCA}");
    virtual bool GetPFLMode() = 0;
    // Switching it off ends a running pre-listening.
    virtual void SetPFLMode(bool iValue) = 0;
    // iIndex: the other cart's index from 0; ERangeError outside the wall.
    virtual bool GetStartTrigger(int iIndex) = 0;
    virtual bool GetStopTrigger(int iIndex) = 0;
    virtual bool GetFadeTrigger(int iIndex) = 0;
    virtual void SetStartTrigger(int iIndex, bool iValue) = 0;
    virtual void SetStopTrigger(int iIndex, bool iValue) = 0;
    virtual void SetFadeTrigger(int iIndex, bool iValue) = 0;
    virtual TRef<IPlaylist> GetStack() = 0;
    // The loaded item's place in the stack, -1 without one.
    virtual int GetStackIndex() = 0;
    virtual void SetStackIndex(int iValue) = 0;
};

// A cart's stack. It shares the cart's lock, takes only playable items, and
// keeps the cart's loaded item while the cart sounds.
class TCartPlayerControlPlaylist final : public TPlaylist {
public:
    static const TClassInfo ClassInfo;
    explicit TCartPlayerControlPlaylist(const TCreateArgs& iArgs) : TPlaylist(iArgs) {}

    TRef<IBaseList> CreateEmpty() override;

    // The cart lets go of its stack: a stack that outlives it no longer calls it.
    void DetachCart();

private:
    friend class TCartPlayerControl;

    void ItemAdding(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) override;
    void ItemRemoving(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                      bool iClearing, bool& oAccept) override;
    void DoBeginUpdate() override;
    void DoEndUpdate() override;
    void NotifyChange() override;

    // Not counted: the cart owns the stack.
    TCartPlayerControl* fCart = nullptr;
    // Whether the outermost bracket open now opened the cart's too.
    bool fCartBracketOpen = false;
};

class TCartPlayerControl final : public TPlayerControl, public virtual ICartPlayerControl {
public:
    static const TClassInfo ClassInfo;
    explicit TCartPlayerControl(const TCreateArgs& iArgs) : TPlayerControl(iArgs) {}

    // iLock: the cart wall's lock, shared by all its carts and their stacks.
    // iCartCount: the number of carts of the wall, the length of the trigger arrays.
    static TRef<TCartPlayerControl> Create(const TRef<IInstanceData>& iInstance, TRef<IMutex> iLock,
                                           int iIndex, int iCartCount);

    // ICartPlayerControl
    bool GetPFLMode() override { return GetLocked(fPFLMode); }
    void SetPFLMode(bool iValue) override;
    bool GetStartTrigger(int iIndex) override { return GetTrigger(fStartTriggers, iIndex); }
    bool GetStopTrigger(int iIndex) override { return GetTrigger(fStopTriggers, iIndex); }
    bool GetFadeTrigger(int iIndex) override { return GetTrigger(fFadeTriggers, iIndex); }
    void SetStartTrigger(int iIndex, bool iValue) override { SetTrigger(fStartTriggers, iIndex, iValue); }
    void SetStopTrigger(int iIndex, bool iValue) override { SetTrigger(fStopTriggers, iIndex, iValue); }
    void SetFadeTrigger(int iIndex, bool iValue) override { SetTrigger(fFadeTriggers, iIndex, iValue); }
    TRef<IPlaylist> GetStack() override { return fStack; }
    int GetStackIndex() override;
    void SetStackIndex(int iValue) override;

    // The player operations as a cart understands them.
    void Open(const TRef<IPlaylistItem>& iItem, const TRef<ISourceControl>& iSourceControl) override;
    void Close() override;
    // Stops, then rewinds (a one-item stack) or loads the next stack item.
    void Stop() override;
    void CanOpen(const TRef<IPlaylistItem>& iItem, bool& ioAccept) override;
    void ExecutePlayerCommand(TPlayerCommand iCommand) override;

    // The "CartSlot" element, created in iDocument but not placed.
    TRef<IXMLElement> SaveAsXML(const TRef<IXMLDocument>& iDocument);
    // Reads a "CartSlot", an "EmptySlot" or an item element. A cart on air
    // keeps its content; any other cart is cleared first.
    void LoadFromXML(const TRef<IXMLNode>& iNode);

protected:
    TRef<IAudioDevice> GetDevice(bool iPFL) override;
    TRef<IAudioDeviceList> GetRegionDevices(bool iPFL) override;
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void IncUpdateState() override;
    void BeforeDestruction() override;

private:
    friend class TCartPlayerControlPlaylist;

    void Setup(int iIndex, int iCartCount);
    bool GetTrigger(const std::vector<bool>& iTriggers, int iIndex);
    void SetTrigger(std::vector<bool>& ioTriggers, int iIndex, bool iValue);
    void CheckTriggerIndex(const std::vector<bool>& iTriggers, int iIndex) const;
    void ResetTriggers();
    // Every change of the stack is a change of the cart (its update hook runs).
    void StackChanged();
    // Fade out when the item asks for it, else the cart's Stop.
    void StopAction();
    bool FadesOnStop();
    // Unloads and loads the stack item iOffset places away, wrapping around.
    void StepStack(int iOffset, bool iAsync);
    int StackIndexUnlocked();
    void ReadTriggers(const TRef<IXMLNode>& iTriggers);
    void SetTriggerByType(const std::string& iType, int iPlayer);

    TRef<TCartPlayerControlPlaylist> fStack;
    std::vector<bool> fStartTriggers;
    std::vector<bool> fStopTriggers;
    std::vector<bool> fFadeTriggers;
    bool fPFLMode = false;
};

} // namespace korvandi
