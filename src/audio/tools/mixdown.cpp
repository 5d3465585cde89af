/*
 * Turns a playlist into one audio file on a background thread. Start builds the mixer,
 * multiplexer, encoder and renderer in that order; the render thread then pulls blocks and hands
 * them to the encoder until the mix ends, a write fails or the thread is terminated. The end comes
 * back as a queued message carrying the run's number, and its handler tears the run down before it
 * tells the owner. fMutex covers the settings, the file names and the set-up and teardown of a
 * run, fTitleMutex the current title; where both are held, fMutex is taken first.
 */
#include "audio/tools/mixdown.h"

#include <fmt/printf.h>

#include <cmath>
#include <vector>

#include "audio/bass_audio.h"
#include "audio/sound/mixer.h"
#include "audio/sound/offline_renderer.h"
#include "audio/sound/sound_error.h"
#include "audio/stream_multiplexer.h"
#include "core/base/simple_thread.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/base/variant.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/object/factory.h"
#include "core/object/message_dispatcher.h"
#include "platform/exception.h"

namespace korvandi {

const TClassInfo TMixdownModule::ClassInfo = TClassInfo::Of<TMixdownModule>("TMixdownModule");

namespace {

constexpr const char* kDescription = "Mixdown";
constexpr const char* kCueSheetExtension = ".cue";

// A function-local static is built on first use, so the procedure can be set even while other
// files' static objects are still being initialised.
TMixdownModule::TShowProc& ShowProc() {
    static TMixdownModule::TShowProc proc;
    return proc;
}

// The name with its last extension replaced by iExtension (without a dot).
std::string ReplaceExtension(const std::string& iName, const std::string& iExtension) {
    const size_t slash = iName.find_last_of("/\\");
    const size_t dot = iName.rfind('.');
    // A dot counts only after the last slash or backslash: with "mp3", "a.b.wav" becomes
    // "a.b.mp3", while "mix.1/out" has no extension and becomes "mix.1/out.mp3".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? iName.substr(0, dot) : iName) + "." + iExtension;
}

} // namespace

TPlaylistItemTypes DefaultCueSheetItemTypes() {
    TPlaylistItemTypes types;
    for (int i = 0; i < EnumCount<TPlaylistItemType>; ++i)
        if (static_cast<TPlaylistItemType>(i) != pitWeather) types.Include(static_cast<TPlaylistItemType>(i));
    return types;
}

TMixdownSettings ReadMixdownSettings(IConfiguration& iConfig) {
    TMixdownSettings settings;
    // A fresh TMixdownSettings already holds region 0, which would otherwise be added to whatever
    // the configuration names.
    settings.Regions.clear();
    try {
        const TByteSet set =
            StrToByteSet(iConfig.ReadString(kMixdownCategory, kMixdownSection, kMixdownRegionsKey, "0"));
        for (size_t i = 0; i < set.size(); ++i)
            if (set.test(i)) settings.Regions.insert(static_cast<TRegion>(i));
    } catch (const std::exception&) {
        // An unreadable value falls back to region 0 alone. A value that parses to an empty set
        // raises nothing and leaves no region chosen.
        settings.Regions = {0};
    }
    settings.CueSheet = iConfig.ReadOnOff(kMixdownCategory, kMixdownSection, kMixdownCueSheetKey, false);
    settings.CueSheetItemTypes = ReadPlaylistItemTypes(
        iConfig, kMixdownCategory, kMixdownSection, DefaultCueSheetItemTypes(), kMixdownCueSheetItemTypesKey);
    return settings;
}

void WriteMixdownSettings(IConfiguration& iConfig, const TMixdownSettings& iSettings) {
    TByteSet set;
    for (TRegion region : iSettings.Regions)
        set.set(region);
    iConfig.WriteString(kMixdownCategory, kMixdownSection, kMixdownRegionsKey, ByteSetToStr(set));
    iConfig.WriteOnOff(kMixdownCategory, kMixdownSection, kMixdownCueSheetKey, iSettings.CueSheet);
    WritePlaylistItemTypes(iConfig, kMixdownCategory, kMixdownSection, DefaultCueSheetItemTypes(),
                           iSettings.CueSheetItemTypes, kMixdownCueSheetItemTypesKey);
}

std::string MixdownPositionText(TTimeValue iSeconds) {
    // Negative times count as 0 and fractions are cut, not rounded: 3725.9 gives 3725, shown as
    // "1:02:05".
    const int64_t total = static_cast<int64_t>(std::max<TTimeValue>(iSeconds, 0));
    return fmt::sprintf("%d:%02d:%02d", total / 3600, total / 60 % 60, total % 60);
}

// ---- TMixdown --------------------------------------------------------------

TMixdown::TMixdown(const TRef<IInstanceData>& iInstance, const TRef<IPlaylist>& iPlaylist)
    : fInstance(iInstance) {
    fItems = fInstance->GetFactory()->CreateMultiPlaylist();
    fItems->AddPlaylist(iPlaylist, 0, true, 0, 0, 0);
    // Taken once here, and the base GetProgress divides by from then on.
    fDuration = fItems->GetDuration();
    fEncoderSettings = CreateObject<TBassFileEncoderSettings>(fInstance);
    fSettings.CueSheetItemTypes = DefaultCueSheetItemTypes();
    // Without a dispatcher there is no queue, and Post then sends nothing.
    if (IMessageDispatcher* dispatcher = fInstance->GetMessageDispatcher())
        fQueue = dispatcher->CreateQueue(
            [this](const TRef<IBaseMessage>& iMessage) { HandleMessage(iMessage); }, false);
}

TMixdown::~TMixdown() {
    {
        // The render thread must be gone before the queue is deleted, because Run posts to it. A
        // failure to complete the file is dropped here; call Stop first to learn of it.
        std::lock_guard lock(fMutex);
        StopLocked();
    }
    if (IMessageDispatcher* dispatcher = fInstance->GetMessageDispatcher()) dispatcher->DeleteQueue(fQueue);
}

void TMixdown::LoadSettings() {
    TRef<IConfiguration> config = fInstance->GetConfig();
    if (!config) return;
    fEncoderSettings->LoadConfig(kMixdownCategory, kMixdownSection);
    // Read into a local first, so that fMutex is held only for the assignment and not during the
    // configuration access.
    const TMixdownSettings settings = ReadMixdownSettings(*config);
    std::lock_guard lock(fMutex);
    fSettings = settings;
}

void TMixdown::SaveSettings() {
    TRef<IConfiguration> config = fInstance->GetConfig();
    if (!config) return;
    fEncoderSettings->SaveConfig(kMixdownCategory, kMixdownSection);
    WriteMixdownSettings(*config, GetSettings());
}

TMixdownSettings TMixdown::GetSettings() {
    std::lock_guard lock(fMutex);
    return fSettings;
}

void TMixdown::SetSettings(const TMixdownSettings& iValue) {
    std::lock_guard lock(fMutex);
    fSettings = iValue;
}

void TMixdown::SetRegionChecked(int iIndex, bool iChecked) {
    if (iIndex < 0 || iIndex > 255) return;
    std::lock_guard lock(fMutex);
    if (iChecked)
        fSettings.Regions.insert(static_cast<TRegion>(iIndex));
    else
        fSettings.Regions.erase(static_cast<TRegion>(iIndex));
}

std::string TMixdown::GetFileName() {
    std::lock_guard lock(fMutex);
    return fFileName;
}

void TMixdown::SetFileName(const std::string& iValue) {
    std::lock_guard lock(fMutex);
    fFileName = iValue;
}

void TMixdown::FormatChanged() {
    const std::string extension = fEncoderSettings->GetExtension();
    std::lock_guard lock(fMutex);
    if (!fFileName.empty()) fFileName = ReplaceExtension(fFileName, extension);
}

void TMixdown::Start() {
    std::lock_guard lock(fMutex);
    if (fThread) return;
    if (fFileName.empty()) throw Exception(Translate(kSelectOutputFileFirst));
    try {
        // Rate and channel count must stay those given to the encoder below; Run sizes its buffer
        // by the same channel count and GetPosition divides by the same rate. A failure here
        // leaves nothing to undo, so it stands outside the second try.
        fMixer = TMixer::Create({kMixdownSampleRate, kMixdownChannels}, {.EndWhenEmpty = true});
    } catch (const std::exception& e) {
        throw Exception(fmt::sprintf(Translate(kErrorCreatingMixer), BassErrorText(e, secFormat)));
    }
    try {
        fMultiplexer = TBassStreamMultiplexer::Create(fInstance, fMixer, ReadMultiEntries(fItems),
                                                      fSettings.Regions, false, false, nullptr, true);
        // Set before the render thread starts, so that no item start raised by rendering finds the
        // callback missing.
        fMultiplexer->SetOnItemStart([this](TBassStreamMultiplexer&, const TRef<IPlaylistItem>& iItem,
                                            const std::string&, TRegion) { ItemStarted(iItem); });
        fStartPosition = fMultiplexer->GetStartPosition();
        // Makes end messages of earlier runs stale: one posted by run 1 and delivered during run 2
        // carries 1, and HandleMessage ignores it.
        ++fRun;
        fFramesRendered = 0;
        // HandleMessage reads this text after every run that reaches its end, so one left from an
        // earlier run would turn a success into a failure.
        fRenderError.clear();
        {
            std::lock_guard titleLock(fTitleMutex);
            fCurrentItem.Reset();
            fCurrentTitle.clear();
        }
        // The encoder may add the format's extension; the cue sheet follows the
        // name the audio really goes to.
        fOutputFileName = fFileName;
        fEncoder = fEncoderSettings->SetupEncoder({kMixdownSampleRate, kMixdownChannels}, fOutputFileName, 0);
        if (fSettings.CueSheet) {
            TRef<IStrings> sheet = fItems->CreateCueSheet(fOutputFileName, fMultiplexer->GetMinCueIn(),
                                                          fSettings.Regions, fSettings.CueSheetItemTypes);
            // The extension is appended, not exchanged: "mix.mp3" gets "mix.mp3.cue". The sheet is
            // written before any audio is rendered.
            sheet->SaveToFile(fOutputFileName + kCueSheetExtension);
        }
        fRenderer = std::make_unique<TOfflineRenderer>(fMixer);
        fThread = std::make_unique<TSimpleThread>(
            true, [this] { Run(); }, "Mixdown", "TMixdown");
        // Run reads fThread, fRenderer and fEncoder without a lock, so all three must be assigned
        // before the thread starts.
        fThread->Start();
    } catch (...) {
        // Skips whatever was not yet created. Its own failure text is dropped in favour of the
        // exception that caused the undo.
        StopLocked();
        throw;
    }
}

void TMixdown::Run() {
    // One block of kMixdownBlockBytes float samples at a time.
    constexpr int kFrames = kMixdownBlockBytes / static_cast<int>(sizeof(float)) / kMixdownChannels;
    std::vector<float> buffer(static_cast<size_t>(kFrames) * kMixdownChannels);
    while (!fThread->Terminated()) {
        const TReadResult got = fRenderer->Pull(buffer.data(), kFrames);
        try {
            // The last pull can bring frames together with the end, so the data is written before
            // Ended is looked at.
            if (got.Frames > 0) fEncoder->Write(buffer.data(), got.Frames);
        } catch (const std::exception& e) {
            // Locked because HandleMessage reads the text under fMutex. This is why StopLocked
            // must not hold the mutex while it waits for this thread.
            std::lock_guard lock(fMutex);
            fRenderError = e.what();
            break;
        }
        fFramesRendered += got.Frames;
        if (got.Ended) break;
    }
    // The item starts travel through the relay; handing them on first puts
    // them ahead of the end in the dispatcher's queue.
    fMixer->Relay().Flush();
    // A terminated run announces no end, since whoever stopped it already knows. A failed write
    // leaves the loop without termination and is announced like a normal end.
    if (!fThread->Terminated()) Post(kMsgMixdownEnded);
}

void TMixdown::Post(const char* iType) {
    // The run's number: a message that arrives after its run was stopped and
    // another started must not act on the new one.
    if (IMessageDispatcher* dispatcher = fInstance->GetMessageDispatcher())
        dispatcher->PostMessage(fQueue, TBaseMessage::CreateWithData(iType, {TVariant(fRun.load())}, 0));
}

void TMixdown::ItemStarted(const TRef<IPlaylistItem>& iItem) {
    // The multiplexer reports starts on the dispatch thread, never on the
    // render thread, so the title reaches the window queued, in order.
    const std::string title = iItem ? iItem->GetTitle() : std::string();
    TTitleEvent onTitle;
    {
        std::lock_guard lock(fTitleMutex);
        fCurrentItem = iItem;
        fCurrentTitle = title;
        onTitle = fOnTitle;
    }
    // Called on a copy with the lock released, so the callback may itself use GetCurrentTitle or
    // SetOnTitle without deadlock.
    if (onTitle) onTitle(title);
}

void TMixdown::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    const std::string type = iMessage->GetMessageType();
    if (iMessage->GetDataCount() < 1 || iMessage->GetData(0).AsInteger() != fRun.load()) return;
    if (type == kMsgMixdownEnded) {
        TEndEvent onEnd;
        std::string failure;
        {
            std::lock_guard lock(fMutex);
            // The run number alone does not show this, as only Start changes it: after a plain
            // Stop a queued end message still carries the current number.
            if (!fThread) return; // stopped meanwhile
            failure = fRenderError;
            // Completes the file and clears the run. The render error was copied first and wins
            // over a failure here, being the earlier cause.
            const std::string stopFailure = StopLocked();
            if (failure.empty()) failure = stopFailure;
            onEnd = fOnEnd;
        }
        // By now the lock is released and the run is cleared, so the callback finds IsRunning
        // false and may call Start again.
        if (!onEnd) return;
        if (failure.empty())
            onEnd(true, Translate(kMixdownCompleted));
        else
            onEnd(false, fmt::sprintf(Translate(kMixdownFailed), failure));
    }
}

// The caller must hold fMutex and holds it again on return, but it is released twice in between,
// so values read before the call may be out of date afterwards. With nothing set up it does
// nothing and returns an empty text.
std::string TMixdown::StopLocked() {
    std::string failure;
    if (fThread) {
        // The thread takes fMutex only to note a failure; let it finish.
        fThread->Terminate();
        fMutex.unlock();
        // fThread stays set during the wait, so a Start that gets the mutex meanwhile sees a
        // running mixdown and returns.
        fThread->TerminateAndWait();
        fMutex.lock();
        fThread.reset();
    }
    // Only after the thread has ended, because Run writes to the encoder. A failure is kept as
    // text so that the rest is still taken down.
    if (fEncoder) {
        try {
            fEncoder->Stop();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        fEncoder.reset();
    }
    if (fMultiplexer) {
        // Closing reports on the dispatch thread, whose title callback takes
        // fMutex: close without holding it.
        TRef<TBassStreamMultiplexer> multiplexer = fMultiplexer;
        // The member is emptied while the lock is still held; the local reference keeps the
        // multiplexer alive for the unlocked part.
        fMultiplexer.Reset();
        fMutex.unlock();
        multiplexer->SetOnItemStart(nullptr);
        multiplexer->Close();
        multiplexer.Reset();
        fMutex.lock();
    }
    // The renderer was built on the mixer, so it goes first.
    fRenderer.reset();
    fMixer.reset();
    return failure;
}

void TMixdown::Stop() {
    std::string failure;
    {
        std::lock_guard lock(fMutex);
        failure = StopLocked();
    }
    // Raised after the lock is released. Stopping does not call the end callback; this exception
    // is the only report of a file that could not be completed.
    if (!failure.empty()) throw Exception(fmt::sprintf(Translate(kMixdownFailed), failure));
}

bool TMixdown::IsRunning() {
    std::lock_guard lock(fMutex);
    // Stays true after the last block until the end message is handled or Stop is called, since
    // only StopLocked clears fThread.
    return fThread != nullptr;
}

std::string TMixdown::GetOutputFileName() {
    std::lock_guard lock(fMutex);
    return fOutputFileName;
}

TTimeValue TMixdown::GetPosition() {
    std::lock_guard lock(fMutex);
    // With 441000 frames rendered and a start position of 2 s this gives 10 + 2 = 12 s.
    return static_cast<TTimeValue>(fFramesRendered.load()) / kMixdownSampleRate + fStartPosition;
}

int TMixdown::GetProgress() {
    if (fDuration <= 0) return 0;
    // GetPosition locks fMutex itself, so this must not be called with it held. At 12 s of 48 s
    // the value is 10000 * 12 / 48 = 2500.
    return static_cast<int>(std::trunc(kMixdownProgressMax * GetPosition() / fDuration));
}

std::string TMixdown::GetCurrentTitle() {
    std::lock_guard lock(fTitleMutex);
    return fCurrentTitle;
}

void TMixdown::SetOnTitle(TTitleEvent iValue) {
    std::lock_guard lock(fTitleMutex);
    fOnTitle = std::move(iValue);
}

void TMixdown::SetOnEnd(TEndEvent iValue) {
    std::lock_guard lock(fMutex);
    fOnEnd = std::move(iValue);
}

// ---- Module ------------------------------------------------------------------

void TMixdownModule::SetShowProc(TShowProc iProc) {
    ShowProc() = std::move(iProc);
}

std::string TMixdownModule::GetDescription() {
    return Translate(kDescription);
}

void TMixdownModule::ShowMixdown(const TRef<IPlaylist>& iPlaylist) {
    if (!ShowProc()) return;
    // The model lives only for this call, so the procedure must not return before its window is
    // done with it. Leaving the scope stops a mixdown still running.
    TMixdown mixdown(GetInstance(), iPlaylist);
    mixdown.LoadSettings();
    ShowProc()(mixdown);
    // Saved however the window was closed; only an exception from the procedure skips it.
    mixdown.SaveSettings();
}

} // namespace korvandi
