/*
 * Drives one player slot through its states, from loading an item to on-air playback and
 * pre-listening. Requests and text commands are resolved against the current state in
 * ExecutePlayerCommand and given to the owner's handler, which is expected to come back through
 * the Do... operations, SwitchPFL or OpenWithSource. An asynchronous load runs on its own thread
 * and ends in a posted message, so its result is adopted in HandleMessage and not on the build
 * thread. The operations check fState first and ignore calls that do not fit it. State changes go
 * through SetState inside an update bracket, which keeps fields, change flags and notifications
 * together.
 */
#include "playout/player_control.h"

#include <fmt/printf.h>

#include <atomic>
#include <cstdlib>

#include "core/base/korvandi_reg_expr.h"
#include "core/base/simple_thread.h"
#include "core/base/text.h"
#include "core/config/remote_controller.h"
#include "core/instance/audio_device_list.h"
#include "core/object/base_list.h"
#include "core/object/message_dispatcher.h"
#include "core/object/persistent_list_item.h"
#include "playlist/items/playlist_item.h"

namespace korvandi {

namespace {

// Digits of a command; a number too long to read gives infinity, never a throw.
double Number(const std::string& iText) {
    return std::strtod(iText.c_str(), nullptr);
}

// The command prefix as a pattern that matches itself only.
std::string QuotePattern(std::string_view iText) {
    std::string result;
    for (char c : iText) {
        // Prefixes each character that has a meaning in a pattern with a backslash: "A+B" becomes
        // "A\+B", while "PLAYER 1-2" stays as it is.
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) result += '\\';
        result += c;
    }
    return result;
}

// Rethrows the stored exception, because its type and text can only be reached from a catch
// clause. Anything not derived from std::exception yields the fixed text.
std::string ExceptionText(std::exception_ptr iFailure) {
    try {
        std::rethrow_exception(iFailure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace

// One load on a thread of its own. The thread touches only this object; the
// player learns of the end through "PLAYERCONTROL_BUILDREADY".
struct TPlayerControl::TBuild {
    // The inputs are filled in before the thread starts and belong to it until Done is set. Thread
    // is declared last so that it is destroyed first, while the members Execute uses still exist.
    TRef<IInstanceData> Instance;
    TRef<IPlaylistItem> Item;
    TRef<IAudioDevice> Device;
    TRef<IAudioDeviceList> RegionDevices;
    TMessageHandle Handle = 0;
    TRef<ISourceControl> Result;
    std::string Error;
    std::atomic<bool> Done{false};
    std::unique_ptr<TSimpleThread> Thread;

    // Runs on the build thread. A failure is kept as text with Result left null, which is how
    // BuildReady tells the two outcomes apart; no exception from Create leaves the thread.
    void Execute() {
        try {
            Result = TOnAirSourceControl::Create(Instance, Item, Device, RegionDevices);
        } catch (...) {
            Result.Reset();
            Error = ExceptionText(std::current_exception());
        }
        Item.Reset();
        Device.Reset();
        RegionDevices.Reset();
        // The release store pairs with the acquire load in BuildReady: whoever sees Done as true
        // also sees Result and Error complete. Nothing may write to them after this line.
        Done.store(true, std::memory_order_release);
        // Posted only after Done is set. In the other order BuildReady could run, find the load
        // unfinished and return, and with no second message the player would stay in psLoading.
        Instance->GetMessageDispatcher()->PostMessage(Handle,
                                                      TBaseMessage::Create(kMsgPlayerControlBuildReady, 0));
    }
};

TPlayerControl::TPlayerControl(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}

// Defined here and not in the header because destroying the TBuild pointers needs the complete
// type, which only this file has.
TPlayerControl::~TPlayerControl() = default;

void TPlayerControl::Setup(int iIndex) {
    fIndex = iIndex;
    if (TRef<IRemoteController> remote = GetInstance()->GetRemoteController())
        remote->AddObserver(GetMessageHandle());
}

void TPlayerControl::BeforeDestruction() {
    // From here on HandleMessage returns right after its base call, so a message still on its way
    // can no longer load or change anything.
    MarkDestroying();
    // Waits for a running load; its result goes with it.
    std::unique_ptr<TBuild> build;
    std::vector<std::unique_ptr<TBuild>> abandoned;
    {
        // The loads are only moved out inside the bracket and destroyed after it, so the wait for
        // their threads does not happen within the bracket. It also leaves fBuild empty for the
        // Unload that DoClose runs.
        TUpdateBracket bracket(*this);
        build = std::move(fBuild);
        abandoned = std::move(fAbandoned);
    }
    build.reset();
    abandoned.clear();
    if (TRef<IRemoteController> remote = GetInstance()->GetRemoteController())
        remote->RemoveObserver(GetMessageHandle());
    DoClose();
    TUpdateObject::BeforeDestruction();
}

// The common head of the player's messages. Callers append their own values behind these three, so
// order and count are part of the message layout that receivers index into.
TVariantArray TPlayerControl::Identity() const {
    return {TVariant(static_cast<uint8_t>(fKind)), TVariant(static_cast<int32_t>(fPlaylistIndex)),
            TVariant(static_cast<int32_t>(fIndex))};
}

void TPlayerControl::SetState(TPlayerState iValue) {
    TUpdateBracket bracket(*this);
    // Setting the same state again sends no message and raises no flag.
    if (fState == iValue) return;
    const TPlayerState old = fState;
    fState = iValue;
    TVariantArray data = Identity();
    data.push_back(TVariant(static_cast<uint8_t>(old)));
    data.push_back(TVariant(static_cast<uint8_t>(iValue)));
    NotifyWithData(kMsgPlayerControlStateChange, std::move(data));
    AddChangeFlags(cdPOther);
}

void TPlayerControl::NotifyChange() {
    // Read before the base call, so the decision does not depend on what the base does with the
    // flags.
    const bool changed = GetChangeFlags() != 0;
    TUpdateObject::NotifyChange();
    if (changed) NotifyWithData(kMsgPlayerControlChange, Identity());
}

void TPlayerControl::IncUpdateState() {
    TUpdateObject::IncUpdateState();
    // Volume, options, EOF warning and auto fade-out all raise one of these two flags, so their
    // setters need not touch the source controls themselves.
    if ((GetChangeFlags() & (cdPVolume | cdPOptions)) != 0) ApplySourceSettings();
}

// Does not change fPFL itself: the flag follows only when the owner's handler calls SwitchPFL.
// Without a handler the call has no effect.
void TPlayerControl::SetPFL(bool iValue) {
    TUpdateBracket bracket(*this);
    if (fPFL && !iValue)
        ExecutePlayerCommand(pcPFLOff);
    else if (!fPFL && iValue)
        ExecutePlayerCommand(pcPFLOn);
}

TTimeValue TPlayerControl::GetPosition() {
    // The local reference is taken under the lock and keeps the control alive for the call, even
    // if the player unloads meanwhile.
    TRef<ISourceControl> control = GetOnAirSourceControl();
    return control ? control->GetPosition() : 0;
}

bool TPlayerControl::GetHookMode() {
    TReadLock lock(*fLock);
    return fState == psLoaded ? fOptions.Contains(poHookMode) : fHookModeLatched;
}

TRef<IAudioSource> TPlayerControl::GetSource() {
    TRef<ISourceControl> control = GetOnAirSourceControl();
    return control ? control->GetSource() : nullptr;
}

TRef<ISourceControl> TPlayerControl::GetPFLSourceControl() {
    TUpdateBracket bracket(*this);
    // One control is kept and reused, so the choice of output below is made only when it is
    // created.
    if (fPFLSourceControl) return fPFLSourceControl;
    if (!fItem) throw Exception(kPlayerNoItem);
    // With PFL on the playback output, a player that does not sound pre-listens there.
    const bool onAirOutput =
        fOptions.Contains(poPFLOutputPlayback) && IsOneOf(fState, {psLoaded, psEOF, psPaused, psStopped});
    try {
        fPFLSourceControl = TPFLSourceControl::Create(GetInstance(), fItem, GetDevice(!onAirOutput),
                                                      GetRegionDevices(!onAirOutput));
        fPFLSourceControl->AddObserver(GetMessageHandle());
    } catch (...) {
        // Covers a failure in AddObserver too, when the member is already set; a half-connected
        // control would otherwise be returned by the next call.
        ReleasePFLSourceControl();
        throw Exception(fmt::sprintf(kPlayerErrorOpeningPFL, ExceptionText(std::current_exception())));
    }
    return fPFLSourceControl;
}

TRef<IAudioSource> TPlayerControl::GetPFLSource() {
    return GetPFLSourceControl()->GetSource();
}

bool TPlayerControl::IsAfterStartNext() {
    TRef<ISourceControl> control = GetOnAirSourceControl();
    return control && control->IsAfterStartNext();
}

bool TPlayerControl::IsAfterEOFWarning() {
    TReadLock lock(*fLock);
    if (!fItem || !fItem->IsCueable()) return false;
    TRef<ISourceControl> control;
    // On-air playback takes precedence: PFL counts only while the player is neither playing nor
    // fading.
    if (fState == psPlaying || fState == psFading)
        control = fOnAirSourceControl;
    else if (fPFL)
        control = fPFLSourceControl;
    if (!control) return false;
    // With a display end of 180 and a warning of 10 this turns true once the position exceeds 170;
    // at exactly 170 it is still false.
    return control->GetSource()->GetPosition() > fItem->GetEffectiveDisplayEnd() - fEOFWarning;
}

void TPlayerControl::Open(const TRef<IPlaylistItem>& iItem, const TRef<ISourceControl>& iSourceControl) {
    if (fOnOpen) fOnOpen(*this, iItem, iSourceControl);
}

void TPlayerControl::CanOpen(const TRef<IPlaylistItem>& iItem, bool& ioAccept) {
    if (fOnCanOpen) fOnCanOpen(*this, iItem, ioAccept);
}

void TPlayerControl::ReleaseItem() {
    TUpdateBracket bracket(*this);
    if (!fItem) return;
    fItem->RemoveObserver(GetMessageHandle());
    fItem.Reset();
    AddChangeFlags(cdPItem);
}

void TPlayerControl::ExecutePlayerCommand(TPlayerCommand iCommand) {
    if (!fOnCommand) return;
    // The toggle is resolved and the handler called in the same bracket, so the handler acts on
    // the state the choice was based on.
    TUpdateBracket bracket(*this);
    TPlayerCommand command = iCommand;
    switch (iCommand) {
    case pcStartPause:
        command = IsOneOf(fState, {psPlaying, psEOF}) ? pcPause : pcStart;
        break;
    case pcPauseStop:
        command = fState == psPlaying ? pcPause : pcStop;
        break;
    case pcStartPauseStop:
        // Repeated calls on a loaded item alternate between start and pause: psLoaded gives start,
        // psPlaying pause, psPaused start again. The remaining states, such as psFading or psEOF,
        // give stop.
        command = IsOneOf(fState, {psEmpty, psLoaded, psPaused}) ? pcStart
                  : fState == psPlaying                          ? pcPause
                                                                 : pcStop;
        break;
    case pcStartStop:
        command = IsOneOf(fState, {psPlaying, psEOF, psError, psPaused}) ? pcStop : pcStart;
        break;
    case pcStartFadeOut:
        command = IsOneOf(fState, {psPlaying, psEOF, psError, psPaused}) ? pcFadeOut : pcStart;
        break;
    case pcPFLOnOff:
        command = fPFL ? pcPFLOff : pcPFLOn;
        break;
    default:
        break;
    }
    fOnCommand(*this, command);
}

// Loading.

void TPlayerControl::OpenWithSource(const TRef<IPlaylistItem>& iItem, bool iAsync,
                                    const TRef<ISourceControl>& iSourceControl) {
    TUpdateBracket bracket(*this);
    // Other states are ignored without an error, so a loaded player must be unloaded before it can
    // take a new item.
    if (fPFL || !(fState == psEmpty || fState == psError)) return;
    // Set before the load ends, so the item is already visible during psLoading and stays visible
    // after a failure. The player observes it only from AttachSourceControl on.
    fItem = iItem;
    AddChangeFlags(cdPItem);
    if (iSourceControl) {
        try {
            TRef<IAudioDevice> device = GetDevice(false);
            TRef<IAudioDeviceList> regionDevices = GetRegionDevices(false);
            TRef<IAudioSource> source = iSourceControl->GetSource();
            if (source->CanChangeDevice(device, regionDevices)) {
                source->ChangeDevice(device, regionDevices);
                AttachSourceControl(iSourceControl);
                // An adopted control leaves the player in psLoaded at once, even with iAsync.
                return;
            }
        } catch (...) {
            // A prebuffered source that cannot move is built anew below.
        }
    }
    try {
        if (iAsync) {
            // Needed before the result arrives, since BuildReady adopts a load only in psLoading.
            SetState(psLoading);
            // Moved aside and not destroyed, because destroying a load waits for its thread.
            if (fBuild) fAbandoned.push_back(std::move(fBuild));
            auto build = std::make_unique<TBuild>();
            build->Instance = GetInstance();
            build->Item = iItem;
            build->Device = GetDevice(false);
            build->RegionDevices = GetRegionDevices(false);
            build->Handle = GetMessageHandle();
            // The address stays valid when the owning pointer moves to fBuild or fAbandoned, since
            // only the pointer moves and not the object.
            TBuild* raw = build.get();
            build->Thread = std::make_unique<TSimpleThread>(
                true, [raw] { raw->Execute(); }, "PlayerBuild", "TPlayerControl");
            fBuild = std::move(build);
            // Started last, when all inputs are set and fBuild already owns the object.
            fBuild->Thread->Start();
        } else {
            AttachSourceControl(
                TOnAirSourceControl::Create(GetInstance(), iItem, GetDevice(false), GetRegionDevices(false)));
        }
    } catch (...) {
        fBuild.reset();
        fLastError = ExceptionText(std::current_exception());
        SetState(psError);
    }
}

// The message does not say which load it belongs to. If load A was given up and B is running, A's
// message removes A and leaves B alone, because B is not Done. If B is Done by then, it is adopted
// here and its own message later finds fBuild empty.
void TPlayerControl::BuildReady() {
    // Loads that were given up are finished with here, once their thread ended.
    std::erase_if(fAbandoned, [](const std::unique_ptr<TBuild>& b) { return b->Done.load(); });
    if (fState != psLoading || !fBuild || !fBuild->Done.load(std::memory_order_acquire)) return;
    std::unique_ptr<TBuild> build = std::move(fBuild);
    // Waits for the thread, which may still be inside PostMessage after setting Done.
    build->Thread.reset();
    if (build->Result) {
        try {
            AttachSourceControl(build->Result);
        } catch (...) {
            fLastError = ExceptionText(std::current_exception());
            SetState(psError);
        }
    } else {
        fLastError = build->Error;
        SetState(psError);
    }
}

void TPlayerControl::AttachSourceControl(const TRef<ISourceControl>& iSourceControl) {
    TUpdateBracket bracket(*this);
    // Removed before it is added again below, so that loading the same item does not leave two
    // subscriptions.
    if (fItem) fItem->RemoveObserver(GetMessageHandle());
    fItem = iSourceControl->GetItem();
    fOnAirSourceControl = iSourceControl;
    // The control gets the player's volume and options before psLoaded is announced, so a start
    // that follows already uses them.
    ApplySourceSettings();
    fOnAirSourceControl->AddObserver(GetMessageHandle());
    fItem->AddObserver(GetMessageHandle());
    AddChangeFlags(cdPItem);
    SetState(psLoaded);
}

// Copies the player's settings to whichever source controls exist. It runs on attaching and again
// after setting changes, so it must be harmless to repeat.
void TPlayerControl::ApplySourceSettings() {
    if (fOnAirSourceControl) {
        TUpdateBracket bracket(*fOnAirSourceControl);
        fOnAirSourceControl->SetVolume(fVolume);
        fOnAirSourceControl->SetEOFWarning(fEOFWarning);
        // The existing options are read and edited, not replaced, so those the player does not
        // manage keep their value.
        TSourceControlOptions options = fOnAirSourceControl->GetOptions();
        auto put = [&](TSourceControlOption o, bool on) { on ? options.Include(o) : options.Exclude(o); };
        put(scoHookMode, fOptions.Contains(poHookMode) || fHookModeLatched);
        put(scoAutoFadeOut, fAutoFadeOut);
        put(scoLogging, fOptions.Contains(poLogging));
        put(scoLoop, fOptions.Contains(poLoopAudio));
        fOnAirSourceControl->SetOptions(options);
    }
    // The pre-listening control gets only volume, hook mode and loop; EOF warning, auto fade-out
    // and logging concern the on-air control alone.
    if (fPFLSourceControl) {
        TUpdateBracket bracket(*fPFLSourceControl);
        fPFLSourceControl->SetVolume(fVolume);
        TSourceControlOptions options = fPFLSourceControl->GetOptions();
        auto put = [&](TSourceControlOption o, bool on) { on ? options.Include(o) : options.Exclude(o); };
        put(scoHookMode, fOptions.Contains(poHookMode));
        put(scoLoop, fOptions.Contains(poLoopAudio));
        fPFLSourceControl->SetOptions(options);
    }
}

// Transport.

bool TPlayerControl::DoStart(uint64_t iAtMicros) {
    TUpdateBracket bracket(*this);
    // While pre-listening, a start is refused unless the options allow PFL alongside playback.
    if (fPFL && !fOptions.Contains(poIndependentPFL)) return false;
    if (!IsOneOf(fState, {psLoaded, psPaused}) || !fOnAirSourceControl) return false;
    // Holds the hook mode of this start. GetHookMode reports it outside psLoaded, so switching the
    // option during playback does not change the answer.
    fHookModeLatched = fOptions.Contains(poHookMode);
    if (iAtMicros)
        fOnAirSourceControl->PlayAt(iAtMicros);
    else
        fOnAirSourceControl->Play();
    SetState(psPlaying);
    TVariantArray data = Identity();
    data.push_back(TVariant(fItem));
    NotifyWithData(kMsgPlayerControlStart, std::move(data));
    return true;
}

void TPlayerControl::DoStop() {
    TUpdateBracket bracket(*this);
    if (!IsOneOf(fState, {psPlaying, psFading, psEOF, psPaused}) || !fOnAirSourceControl) return;
    // Taken before Stop, so the message reports the playback that ends here.
    const TTimeValue d = fOnAirSourceControl->GetPlaybackDuration();
    fOnAirSourceControl->Stop();
    // Paused and EOF players have already sent their stop message, from DoPause or HandleMessage;
    // a second one would report the same playback twice.
    if (IsOneOf(fState, {psPlaying, psFading})) {
        TVariantArray data = Identity();
        data.push_back(TVariant(d));
        data.push_back(TVariant(fItem));
        NotifyWithData(kMsgPlayerControlStop, std::move(data));
    }
    SetState(psStopped);
}

bool TPlayerControl::DoPause() {
    TUpdateBracket bracket(*this);
    if (!IsOneOf(fState, {psPlaying, psFading}) || !fOnAirSourceControl) return false;
    const TTimeValue d = fOnAirSourceControl->GetPlaybackDuration();
    fOnAirSourceControl->Pause();
    TVariantArray data = Identity();
    data.push_back(TVariant(d));
    data.push_back(TVariant(fItem));
    NotifyWithData(kMsgPlayerControlStop, std::move(data));
    SetState(psPaused);
    return true;
}

void TPlayerControl::DoReset() {
    TUpdateBracket bracket(*this);
    // Playing and fading are not accepted: such a player has to be paused or stopped first.
    if (!IsOneOf(fState, {psEOF, psPaused, psStopped}) || !fOnAirSourceControl) return;
    fOnAirSourceControl->Stop();
    SetState(psLoaded);
}

void TPlayerControl::DoFadeOut() {
    TUpdateBracket bracket(*this);
    if (fState != psPlaying || !fOnAirSourceControl) return;
    fOnAirSourceControl->FadeOut();
    // Set at once, so the control's own fade message finds psFading and has nothing left to do.
    SetState(psFading);
}

void TPlayerControl::DoClose() {
    TUpdateBracket bracket(*this);
    Unload();
}

void TPlayerControl::ReleaseOnAirSourceControl() {
    if (!fOnAirSourceControl) return;
    // Others may still hold the control, so dropping the reference alone would not end its
    // messages to this player.
    fOnAirSourceControl->RemoveObserver(GetMessageHandle());
    fOnAirSourceControl.Reset();
}

void TPlayerControl::ReleasePFLSourceControl() {
    if (!fPFLSourceControl) return;
    fPFLSourceControl->RemoveObserver(GetMessageHandle());
    fPFLSourceControl.Reset();
}

void TPlayerControl::Unload() {
    TUpdateBracket bracket(*this);
    // Must come first: SwitchPFL ignores an empty player, and it needs the PFL control, which
    // cannot be created once the item is gone.
    SwitchPFL(false);
    ReleaseOnAirSourceControl();
    ReleasePFLSourceControl();
    ReleaseItem();
    // A load still running is given up: its result will not be adopted.
    if (fBuild) fAbandoned.push_back(std::move(fBuild));
    SetState(psEmpty);
    TPlayerControlOptions options = fOptions;
    if (options.Contains(poResetLoop)) options.Exclude(poLoopAudio);
    if (options.Contains(poResetHook)) options.Exclude(poHookMode);
    // Raises the options flag only if a reset option really changed something.
    if (!(options == fOptions)) {
        fOptions = options;
        AddChangeFlags(cdPOptions);
    }
}

void TPlayerControl::SwitchPFL(bool iOn) {
    TUpdateBracket bracket(*this);
    if (iOn == fPFL || fState == psEmpty || fState == psError) return;
    // Creates the control if there is none, so this can raise; fPFL is still unchanged then.
    TRef<ISourceControl> pfl = GetPFLSourceControl();
    if (iOn) {
        if (!fOptions.Contains(poIndependentPFL) && !IsOneOf(fState, {psLoaded, psPaused, psStopped})) return;
        // Goes through the owner's handler, which may take a paused or stopped player back to
        // psLoaded. The state is therefore read again below.
        ExecutePlayerCommand(pcReset);
        // A player that is still busy after the reset, for example playing, gets EndMon instead of
        // a normal Play.
        if (fOptions.Contains(poIndependentPFLEndMon) && !IsOneOf(fState, {psLoaded, psPaused, psStopped}))
            pfl->EndMon(-1);
        else
            pfl->Play();
        fPFL = true;
        if (TRef<IRemoteController> remote = GetInstance()->GetRemoteController()) remote->BeginPFL();
        NotifyWithData(kMsgPlayerControlPFLOn, Identity());
    } else {
        pfl->Stop();
        if (TRef<IAudioSource> source = pfl->GetSource();
            source && source->GetCapabilities().Contains(ascCueMode))
            source->CueModeOff();
        // With this option the output depends on the state when the control was created, so it is
        // dropped and the next PFL chooses again.
        if (fOptions.Contains(poPFLOutputPlayback)) ReleasePFLSourceControl();
        fPFL = false;
        if (TRef<IRemoteController> remote = GetInstance()->GetRemoteController()) remote->EndPFL();
        NotifyWithData(kMsgPlayerControlPFLOff, Identity());
    }
    AddChangeFlags(cdPOther);
}

// Messages and commands.

bool TPlayerControl::OnAirSounding() {
    const TSourceControlState state = fOnAirSourceControl->GetState();
    return state == scsPlaying || state == scsFading;
}

void TPlayerControl::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TUpdateObject::HandleMessage(iMessage);
    if (IsDestroying()) return;
    const std::string type = iMessage->GetMessageType();
    const TObjectID sender = iMessage->GetSender();
    // Comparing senders discards messages that a control sent before it was released or replaced.
    const bool fromOnAir = fOnAirSourceControl && sender == fOnAirSourceControl->GetObjectID();
    const bool fromPFL = fPFLSourceControl && sender == fPFLSourceControl->GetObjectID();
    if (type == kMsgExecute) {
        if (iMessage->GetDataCount() > 0) ExecuteCommand(iMessage->GetData(0).AsString());
    } else if (type == kMsgPlayerControlBuildReady) {
        BuildReady();
    } else if (type == kMsgSourceControlEOF) {
        // The control's own state is asked too: a message that was under way
        // while the player was paused and started again is stale.
        if (fromOnAir && IsOneOf(fState, {psPlaying, psFading}) && !OnAirSounding()) {
            TVariantArray data = Identity();
            // The message carries the playback duration; without data it counts as 0.
            data.push_back(iMessage->GetDataCount() > 0 ? iMessage->GetData(0) : TVariant(0.0));
            data.push_back(TVariant(fItem));
            NotifyWithData(kMsgPlayerControlStop, std::move(data));
            SetState(psEOF);
        } else if (fromPFL && fOptions.Contains(poAutoStopPFL)) {
            SwitchPFL(false);
        }
    } else if (type == kMsgSourceControlStartNext) {
        // The player's own fields do not change here, but the flags cause a change message, after
        // which observers can ask IsAfterStartNext again.
        if (fromOnAir && fState == psPlaying) AddChangeFlags(kAllChangeFlags);
    } else if (type == kMsgSourceControlFade) {
        // Catches a fade the control began by itself. Its state is checked as well, so a late
        // message does not mark a player as fading that no longer is.
        if (fromOnAir && fState == psPlaying && fOnAirSourceControl->GetState() == scsFading)
            SetState(psFading);
    } else if (type == kMsgSourceControlEOFWarning) {
        if (fromOnAir) NotifyWithData(kMsgPlayerControlEOFWarning, Identity());
    } else if (type == kMsgPlaylistItemChange) {
        Notify(kMsgPlayerControlItemChange);
    }
}

void TPlayerControl::ExecuteCommand(const std::string& iCommand) {
    TUpdateBracket bracket(*this);
    // Each pattern continues with a blank, so "PLAYER 1-1" does not accept a command for "PLAYER
    // 1-12".
    const std::string prefix = "^" + QuotePattern(fCommandID);
    TKorvandiRegExpr re;
    auto match = [&](const char* iRest) { return MatchRegExpr(re, prefix + iRest, iCommand); };
    // Percentages are linear gain, stored as dB: 50% passes 0.5 to LinearToDB.
    if (match(" VOLUME\\s+(\\d+)%$")) {
        SetVolume(LinearToDB(static_cast<float>(Number(re.Match(1)) / 100)));
    } else if (match(" VOLUME\\s+\\+(\\d+)%$")) {
        SetVolume(LinearToDB(static_cast<float>(DBToLinear(fVolume) + Number(re.Match(1)) / 100)));
    } else if (match(" VOLUME\\s+\\-(\\d+)%$")) {
        double gain = DBToLinear(fVolume) - Number(re.Match(1)) / 100;
        // Keeps the gain from going negative, which has no value in dB: 0.05 minus 0.10 becomes 0.
        if (gain < 0) gain = 0;
        SetVolume(LinearToDB(static_cast<float>(gain)));
    } else if (match(" VOLUME\\s+((\\-)?\\d+(\\.\\d+)?)$")) {
        SetVolume(static_cast<float>(StrToFloatAnySeparator(re.Match(1))));
    } else if (match(" VOLUME\\s+(\\d+)/(\\d+)(/(%|dB)(/(\\-?\\d+)/(\\-?\\d+))?)?")) {
        const double a = Number(re.Match(1));
        const double b = Number(re.Match(2));
        // A maximum of zero would divide by zero; the command is dropped and the volume stays.
        if (b == 0) return;
        const bool dB = SameText(re.Match(4), "dB");
        const bool range = !re.Match(5).empty();
        const double min = range ? Number(re.Match(6)) : dB ? -60 : 0;
        const double max = range ? Number(re.Match(7)) : dB ? 0 : 100;
        const double value = a / b * (max - min) + min;
        SetVolume(dB ? static_cast<float>(value) : LinearToDB(static_cast<float>(value / 100)));
    } else if (match(" OPTION\\s+(.*)\\s+(ON|OFF|ON/OFF)$")) {
        const std::string name = re.Match(1);
        const std::string action = re.Match(2);
        TPlayerControlOptions options = fOptions;
        for (int o = 0; o < EnumCount<TPlayerControlOption>; ++o) {
            const auto option = static_cast<TPlayerControlOption>(o);
            // Options outside the mask are skipped, so a command naming one leaves the options as
            // they were.
            if (!fCommandOptionsMask.Contains(option) || !SameText(PlayerControlOptionToStr(option), name))
                continue;
            // "ON/OFF" toggles: it switches on only what is off now.
            const bool on = action == "ON" || (action == "ON/OFF" && !options.Contains(option));
            on ? options.Include(option) : options.Exclude(option);
        }
        SetOptions(options);
    } else {
        // Relies on the commands from pcStart to pcPrevious being consecutive in the enumeration.
        // The display name is the command word, and a text that matches none is ignored.
        for (int c = pcStart; c <= pcPrevious; ++c) {
            const auto command = static_cast<TPlayerCommand>(c);
            if (match((" " + QuotePattern(PlayerCommandToDisplayName(command)) + "$").c_str())) {
                ExecutePlayerCommand(command);
                return;
            }
        }
    }
}

} // namespace korvandi
