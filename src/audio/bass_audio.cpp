/*
 * Turns failures of the sound layer into texts and exceptions that carry a cause code, and holds
 * what the audio modules share: option keys and flags, the one-time device probe, the search for
 * the device manager and the process-wide library settings. The error helpers build on each other:
 * BassErrorCode picks the number, BassErrorToText words it, and the functions that return
 * EBassAudio join the two. A probe is opened, run on first need and closed, with its flags changed
 * under its own mutex. The library settings sit behind a separate mutex and are copied in and out
 * whole.
 */
#include "audio/bass_audio.h"

#include <fmt/format.h>

#include <mutex>
#include <new>
#include <utility>

#include "audio/sound/sound_error.h"
#include "core/base/translate.h"
#include "core/object/client_list.h"

namespace korvandi {

namespace {

struct TOptionText {
    const char* Key;
    const char* Text;
};
// Indexed by the option's value, so the rows must keep the order of TBassDeviceOption. A missing
// row would still compile and leave null pointers at the end.
constexpr TOptionText kOptionTexts[EnumCount<TBassDeviceOption>] = {
    {"ForceMultichannel", "Force multichannel output (requires restart)"},
    {"IgnoreSpeakers", "Ignore speaker assignment (requires restart)"},
    {"SampleSoftware", "Disable hardware mixing"},
    {"SoftwareMixing", "Use application-level software mixing"},
    {"MultichannelSoftwareMixing", "Use single multichannel link for software mixing"},
    {"SampleFloat", "Use floating point data"},
    {"StreamPrescan", "High precision cueing for VBR files"},
    {"Pitching", "Pitch and tempo adjustment using SoundTouch"},
    {"KeepOpen", "Keep device open"},
};

// The texts of the causes, by their codes.
constexpr std::pair<int, const char*> kErrorTexts[] = {
    {1, "memory error"},
    {2, "can't open the file"},
    {3, "can't find a free sound driver"},
    {4, "the sample buffer was lost"},
    {5, "invalid handle"},
    {6, "unsupported sample format"},
    {7, "invalid position"},
    {8, "BASS_Init has not been successfully called"},
    {9, "BASS_Start has not been successfully called"},
    {14, "already initialized/paused/whatever"},
    {18, "can't get a free channel"},
    {19, "an illegal type was specified"},
    {20, "an illegal parameter was specified"},
    {21, "no 3D support"},
    {22, "no EAX support"},
    {23, "illegal device number"},
    {24, "not playing"},
    {25, "illegal sample rate"},
    {27, "the stream is not a file stream"},
    {29, "no hardware voices available"},
    {31, "the MOD music has no sequence data"},
    {32, "no internet connection could be opened"},
    {33, "couldn't create the file"},
    {34, "effects are not enabled"},
    {37, "requested data is not available"},
    {38, "the channel is a \"decoding channel\""},
    {39, "a sufficient DirectX version is not installed"},
    {40, "connection timedout"},
    {41, "unsupported file format"},
    {42, "unavailable speaker"},
    {43, "invalid BASS version (used by add-ons)"},
    {44, "codec is not available/supported"},
    {45, "the channel/file has ended"},
    {2000, "ACM codec selection cancelled"},
    {2100, "access denied (invalid password)"},
    {4000, "Not a decoding channel"},
    {4001, "BPM/Beat detection is in use"},
};

} // namespace

std::string BassErrorToText(int iCode) {
    for (const auto& [code, text] : kErrorTexts)
        if (code == iCode) return fmt::format("{} (BASS error {})", text, iCode);
    // Codes in the gaps of the table end here: 10 gives "BASS error 10".
    return fmt::format("BASS error {}", iCode);
}

int BassErrorCode(const std::exception& iError, int iDefault) {
    int code = secUnknown;
    if (const auto* sound = dynamic_cast<const ESoundError*>(&iError))
        code = sound->ErrorCode();
    else if (const auto* audio = dynamic_cast<const EBassAudio*>(&iError))
        code = audio->ErrorCode();
    else if (dynamic_cast<const std::bad_alloc*>(&iError))
        code = secMemory;
    // Compared at the end, so an exception that itself carries secUnknown is treated like one of a
    // foreign type.
    return code == secUnknown ? iDefault : code;
}

std::string BassErrorText(const std::exception& iError, int iDefault) {
    return BassErrorToText(BassErrorCode(iError, iDefault));
}

EBassAudio BassError(const std::exception& iError, int iDefault) {
    // Resolved once for both the text and the exception, so the two cannot disagree.
    const int code = BassErrorCode(iError, iDefault);
    return EBassAudio(BassErrorToText(code), code);
}

std::string BassOpenErrorText(const std::exception& iError, int iDefault) {
    // Passed on unchanged, so a failure wrapped twice does not repeat its cause in front.
    if (dynamic_cast<const EBassAudio*>(&iError)) return iError.what();
    const std::string cause = BassErrorText(iError, iDefault);
    // The what() of std::bad_alloc is a generic word of the standard library, so only the cause is
    // shown for it.
    const std::string own = dynamic_cast<const std::bad_alloc*>(&iError) ? std::string() : iError.what();
    return own.empty() ? cause : cause + ": " + own;
}

EBassAudio BassOpenError(const std::exception& iError, int iDefault) {
    return EBassAudio(BassOpenErrorText(iError, iDefault), BassErrorCode(iError, iDefault));
}

uint32_t BassDeviceOptionsToFlags(TBassNativeDeviceOptions iOptions) {
    // Float and prescan together give 0x100 | 0x20000 = 0x20100; options not tested here add no
    // bits.
    uint32_t flags = 0;
    if (iOptions.Contains(bdoSampleSoftware)) flags |= 0x10;
    if (iOptions.Contains(bdoSampleFloat)) flags |= 0x100;
    if (iOptions.Contains(bdoStreamPrescan)) flags |= 0x20000;
    return flags;
}

std::string BassDeviceOptionText(TBassDeviceOption iOption) {
    return Translate(kOptionTexts[iOption].Text);
}
std::string BassDeviceOptionKey(TBassDeviceOption iOption) {
    return kOptionTexts[iOption].Key;
}

void TDeviceProbe::Run(const std::function<void()>& iProbe) {
    // The quick way out once a probe has finished. The acquire load pairs with the release store
    // below, so a thread that reads true also sees what the probe wrote.
    if (fDone.load(std::memory_order_acquire)) return;
    std::lock_guard lock(fMutex);
    // Checked again under the lock, since another thread may have finished the probe while this
    // one waited. fRunning is true here only when the probing thread calls back: the recursive
    // mutex lets it in again and keeps others out.
    if (fDone.load(std::memory_order_relaxed) || fRunning || !fOpen) return;
    fRunning = true;
    // Clears the flag on every way out. If the probe raises, fDone stays false and the next call
    // probes again.
    struct TRunning {
        bool& Flag;
        ~TRunning() { Flag = false; }
    } running{fRunning};
    iProbe();
    fDone.store(true, std::memory_order_release);
}

void TDeviceProbe::Open() {
    std::lock_guard lock(fMutex);
    fOpen = true;
    // A module that is initialized again after Close gets a new probe.
    fDone = false;
}

void TDeviceProbe::Close() {
    // Run holds this mutex throughout, so taking it here waits for a probe on another thread.
    std::lock_guard lock(fMutex);
    fOpen = false;
}

TRef<IBassManager> GetBassManager(const TRef<IInstanceData>& iInstance) {
    if (TRef<IClientList> clients = iInstance->GetClients())
        for (const TRef<IInterface>& client : clients->CloneStrong())
            if (TRef<IBassManager> manager = Supports<IBassManager>(client)) return manager;
    // Reached without a client list as well as without a fitting client, so callers never receive
    // a null manager.
    throw Exception(kBassManagerNotFound);
}

namespace {

struct TLibraryConfigStore {
    std::mutex Mutex;
    TBassLibraryConfig Config;
};
TLibraryConfigStore& LibraryConfigStore() {
    // Built on first use, which the language makes thread-safe. Settings read before any were
    // stored are the defaults, with empty optionals.
    static TLibraryConfigStore store;
    return store;
}

} // namespace

TBassLibraryConfig BassLibraryConfig() {
    TLibraryConfigStore& store = LibraryConfigStore();
    std::lock_guard lock(store.Mutex);
    // The copy is made before the lock is released, so a later change does not reach the caller's
    // settings.
    return store.Config;
}

void SetBassLibraryConfig(TBassLibraryConfig iConfig) {
    TLibraryConfigStore& store = LibraryConfigStore();
    std::lock_guard lock(store.Mutex);
    store.Config = std::move(iConfig);
}

TRef<IMultiAudioSource> TBaseAudioDevice::BuildMultiSource(const TRef<IPlaylistItem>& iItem,
                                                           const TRef<IMultiPlaylist>& iItems,
                                                           const TRegions& iRegions, bool iFailsafe) {
    // Raised whatever iFailsafe says.
    throw Exception(kNotSupported);
}

TRef<IMultiAudioSource> TBaseAudioDevice::BuildMultiRegionSource(const TRef<IPlaylistItem>& iItem,
                                                                 const TRef<IMultiPlaylist>& iItems,
                                                                 bool iFailsafe) {
    throw Exception(kNotSupported);
}

} // namespace korvandi
