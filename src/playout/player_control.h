#pragma once

// Players: a slot that holds one item, builds its on-air source control on
// the player's output and runs it through the player states; it pre-listens
// its item through a second source control on the PFL output, keeps the
// player's settings and obeys the text commands addressed to it ("PLAYER
// 1-2 START", "CARTWALL 3 PFL ON"). What a player command means is left to
// the owner's command handler (the playback control for playlist players);
// the owner then calls the transport operations DoStart, DoStop ...

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/enums_player.h"
#include "core/base/value_conversions.h"
#include "core/contracts/audio_contracts.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/update_object.h"
#include "playout/source_control.h"

namespace korvandi {

class TPlayerControl;

// Change flags of players.
inline constexpr uint32_t cdPOther = 0x1;
inline constexpr uint32_t cdPVolume = 0x2;
inline constexpr uint32_t cdPItem = 0x4;
inline constexpr uint32_t cdPOptions = 0x8;

// Message types of players. Unless said otherwise the data start with the
// player's kind (byte), playlist index and player index (integers).
// ... old state, new state (bytes).
inline constexpr const char* kMsgPlayerControlStateChange = "PLAYERCONTROL_STATECHANGE";
// After the standard change message.
inline constexpr const char* kMsgPlayerControlChange = "PLAYERCONTROL_CHANGE";
// ... the item.
inline constexpr const char* kMsgPlayerControlStart = "PLAYERCONTROL_START";
// ... the playback duration in seconds (double), the item.
inline constexpr const char* kMsgPlayerControlStop = "PLAYERCONTROL_STOP";
inline constexpr const char* kMsgPlayerControlEOFWarning = "PLAYERCONTROL_EOFWARNING";
inline constexpr const char* kMsgPlayerControlPFLOn = "PLAYERCONTROL_PFLON";
inline constexpr const char* kMsgPlayerControlPFLOff = "PLAYERCONTROL_PFLOFF";
// No data: the loaded item changed.
inline constexpr const char* kMsgPlayerControlItemChange = "PLAYERCONTROL_ITEMCHANGE";
// No data, sender 0: the build thread's result is ready (to the player itself).
inline constexpr const char* kMsgPlayerControlBuildReady = "PLAYERCONTROL_BUILDREADY";

// The options the player starts with (76921).
inline constexpr TPlayerControlOptions kDefaultPlayerControlOptions{
    poAutoLoad,        poAutoUnloadSTOP, poAutoUnloadEOF, poAutoStopOnEOF,       poAutoReleasePause,
    poUseInAutomation, poHistoryOnClose, poLogging,       poIndependentPFLEndMon};

inline constexpr const char* kPlayerNoItem = "No item";
inline constexpr const char* kPlayerErrorOpeningPFL = "Error opening PFL source: %s";

class IPlayerControl : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{0235F31F-3CAA-49E0-8CA5-0BAFBC944F23}");
    virtual TPlayerState GetState() = 0;
    virtual TRef<IPlaylistItem> GetItem() = 0;
    virtual std::string GetCaption() = 0;
    virtual void SetCaption(const std::string& iValue) = 0;
    virtual TColor GetColor() = 0;
    virtual void SetColor(TColor iValue) = 0;
    virtual bool GetPFL() = 0;
    // Through the command handler (pcPFLOn / pcPFLOff).
    virtual void SetPFL(bool iValue) = 0;
    // 0 without an on-air source control.
    virtual TTimeValue GetPosition() = 0;
    virtual bool GetIsNext() = 0;
    virtual void SetIsNext(bool iValue) = 0;
    virtual bool GetAutoFadeOut() = 0;
    virtual void SetAutoFadeOut(bool iValue) = 0;
    // Loaded: the hook-mode option; otherwise the hook mode of the last start.
    virtual bool GetHookMode() = 0;
    // From 0.
    virtual int GetIndex() = 0;
    // The owning playlist's index from 0; -1 for carts.
    virtual int GetPlaybackControlIndex() = 0;
    // "PLAYER 1-2", "CARTWALL 3".
    virtual std::string GetCommandID() = 0;
    virtual TRef<IAudioSource> GetSource() = 0;
    virtual TRef<ISourceControl> GetOnAirSourceControl() = 0;
    // Created on demand; raises kPlayerNoItem without an item and
    // kPlayerErrorOpeningPFL when the source cannot be built.
    virtual TRef<ISourceControl> GetPFLSourceControl() = 0;
    virtual TRef<IAudioSource> GetPFLSource() = 0;
    virtual TTimeValue GetEOFWarning() = 0;
    virtual void SetEOFWarning(TTimeValue iValue) = 0;
    // dB.
    virtual float GetVolume() = 0;
    virtual void SetVolume(float iValue) = 0;
    virtual TPlayerControlOptions GetOptions() = 0;
    virtual void SetOptions(TPlayerControlOptions iValue) = 0;
    virtual bool IsAfterStartNext() = 0;
    virtual bool IsAfterEOFWarning() = 0;
    // Hands the item (and a prebuffered source control, may be null) to the owner's open handler.
    virtual void Open(const TRef<IPlaylistItem>& iItem, const TRef<ISourceControl>& iSourceControl) = 0;
    virtual void Close() = 0;
    // Unsubscribes from the item and drops it; the state stays.
    virtual void ReleaseItem() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Reset() = 0;
    virtual void FadeOut() = 0;
    // Asks the owner's can-open handler; ioAccept is left as it is without one.
    virtual void CanOpen(const TRef<IPlaylistItem>& iItem, bool& ioAccept) = 0;
    // The text of the last load failure.
    virtual std::string GetErrorMessage() = 0;
    // Resolves the toggle commands from the state and calls the command handler.
    virtual void ExecutePlayerCommand(TPlayerCommand iCommand) = 0;
};

// The handlers an owner installs on its players. They run inside the
// player's update bracket (the command handler) or on the caller's thread.
using TPlayerCommandHandler = std::function<void(TPlayerControl& iPlayer, TPlayerCommand iCommand)>;
using TPlayerCanOpenHandler =
    std::function<void(TPlayerControl& iPlayer, const TRef<IPlaylistItem>& iItem, bool& ioAccept)>;
using TPlayerOpenHandler = std::function<void(TPlayerControl& iPlayer, const TRef<IPlaylistItem>& iItem,
                                              const TRef<ISourceControl>& iSourceControl)>;

// The base of playlist players and carts. A derived class describes itself
// with a default queue (its messages arrive on the dispatch thread), fills in
// kind, command ID and command options mask, and runs Setup in its maker.
class TPlayerControl : public TUpdateObject, public virtual IPlayerControl {
public:
    ~TPlayerControl() override;

    TPlayerState GetState() override { return GetLocked(fState); }
    TRef<IPlaylistItem> GetItem() override { return GetLocked(fItem); }
    // The item, for a caller that holds the lock the player shares.
    const IPlaylistItem* ItemUnderLock() const { return fItem.Get(); }
    std::string GetCaption() override { return GetLocked(fCaption); }
    void SetCaption(const std::string& iValue) override { SetChanged(fCaption, iValue, cdPOther); }
    TColor GetColor() override { return GetLocked(fColor); }
    void SetColor(TColor iValue) override { SetChanged(fColor, iValue, cdPOther); }
    bool GetPFL() override { return GetLocked(fPFL); }
    void SetPFL(bool iValue) override;
    TTimeValue GetPosition() override;
    bool GetIsNext() override { return GetLocked(fIsNext); }
    void SetIsNext(bool iValue) override { SetChanged(fIsNext, iValue, cdPOther); }
    bool GetAutoFadeOut() override { return GetLocked(fAutoFadeOut); }
    void SetAutoFadeOut(bool iValue) override { SetChanged(fAutoFadeOut, iValue, cdPOptions); }
    bool GetHookMode() override;
    int GetIndex() override { return fIndex; }
    int GetPlaybackControlIndex() override { return -1; }
    std::string GetCommandID() override { return GetLocked(fCommandID); }
    TRef<IAudioSource> GetSource() override;
    TRef<ISourceControl> GetOnAirSourceControl() override { return GetLocked(fOnAirSourceControl); }
    TRef<ISourceControl> GetPFLSourceControl() override;
    TRef<IAudioSource> GetPFLSource() override;
    TTimeValue GetEOFWarning() override { return GetLocked(fEOFWarning); }
    void SetEOFWarning(TTimeValue iValue) override { SetChanged(fEOFWarning, iValue, cdPOptions); }
    float GetVolume() override { return GetLocked(fVolume); }
    void SetVolume(float iValue) override { SetChanged(fVolume, iValue, cdPVolume); }
    TPlayerControlOptions GetOptions() override { return GetLocked(fOptions); }
    void SetOptions(TPlayerControlOptions iValue) override { SetChanged(fOptions, iValue, cdPOptions); }
    bool IsAfterStartNext() override;
    bool IsAfterEOFWarning() override;
    void Open(const TRef<IPlaylistItem>& iItem, const TRef<ISourceControl>& iSourceControl) override;
    void Close() override { ExecutePlayerCommand(pcClose); }
    void ReleaseItem() override;
    void Start() override { ExecutePlayerCommand(pcStart); }
    void Stop() override { ExecutePlayerCommand(pcStop); }
    void Pause() override { ExecutePlayerCommand(pcPause); }
    void Reset() override { ExecutePlayerCommand(pcReset); }
    void FadeOut() override { DoFadeOut(); }
    void CanOpen(const TRef<IPlaylistItem>& iItem, bool& ioAccept) override;
    std::string GetErrorMessage() override { return GetLocked(fLastError); }
    void ExecutePlayerCommand(TPlayerCommand iCommand) override;

    TPlayerType GetKind() const { return fKind; }
    // The options that the OPTION command may change.
    TPlayerControlOptions GetCommandOptionsMask() { return GetLocked(fCommandOptionsMask); }

    // Installed by the owner before the player is shared.
    void SetOnCommand(TPlayerCommandHandler iValue) { fOnCommand = std::move(iValue); }
    void SetOnCanOpen(TPlayerCanOpenHandler iValue) { fOnCanOpen = std::move(iValue); }
    void SetOnOpen(TPlayerOpenHandler iValue) { fOnOpen = std::move(iValue); }

    // The owner's operations; each runs inside the player's update bracket.
    // Loads the item: adopts the prebuffered source control when it can be
    // moved to this player's output, else builds one (on a thread of its own
    // with iAsync). A failure never raises: the player goes to psError.
    void OpenWithSource(const TRef<IPlaylistItem>& iItem, bool iAsync,
                        const TRef<ISourceControl>& iSourceControl);
    void AttachSourceControl(const TRef<ISourceControl>& iSourceControl);
    // iAtMicros: a moment of the process clock (MicroTickCount) at which the
    // item is to sound; 0 (or a moment past) starts it at once. The player
    // plays from the call on.
    bool DoStart(uint64_t iAtMicros = 0);
    void DoStop();
    bool DoPause();
    void DoReset();
    void DoFadeOut();
    void DoClose();
    void Unload();
    void SwitchPFL(bool iOn);

    // Runs a command text addressed to this player (its command ID and the rest).
    virtual void ExecuteCommand(const std::string& iCommand);

protected:
    explicit TPlayerControl(const TCreateArgs& iArgs);
    // The second construction step of the makers.
    void Setup(int iIndex);

    // The player's outputs: on air or for pre-listening. A new object on every call.
    virtual TRef<IAudioDevice> GetDevice(bool iPFL) = 0;
    virtual TRef<IAudioDeviceList> GetRegionDevices(bool iPFL) = 0;
    virtual void SetState(TPlayerState iValue);

    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void NotifyChange() override;
    void IncUpdateState() override;
    void BeforeDestruction() override;

    // Set by the derived constructors.
    TPlayerType fKind = ptOrdinaryPlayer;
    int fPlaylistIndex = -1;
    std::string fCommandID;
    TPlayerControlOptions fCommandOptionsMask;
    std::string fCaption;
    TColor fColor = 255;
    TTimeValue fEOFWarning = 10;
    TPlayerControlOptions fOptions = kDefaultPlayerControlOptions;

    // Inside the bracket.
    TPlayerState StateValue() const { return fState; }
    bool PFLValue() const { return fPFL; }

private:
    struct TBuild;

    void ApplySourceSettings();
    void ReleaseOnAirSourceControl();
    void ReleasePFLSourceControl();
    void BuildReady();
    bool OnAirSounding();
    TRef<ISourceControl> PFLSourceControl();
    TVariantArray Identity() const;

    int fIndex = 0;
    TPlayerState fState = psEmpty;
    TRef<ISourceControl> fOnAirSourceControl;
    TRef<ISourceControl> fPFLSourceControl;
    TRef<IPlaylistItem> fItem;
    bool fIsNext = false;
    float fVolume = 0;
    bool fPFL = false;
    std::string fLastError;
    TPlayerCommandHandler fOnCommand;
    TPlayerCanOpenHandler fOnCanOpen;
    TPlayerOpenHandler fOnOpen;
    bool fAutoFadeOut = false;
    bool fHookModeLatched = false;
    // The load running on a build thread, if any. Each load is its own object:
    // the result of a load that was given up is never adopted, its thread is
    // kept in fAbandoned until it has ended.
    std::unique_ptr<TBuild> fBuild;
    std::vector<std::unique_ptr<TBuild>> fAbandoned;
};

} // namespace korvandi
