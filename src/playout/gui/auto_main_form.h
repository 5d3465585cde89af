#pragma once

// TAutoMainForm: the main window of the mode "playout", arranged without a
// layout file. The playlist windows share the left area from top to bottom
// with splitters between them, the cart wall (when it is part of the main
// window) and the global progress bar sit at the bottom of the left area,
// the player windows stand side by side in one row across the bottom of the
// whole window, and the right area holds the screen objects and the browser
// host. Every resize gives the playlist windows equal heights again.

#include <QSplitter>

#include "playout/gui/main_form.h"

namespace korvandi {

class TAutoMainForm : public TMainForm {
    Q_OBJECT
public:
    explicit TAutoMainForm(const TRef<IInstanceData>& iInstance);

    QWidget* MainPanel() const { return fMainPanel; }
    QSplitter* PlaylistPanel() const { return fPlaylistPanel; }
    QWidget* RightPanel() const { return fRightPanel; }
    QWidget* PlayerGrid() const { return fPlayerGrid; }

    // The grid takes the tallest preferred height of the player windows (0
    // without any), and the status bar stays below it.
    void UpdatePlayerGridHeight();
    // The heights the playlist windows get in a playlist area of iHeight
    // pixels: each but the last (iHeight / n) - 2, with a 2-pixel splitter
    // after it; the last the rest.
    static std::vector<int> PlaylistHeights(int iHeight, int iCount);
    // An embedded cart wall above playlists takes its default height while
    // the playlists keep room for kPlaylistRowsKept rows each; with less
    // room it gives way down to its compact height, where every cart still
    // shows its number, title and buttons.
    void UpdateCartWallHeight();

protected:
    struct TDeferred {};
    // Builds the panels only; a subclass that makes windows of its own calls
    // Construct from its constructor, once its overrides can be called.
    TAutoMainForm(const TRef<IInstanceData>& iInstance, TDeferred);
    // The main window's construction, then the arrangement of what it placed.
    void Construct();

    void PlacePlaylist(int iPlaylist) override;
    void PlacePlayer(int iPlaylist, int iPlayer) override;
    void PlaceCartWall() override;
    void PlaceProgressBar() override;
    void PlaceBrowser() override;
    void PlaceScreenObject(QWidget* iWindow) override;
    void FormResize() override;
    bool eventFilter(QObject* iObject, QEvent* iEvent) override;

private:
    QWidget* fMainPanel = nullptr;
    QWidget* fLeftPanel = nullptr;
    QSplitter* fPlaylistPanel = nullptr;
    QWidget* fRightPanel = nullptr;
    QWidget* fPlayerGrid = nullptr;
    QSplitter* fLeftRight = nullptr;
    int fPlayerColumns = 0;
};

} // namespace korvandi
