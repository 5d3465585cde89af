#pragma once

// TProgressPanel: the global progress bar. A strip 32 pixels high that shows,
// with the player windows' drawing, the progress of the player that started
// last and still plays, so the running item's remaining time and ramps are
// in sight anywhere on the screen.
//
// Configuration: "gui"/"ProgressBar" ("UpdateInterval" and the option set
// without prefix: "Enabled", "Ramp", "Split", "NearestRamp", "AutoHide",
// "IgnoreCartwall"); the colours from "skin"/"ProgressBar".

#include <memory>
#include <optional>

#include <QWidget>

#include "core/base/interfaced_object.h"
#include "core/object/instance_data.h"
#include "gui/progress_bar.h"
#include "gui/progress_bar_options.h"
#include "gui/seen_watch.h"

namespace korvandi {

class IAudioSource;
class IEngine;
class IMainThreadWindow;
class IPlayerControl;
class IPlaylistItem;

inline constexpr const char* kProgressBarSection = "ProgressBar";
inline constexpr const char* kUpdateIntervalKey = "UpdateInterval";
inline constexpr int kDefaultProgressBarInterval = 100;
inline constexpr int kProgressPanelHeight = 32;
inline constexpr TProgressBarOptions kDefaultProgressPanelOptions{pboEnabled, pboRamp, pboSplit,
                                                                  pboIgnoreCartwall};

class TProgressPanel final : public QWidget {
public:
    TProgressPanel(QWidget* iOwner, const TRef<IEngine>& iEngine, const TRef<IInstanceData>& iInstance);
    ~TProgressPanel() override;

    // One pass of the timer: takes the engine's active players (a copy made
    // under the engine's lock), picks the one to show, copies what painting
    // needs of it and repaints.
    void TimerTick();

    TProgressBarOptions Options() const { return fOptions; }
    const TProgressBarColors& Colors() const { return fColors; }
    int UpdateInterval() const { return fInterval; }
    // Whether the timer runs: only while the bar's window is seen.
    bool IsPolling() const { return fTimer != nullptr; }
    // The player the last pass chose; none while the bar is idle.
    const TRef<IPlayerControl>& ShownPlayer() const { return fPlayer; }

protected:
    void paintEvent(QPaintEvent* iEvent) override;

private:
    // Starts the timer with a pass when the window comes into sight, stops it when it goes.
    void SetSeen(bool iSeen);

    TRef<IEngine> fEngine;
    TRef<IInstanceData> fInstance;
    TProgressBarOptions fOptions = kDefaultProgressPanelOptions;
    TProgressBarColors fColors;
    int fInterval = kDefaultProgressBarInterval;
    // What the last pass copied of the chosen player.
    TRef<IPlayerControl> fPlayer;
    TRef<IPlaylistItem> fItem;
    TRef<IAudioSource> fSource;
    bool fHookMode = false;
    // What the last pass read, which painting shows.
    std::optional<TProgressBarTimes> fTimes;
    bool fShowsPlayer = false;
    // What the last paint filled.
    std::vector<TProgressBarFill> fShownFills;
    // The fills of the last pass, kept to reuse their room.
    std::vector<TProgressBarFill> fNextFills;
    std::unique_ptr<IMainThreadWindow> fTimer;
    // Last: it goes first, before what it calls.
    std::unique_ptr<TSeenWatch> fSeenWatch;
};

} // namespace korvandi
