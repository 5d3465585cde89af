#pragma once

// The mixdown: renders a whole playlist, with its overlaps, fades and
// envelopes, into one audio file faster than real time, optionally with a
// CUE sheet beside it. TMixdown is the model the mixdown window drives: it
// keeps the settings, runs the rendering on a thread of its own and reports
// progress, the title that starts and the end through callbacks that run on
// the instance's dispatch thread (queued, never called from the render thread).

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "audio/tools/file_encoder_settings.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/module.h"

namespace korvandi {

class TBassStreamMultiplexer;
class TFileEncoder;
class TMixer;
class TOfflineRenderer;
class TSimpleThread;

inline constexpr const char* kMixdownCategory = "preferences";
inline constexpr const char* kMixdownSection = "Mixdown";
inline constexpr const char* kMixdownRegionsKey = "Regions";
inline constexpr const char* kMixdownCueSheetKey = "CueSheet";
inline constexpr const char* kMixdownCueSheetItemTypesKey = "CueSheetItemTypes";

inline constexpr const char* kMsgMixdownEnded = "MIXDOWN_ENDED";

inline constexpr const char* kSelectOutputFileFirst = "Please select an output file first.";
inline constexpr const char* kErrorCreatingMixer = "Error creating BASS mixer channel: %s";
inline constexpr const char* kMixdownCanceled = "Mixdown was canceled.";
inline constexpr const char* kMixdownCompleted = "Mixdown completed successfully.";
inline constexpr const char* kMixdownFailed = "Mixdown failed: %s";

// The mixer's format and the block pulled per step (1 MiB of float samples).
inline constexpr int kMixdownSampleRate = 44100;
inline constexpr int kMixdownChannels = 2;
inline constexpr int kMixdownBlockBytes = 1048576;
// The progress bar's range.
inline constexpr int kMixdownProgressMax = 10000;

class IMixdownModule : public virtual IModule {
public:
    static constexpr TGUID IID = GUID("{EF4899FD-C27C-461A-8E09-AE506EE65970}");
    // Opens the mixdown window for the playlist, modally.
    virtual void ShowMixdown(const TRef<IPlaylist>& iPlaylist) = 0;
};

// What the window persists besides the encoder settings.
struct TMixdownSettings {
    TRegions Regions{0};
    bool CueSheet = false;
    TPlaylistItemTypes CueSheetItemTypes;
};
// Every item type but weather.
TPlaylistItemTypes DefaultCueSheetItemTypes();
TMixdownSettings ReadMixdownSettings(IConfiguration& iConfig);
void WriteMixdownSettings(IConfiguration& iConfig, const TMixdownSettings& iSettings);
// "h:mm:ss", the hours without leading zeros.
std::string MixdownPositionText(TTimeValue iSeconds);

class TMixdown {
public:
    using TTitleEvent = std::function<void(const std::string& iTitle)>;
    // iSuccess false with the failure's text; true with kMixdownCompleted.
    using TEndEvent = std::function<void(bool iSuccess, const std::string& iMessage)>;

    // Lays the playlist out as one time line (containers expanded).
    TMixdown(const TRef<IInstanceData>& iInstance, const TRef<IPlaylist>& iPlaylist);
    // Stops a running mixdown.
    ~TMixdown();
    TMixdown(const TMixdown&) = delete;
    TMixdown& operator=(const TMixdown&) = delete;

    const TRef<IInstanceData>& GetInstance() const { return fInstance; }
    // The settings of "preferences" / "Mixdown", encoder settings included.
    void LoadSettings();
    void SaveSettings();
    const TRef<TBassFileEncoderSettings>& EncoderSettings() const { return fEncoderSettings; }
    TMixdownSettings GetSettings();
    void SetSettings(const TMixdownSettings& iValue);
    // Region names are the window's; only 0..255 can be chosen.
    void SetRegionChecked(int iIndex, bool iChecked);

    std::string GetFileName();
    void SetFileName(const std::string& iValue);
    // After the format changed: a file name gets the format's extension.
    void FormatChanged();

    const TRef<IMultiPlaylist>& GetItems() const { return fItems; }
    TTimeValue GetDuration() const { return fDuration; }

    // Raises with kSelectOutputFileFirst without a file name, and with the
    // reason when the mixer, multiplexer, cue sheet or encoder cannot be set
    // up; everything set up so far is undone then. Does nothing while running.
    void Start();
    // Cancels: waits for the render thread, completes the file written so far.
    void Stop();
    bool IsRunning();
    // The file being (or last) written, with the extension the encoder gave it.
    std::string GetOutputFileName();

    // Container time reached, in seconds, and the progress bar's value.
    TTimeValue GetPosition();
    int GetProgress();
    std::string GetCurrentTitle();

    void SetOnTitle(TTitleEvent iValue);
    void SetOnEnd(TEndEvent iValue);

private:
    void Run();
    void HandleMessage(const TRef<IBaseMessage>& iMessage);
    void ItemStarted(const TRef<IPlaylistItem>& iItem);
    // Under fMutex. Returns the failure of completing the file, empty when none.
    std::string StopLocked();
    void Post(const char* iType);

    TRef<IInstanceData> fInstance;
    TRef<IMultiPlaylist> fItems;
    TTimeValue fDuration = 0;
    TRef<TBassFileEncoderSettings> fEncoderSettings;
    TMessageHandle fQueue{};

    std::mutex fMutex;
    TMixdownSettings fSettings;
    std::string fFileName;
    std::string fOutputFileName;
    TEndEvent fOnEnd;
    // The item playing, under a lock of its own: the multiplexer reports it
    // holding its own lock, which Start takes while holding fMutex.
    std::mutex fTitleMutex;
    std::string fCurrentTitle;
    TRef<IPlaylistItem> fCurrentItem;
    TTitleEvent fOnTitle;

    std::shared_ptr<TMixer> fMixer;
    std::unique_ptr<TOfflineRenderer> fRenderer;
    TRef<TBassStreamMultiplexer> fMultiplexer;
    std::unique_ptr<TFileEncoder> fEncoder;
    std::unique_ptr<TSimpleThread> fThread;
    TTimeValue fStartPosition = 0;
    std::atomic<int64_t> fFramesRendered{0};
    // Counts the starts.
    std::atomic<int64_t> fRun{0};
    // Set by the render thread when the encoder refused data.
    std::string fRenderError;
};

class TMixdownModule final : public TBaseModule, public virtual IMixdownModule {
public:
    static const TClassInfo ClassInfo;
    explicit TMixdownModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}

    // Runs a window for a mixdown model; the user interface sets it.
    using TShowProc = std::function<void(TMixdown& ioMixdown)>;
    static void SetShowProc(TShowProc iProc);

    std::string GetDescription() override;
    void ShowMixdown(const TRef<IPlaylist>& iPlaylist) override;
};

} // namespace korvandi
