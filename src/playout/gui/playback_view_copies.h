#pragma once

// What the on-air playlist view copies from the engine, under the engine's
// own locks, so that painting takes none: each row's item, metadata and
// player state when a change message names the row (or the whole list), and
// the players' state, items, sources and positions. The 50 ms pass runs
// only while a player plays, fades or pre-listens: it reads the sources'
// positions again, repaints the cells of rows whose player moves on when
// they would look different, and builds the overlay text. Owned by its
// view; everything here runs on the GUI thread.

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "core/base/main_thread.h"
#include "gui/list_tree_view.h"
#include "gui/progress_bar.h"
#include "playout/playback_control.h"

namespace korvandi {

class TPlaybackTreeView;
struct TPlaybackPlayerCopy;

class TPlaybackViewCopies {
public:
    // iControl: the view's playback control (none: no copies).
    TPlaybackViewCopies(TPlaybackTreeView& iView, TRef<IPlaybackControl> iControl);
    ~TPlaybackViewCopies();
    TPlaybackViewCopies(const TPlaybackViewCopies&) = delete;
    TPlaybackViewCopies& operator=(const TPlaybackViewCopies&) = delete;

    // The copies of a row: the item's fields under its read bracket, the
    // metadata's, and the state of a top-level row under the playback
    // control's.
    void CopyRow(TListTreeNode* iNode);
    // Copies the row again: re-initialises and repaints it when its look
    // changed, and answers whether its times changed.
    bool RecopyRow(TListTreeNode* iNode);
    // Every row copied again; the Time and Duration columns repainted when times moved.
    void RecopyAllRows();

    // As the view's methods of the same names (playback_tree_view.h).
    void TimerTick();
    void PositionTick();
    void CopyPlayers();
    const TPlaybackPlayerCopy* PlayerCopy(int iIndex) const;
    const QString& OverlayText() const { return fOverlayText; }
    bool IsPolling() const { return fTimer != nullptr; }
    // Whether a person can see the view: the pass runs only then, and runs at
    // once when the view comes into sight.
    void SetSeen(bool iSeen);
    // The automation as the last copy of the players found it.
    bool Automation() const { return fAutomation; }
    // Ends the pass (the view goes).
    void StopPolling() { fTimer.reset(); }

private:
    void CopyItem(TListTreeNode* iNode);
    void CopyMetadata(TListTreeNode* iNode);
    void CopyState(TListTreeNode* iNode);
    // The place of iItem, the item of top-level row iRow, in the control's
    // list; -1 for none. Under the control's read bracket.
    int PlaceOf(const TRef<IPlaylistItem>& iItem, int iRow);
    // The positions of the copied players' sources, read again.
    void CopyPositions();
    // Repaints the moving cells that turned, sets the overlay and starts or
    // stops the timer, from the copies.
    void MovingCellsPass();
    // The progress bar of a row whose player moves, when it would look different.
    void RepaintProgressBar(TListTreeNode* iNode);
    // What the overlay says of one player, and the countdown of a playing one.
    QString OverlayTextOf(const TPlaybackPlayerCopy& iPlayer) const;
    std::string CountdownOf(const TPlaybackPlayerCopy& iPlayer) const;
    bool OverlayShown() const;
    // Whether the moving cells and the overlay would look as now with the
    // moving players' positions iSeconds further on.
    bool LooksSameAhead(double iSeconds);
    // The fastest a moving player's position runs (PositionRate).
    void CopyRate();

    TPlaybackTreeView& fView;
    const TRef<IPlaybackControl> fControl;
    QString fOverlayText;
    // The pass over the moving cells, every kMovingCellsMs on the GUI
    // thread's polling grid while a player moves and the view is seen.
    std::unique_ptr<IMainThreadWindow> fTimer;
    // The pass's fills of a bar, kept to reuse their room.
    std::vector<TProgressBarFill> fFillsScratch;
    std::vector<TPlaybackPlayerCopy> fPlayers;
    double fRate = 1;
    // The most beats the pass lets go by: a seek comes without a message.
    static constexpr int kMaxQuietBeats = 9;
    bool fAutomation = false;
    bool fSeen = false;
    // The place after the row copied last: where the next row in list order stands.
    int fNextPlace = 0;
    // How many places above its row a row's item is looked for before the
    // whole list is searched.
    static constexpr int kNearRows = 64;
};

} // namespace korvandi
