/*
 * Arranges the main window without a layout file: a horizontal splitter with a left and a right
 * area, and below it the player row and the status bar. The constructor builds the empty panels,
 * then Construct runs the base class's FormCreate and adjusts what the Place methods put into
 * them. Afterwards resizes and player layout changes keep the sizes right: FormResize shares out
 * the playlist heights, an event filter on the left panel refits the cart wall, and the player row
 * follows its tallest window.
 */
#include "playout/gui/auto_main_form.h"

#include <QGridLayout>
#include <QToolBar>

#include <algorithm>

#include "gui/layout_builder.h"
#include "playout/gui/cart_wall_form.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/player_form.h"
#include "playout/gui/tool_window.h"

namespace korvandi {

namespace {

constexpr int kRightPanelWidth = 276;
constexpr int kPlaylistSplitterHeight = 2;
constexpr int kCartWallHeight = 300;
const QMargins kWindowMargins(3, 3, 3, 3);

// The layout installs itself on the panel through its constructor argument; AlignOf relies on
// finding it there.
QWidget* Panel(QWidget* iParent, const char* iName) {
    auto* panel = new QWidget(iParent);
    panel->setObjectName(iName);
    new TAlignLayout(panel);
    return panel;
}

// The cast is unchecked, so pass only widgets made by Panel.
TAlignLayout& AlignOf(QWidget* iPanel) {
    return *static_cast<TAlignLayout*>(iPanel->layout());
}

} // namespace

// The delegated constructor has built all panels by the time Construct runs, so the Place methods
// find their parents. Virtual calls made from here reach the overrides of this class but not those
// of a subclass, which is why a subclass takes the deferred constructor and calls Construct
// itself.
TAutoMainForm::TAutoMainForm(const TRef<IInstanceData>& iInstance) : TAutoMainForm(iInstance, TDeferred{}) {
    Construct();
}

TAutoMainForm::TAutoMainForm(const TRef<IInstanceData>& iInstance, TDeferred) : TMainForm(iInstance) {
    setObjectName("TAutoMainForm");
    // The main window's default size (992 x 681) holds for the automatic arrangement too.
    auto* root = new TAlignLayout(this);

    fLeftRight = new QSplitter(Qt::Horizontal, this);
    fLeftRight->setObjectName("spLeftRight");
    fLeftRight->setChildrenCollapsible(false);
    fMainPanel = Panel(fLeftRight, "pnlMain");
    fRightPanel = Panel(fLeftRight, "pnlRight");
    fLeftRight->addWidget(fMainPanel);
    fLeftRight->addWidget(fRightPanel);
    // Extra width goes to the left area; the right one keeps its width when the window grows. At a
    // width of 992 the areas start with 716 and 276 pixels.
    fLeftRight->setStretchFactor(0, 1);
    fLeftRight->setStretchFactor(1, 0);
    fLeftRight->setSizes({width() - kRightPanelWidth, kRightPanelWidth});

    // The toolbar spans the left area only.
    fToolbar->setParent(fMainPanel);
    AlignOf(fMainPanel).AddControl(fToolbar, TLayoutAlign::Top, {}, true);
    fLeftPanel = Panel(fMainPanel, "pnlLeft");
    AlignOf(fMainPanel).AddControl(fLeftPanel, TLayoutAlign::Client, {}, false);
    fPlaylistPanel = new QSplitter(Qt::Vertical, fLeftPanel);
    fPlaylistPanel->setObjectName("pnlPlaylists");
    fPlaylistPanel->setHandleWidth(kPlaylistSplitterHeight);
    fPlaylistPanel->setChildrenCollapsible(false);
    AlignOf(fLeftPanel).AddControl(fPlaylistPanel, TLayoutAlign::Client, {}, false);

    fPlayerGrid = new QWidget(this);
    fPlayerGrid->setObjectName("gpPlayers");
    auto* grid = new QGridLayout(fPlayerGrid);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(0);
    // The row takes no space until UpdatePlayerGridHeight has measured the player windows.
    fPlayerGrid->setFixedHeight(0);

    // Across the bottom of the whole window: the players, then the status
    // bar, each as high as it is fixed to at the time.
    root->AddControl(fPlayerGrid, TLayoutAlign::Bottom, {}, true);
    root->AddControl(fStatusBar, TLayoutAlign::Bottom, {}, true);
    root->AddControl(fLeftRight, TLayoutAlign::Client, {}, false);
}

void TAutoMainForm::Construct() {
    // Has to come first: everything below works on the windows it has created and placed.
    FormCreate();

    // A player window whose height changes makes the whole row follow.
    for (const std::vector<QWidget*>& row : PlayerForms())
        for (QWidget* window : row)
            if (auto* player = qobject_cast<TBasePlayerForm*>(window))
                player->SetOnLayoutChange([this](TBasePlayerForm&) { UpdatePlayerGridHeight(); });
    auto* grid = static_cast<QGridLayout*>(fPlayerGrid->layout());
    // Equal stretch factors let the player columns share the width of the row.
    if (TotalPlayerCount() > 0)
        for (int c = 0; c < TotalPlayerCount(); ++c)
            grid->setColumnStretch(c, 1);
    auto* cartWall = qobject_cast<TCartWallForm*>(fCartWallForm);
    const bool embedded = cartWall && !CartWallOwnWindow();
    const bool stretch = embedded && CartWallEmbeddedOptions().Contains(cweoStandaloneStretch);
    if (PlaylistForms().empty()) {
        fPlaylistPanel->hide();
        fPlayerGrid->hide();
        // The cart wall alone fills the left area or stands at its top.
        if (embedded) {
            // PlaceCartWall has already added the wall at the bottom, so that entry has to go
            // before the wall is added with another alignment.
            AlignOf(fLeftPanel).removeWidget(cartWall);
            AlignOf(fLeftPanel).AddControl(cartWall, stretch ? TLayoutAlign::Client : TLayoutAlign::Top,
                                           kWindowMargins, false);
        }
    }
    if (embedded) {
        cartWall->setVisible(CartWallEmbeddedOptions().Contains(cweoVisibleAtStartup));
        if (PlaylistForms().empty() && stretch) {
            // PlaceCartWall fixed the height, which sets minimum and maximum alike; both must be
            // released before the wall can stretch.
            cartWall->setMinimumHeight(0);
            cartWall->setMaximumHeight(QWIDGETSIZE_MAX);
        } else {
            cartWall->setFixedHeight(cartWall->DefaultHeight());
            // With playlists beside it, the wall follows the left area's height.
            if (!PlaylistForms().empty()) {
                // The filter reports only later resizes, so the present height is fitted by a
                // direct call.
                fLeftPanel->installEventFilter(this);
                UpdateCartWallHeight();
            }
        }
    }
    UpdatePlayerGridHeight();
}

void TAutoMainForm::PlacePlaylist(int iPlaylist) {
    QWidget* window = PlaylistForms()[iPlaylist];
    window->setContentsMargins(kWindowMargins);
    fPlaylistPanel->addWidget(window);
    // The left area keeps room for the playlist window's bars, also for the
    // buttons that show only in automation.
    int needed = window->minimumSizeHint().width();
    if (auto* playlist = qobject_cast<TPlaybackForm*>(window))
        needed = std::max(needed, playlist->FullControlBarWidth());
    // The minimum only grows, so the widest playlist window decides whatever the order of placing.
    fMainPanel->setMinimumWidth(std::max(fMainPanel->minimumWidth(), needed));
}

void TAutoMainForm::PlacePlayer(int iPlaylist, int iPlayer) {
    QWidget* window = PlayerForms()[iPlaylist][iPlayer];
    // Columns are handed out in the order of the calls, across all playlists; the two indexes only
    // select the window.
    static_cast<QGridLayout*>(fPlayerGrid->layout())->addWidget(window, 0, fPlayerColumns++);
}

void TAutoMainForm::PlaceCartWall() {
    if (!fCartWallForm) return;
    fCartWallForm->setParent(fLeftPanel);
    // A provisional height: for an embedded wall Construct replaces it with the default height or
    // lifts it.
    fCartWallForm->setFixedHeight(kCartWallHeight);
    AlignOf(fLeftPanel).AddControl(fCartWallForm, TLayoutAlign::Bottom, kWindowMargins, false);
    fCartWallForm->show();
}

void TAutoMainForm::PlaceProgressBar() {
    if (!fProgressPanel) return;
    fProgressPanel->setParent(fLeftPanel);
    AlignOf(fLeftPanel).AddControl(fProgressPanel, TLayoutAlign::Bottom, kWindowMargins, false);
}

void TAutoMainForm::PlaceBrowser() {
    if (!fBrowserHost) return;
    fBrowserHost->setParent(fRightPanel);
    AlignOf(fRightPanel).AddControl(fBrowserHost, TLayoutAlign::Client, {}, false);
}

void TAutoMainForm::PlaceScreenObject(QWidget* iWindow) {
    iWindow->setParent(fRightPanel);
    TLayoutAlign align = TLayoutAlign::Top;
    if (auto* screenObject = qobject_cast<TBaseToolWindowForm*>(iWindow)) {
        // The 3-pixel margins above and below are added to the window's own height: a default of
        // 100 gives 106.
        iWindow->resize(iWindow->width(),
                        screenObject->GetDefaultHeight() + kWindowMargins.top() + kWindowMargins.bottom());
        if (screenObject->GetAlign() == TToolWindowAlign::Bottom) align = TLayoutAlign::Bottom;
    }
    AlignOf(fRightPanel).AddControl(iWindow, align, kWindowMargins, false);
}

// The last window takes the rounding remainder, so heights and splitters add up to iHeight. For
// 500 pixels and three windows the share is 166: the first two get 164 each, 332 are used with
// their splitters, and the last gets 168. In an area too small for this the heights stop at 0, and
// a count below 1 returns before the division.
std::vector<int> TAutoMainForm::PlaylistHeights(int iHeight, int iCount) {
    std::vector<int> heights;
    if (iCount < 1) return heights;
    const int share = iHeight / iCount;
    int used = 0;
    for (int i = 0; i + 1 < iCount; ++i) {
        heights.push_back(std::max(0, share - kPlaylistSplitterHeight));
        used += heights.back() + kPlaylistSplitterHeight;
    }
    heights.push_back(std::max(0, iHeight - used));
    return heights;
}

void TAutoMainForm::FormResize() {
    TMainForm::FormResize();
    // The splitter is null until the constructor has made it, and a resize may arrive earlier.
    if (!fPlaylistPanel) return;
    const int count = fPlaylistPanel->count();
    if (count > 1) {
        const std::vector<int> heights = PlaylistHeights(fPlaylistPanel->height(), count);
        fPlaylistPanel->setSizes(QList<int>(heights.begin(), heights.end()));
    }
    UpdatePlayerGridHeight();
}

// Collects the height available and two sums for the playlists, one at the rows they should keep
// and one at the least rows, and leaves the choice to FitCartWallHeight. A left panel of 600
// pixels with a progress bar of 20 gives 600 - 6 - 26 = 568 as room. Does nothing for a wall in
// its own window or without playlists.
void TAutoMainForm::UpdateCartWallHeight() {
    auto* cartWall = qobject_cast<TCartWallForm*>(fCartWallForm);
    if (!cartWall || CartWallOwnWindow() || PlaylistForms().empty() || !fLeftPanel) return;
    const int margins = kWindowMargins.top() + kWindowMargins.bottom();
    int room = fLeftPanel->height() - margins;
    // The progress bar counts also while it hides itself: it may show at any time.
    if (fProgressPanel) room -= fProgressPanel->height() + margins;
    TCartWallFit fit{room, 0, 0, cartWall->MinimumHeight(), cartWall->CompactHeight(), cartWall->DefaultHeight()};
    for (QWidget* window : PlaylistForms()) {
        auto* playlist = qobject_cast<TPlaybackForm*>(window);
        const int least = window->minimumSizeHint().height();
        fit.PlaylistRoom += playlist ? playlist->HeightForRows(kPlaylistRowsKept) : least;
        fit.PlaylistMinimum += playlist ? playlist->HeightForRows(kPlaylistRowsLeast) : least;
    }
    // There is one splitter fewer than windows: three playlists add 4 pixels.
    const int splitters = kPlaylistSplitterHeight * (static_cast<int>(PlaylistForms().size()) - 1);
    fit.PlaylistRoom += splitters;
    fit.PlaylistMinimum += splitters;
    const int height = FitCartWallHeight(fit);
    // Minimum and maximum are both compared because a fixed height sets both; an unchanged height
    // causes no new layout.
    if (cartWall->minimumHeight() != height || cartWall->maximumHeight() != height) cartWall->setFixedHeight(height);
}

bool TAutoMainForm::eventFilter(QObject* iObject, QEvent* iEvent) {
    // The resize is only observed: the base class still decides whether the event goes on to the
    // panel.
    if (iObject == fLeftPanel && iEvent->type() == QEvent::Resize) UpdateCartWallHeight();
    return TMainForm::eventFilter(iObject, iEvent);
}

// Measures the preferred heights, not the present ones, which the row itself dictates. Empty
// places in the rows are skipped.
void TAutoMainForm::UpdatePlayerGridHeight() {
    if (!fPlayerGrid) return;
    int height = 0;
    for (const std::vector<QWidget*>& row : PlayerForms())
        for (QWidget* window : row)
            if (window) height = std::max(height, window->sizeHint().height());
    // The grid lays its cells out again on the way.
    fPlayerGrid->setFixedHeight(100);
    // Setting the height it already has would change nothing, so the detour through 100 forces a
    // new layout even when the row stays at, say, 180.
    fPlayerGrid->setFixedHeight(height);
}

} // namespace korvandi
