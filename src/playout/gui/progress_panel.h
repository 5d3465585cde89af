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
#include <utility>
#include <vector>

#include <QWidget>

#include "core/base/interfaced_object.h"
#include "core/object/instance_data.h"
#include "gui/progress_bar.h"
#include "gui/progress_bar_options.h"
#include "gui/seen_watch.h"

namespace korvandi {

class IAudioSource;
class IEngine;
class IObservable;
class IPlayerControl;
class IPlaylistItem;
class TVCLMessageQueue;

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
    bool IsPolling() const { return fTimer && fTimer->Running(); }
    // The player the last pass chose; none while the bar is idle.
    const TRef<IPlayerControl>& ShownPlayer() const { return fPlayer; }

protected:
    void paintEvent(QPaintEvent* iEvent) override;

private:
    // Whether the player is a cart player, remembered per player.
    bool IsCartPlayer(const TRef<IPlayerControl>& iPlayer);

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
    // The fills of the last pass, kept to reuse their room, and of the looks ahead.
    std::vector<TProgressBarFill> fNextFills;
    std::vector<TProgressBarFill> fAheadFills;
    // The longest the timer sleeps: a player that starts or stops shows within it.
    static constexpr int kMaxQuietMs = 500;
    // The players asked about so far, and whether each is a cart player.
    static constexpr size_t kMaxRememberedPlayers = 256;
    std::vector<std::pair<TRef<IPlayerControl>, bool>> fCartPlayers;
    // Hears the engine's starts and stops.
    std::unique_ptr<TVCLMessageQueue> fQueue;
    IObservable* fObservedEngine = nullptr;
    // The pass, while the bar's window is seen (the bar hides and shows
    // itself with "AutoHide": its window decides). Last: it goes first,
    // before what it calls.
    std::unique_ptr<TSeenPolling> fTimer;
};

} // namespace korvandi
