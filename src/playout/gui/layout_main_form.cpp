#include "playout/gui/layout_main_form.h"

#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QToolBar>

#include <algorithm>
#include <fmt/printf.h>

#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "gui/picture_file.h"
#include "gui/gui_exceptions.h"
#include "gui/layout_builder.h"
#include "gui/modal_prompts.h"
#include "gui/window_helpers.h"
#include "playout/gui/cart_wall_form.h"
#include "playout/gui/layout_designer_form.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/tool_window.h"

namespace korvandi {

namespace {

TAlignLayout& RootLayout(QWidget& iWindow) {
    return *static_cast<TAlignLayout*>(iWindow.layout());
}

} // namespace

int LayoutCoordinate(const std::string& iText, int iDefault) {
    int32_t value = 0;
    if (!TryStrToInt(iText, value)) return iDefault;
    return std::clamp<int32_t>(value, -kMaxLayoutExtent, kMaxLayoutExtent);
}

int LayoutSize(const std::string& iText, int iDefault) {
    int32_t value = 0;
    if (!TryStrToInt(iText, value) || value < 0) return iDefault;
    return std::min<int32_t>(value, kMaxLayoutExtent);
}

QRect LayoutRect(const std::function<std::string(const char* iKey)>& iValue, const QRect& iDefault) {
    return {LayoutCoordinate(iValue(kLayoutLeftKey), iDefault.left()),
            LayoutCoordinate(iValue(kLayoutTopKey), iDefault.top()),
            LayoutSize(iValue(kLayoutWidthKey), iDefault.width()),
            LayoutSize(iValue(kLayoutHeightKey), iDefault.height())};
}

void WriteLayoutRect(const QRect& iRect, const std::function<void(const char* iKey, int iValue)>& iWrite) {
    iWrite(kLayoutLeftKey, iRect.left());
    iWrite(kLayoutTopKey, iRect.top());
    iWrite(kLayoutWidthKey, iRect.width());
    iWrite(kLayoutHeightKey, iRect.height());
}

QRect ReadLayoutRect(IConfiguration& iConfig, const std::string& iSection, const QRect& iDefault) {
    return LayoutRect(
        [&](const char* iKey) { return iConfig.ReadString(kLayoutConfigCategory, iSection, iKey, ""); },
        iDefault);
}

std::string ScreenObjectSection(int iIndex) {
    return fmt::sprintf(kLayoutScreenObjectSection, iIndex);
}

std::string PlayerSection(int iPlaylist, int iPlayer) {
    return fmt::sprintf(kLayoutPlayerSection, iPlaylist, iPlayer);
}

TLayoutMainForm::TLayoutMainForm(const TRef<IInstanceData>& iInstance, bool iDesigner)
    : TMainForm(iInstance), fDesigner(iDesigner) {
    setObjectName("TLayoutMainForm");
    // Only the status bar and the background are aligned; every other part
    // keeps the rectangle the layout gives it.
    auto* root = new TAlignLayout(this);
    root->AddControl(fStatusBar, TLayoutAlign::Bottom, {}, true);
    // The toolbar sits on the window itself, at its stored rectangle.
    fToolbar->setParent(this);

    if (fDesigner) {
        fLayoutDesigner = new TLayoutDesignerForm(this, Instance());
        fLayoutDesigner->show();
    }
    FormCreate();
    LoadBackground();
}

TLayoutMainForm::~TLayoutMainForm() {
    // The designer and its handles go before the windows they point at.
    delete fLayoutDesigner;
    fLayoutDesigner = nullptr;
}

void TLayoutMainForm::LoadBackground() {
    const std::string file =
        Instance()->GetConfig()->ReadString(kSkinCategory, kMainWindowSection, kSkinBackgroundKey, "");
    if (file.empty()) return;
    std::string error;
    const QImage picture = ReadPictureFile(file, error);
    if (picture.isNull()) {
        // Shown as the window is made, not a failure of a command: no log line.
        ShowErrorBox(fmt::sprintf(_(kSkinErrorText), error));
        return;
    }
    fBackgroundImage = new QLabel(this);
    fBackgroundImage->setObjectName("BackgroundImage");
    fBackgroundImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fBackgroundImage->setPixmap(QPixmap::fromImage(picture));
    // The label fills the client area; a smaller window shows the picture's top left.
    fBackgroundImage->setMinimumSize(0, 0);
    fBackgroundImage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    RootLayout(*this).AddControl(fBackgroundImage, TLayoutAlign::Client, {}, false);
    fBackgroundImage->lower();
    fBackgroundImage->show();
}

void TLayoutMainForm::LoadControlPosition(const std::string& iName, QWidget* iControl, bool iRegister) {
    const int offset = kLayoutCascadeStep * fPlacementCount;
    ++fPlacementCount;
    if (!iControl) return;
    QRect fallback(offset, offset, kLayoutDefaultWidth, kLayoutDefaultHeight);
    if (const auto arranged = fArrangement.find(iName); arranged != fArrangement.end()) fallback = arranged->second;
    iControl->setGeometry(ReadLayoutRect(*Instance()->GetConfig(), iName, fallback));
    if (iRegister && fDesigner && fLayoutDesigner) fLayoutDesigner->AddControl(iName, iControl);
}

void TLayoutMainForm::PlacePlaylist(int iPlaylist) {
    PlaylistForms()[iPlaylist]->setParent(this);
}

void TLayoutMainForm::PlacePlayer(int iPlaylist, int iPlayer) {
    PlayerForms()[iPlaylist][iPlayer]->setParent(this);
}

void TLayoutMainForm::PlaceCartWall() {
    if (fCartWallForm) fCartWallForm->setParent(this);
}

void TLayoutMainForm::PlaceProgressBar() {
    if (!fProgressPanel) return;
    fProgressPanel->setParent(this);
    // The bar's fixed height belongs to the automatic arrangement; here the layout sizes it.
    fProgressPanel->setMinimumHeight(0);
    fProgressPanel->setMaximumHeight(QWIDGETSIZE_MAX);
    LoadControlPosition(kLayoutProgressBarSection, fProgressPanel, true);
}

void TLayoutMainForm::PlaceBrowser() {
    if (fBrowserHost) fBrowserHost->setParent(this);
}

void TLayoutMainForm::PlaceScreenObject(QWidget* iWindow) {
    iWindow->setParent(this);
    iWindow->show();
}

std::map<std::string, QRect> TLayoutMainForm::AutomaticArrangement(QSize iArea, QSize iReserved) const {
    // As the automatic main window stacks them: the toolbar over the left
    // area, the playlists sharing that area with the embedded cart wall and
    // the progress bar below them, the players in a row across the bottom,
    // the screen objects and the browser in a column at the right. iReserved
    // stays free at the bottom right corner (where the designer stands).
    std::map<std::string, QRect> rects;
    const int width = std::max(iArea.width(), 200);
    const int height = std::max(iArea.height(), 200);
    // The playlists keep the width their bars need, as in the automatic
    // window, where the browser keeps its own smallest width besides.
    const int browserMinimum =
        fBrowserHost ? std::max(fBrowserHost->minimumWidth(), fBrowserHost->minimumSizeHint().width()) : 0;
    const int column = std::min(std::min(kLayoutRightColumnWidth, width / 3),
                                std::max(browserMinimum, width - PlaylistWidthNeeded()));
    const int right = std::max(column, iReserved.width());
    const int left = width - right;

    int players = 0;
    int playerHeight = 0;
    for (const std::vector<QWidget*>& row : PlayerForms())
        for (QWidget* player : row)
            if (player) {
                ++players;
                playerHeight = std::max(playerHeight, player->sizeHint().height());
            }
    playerHeight = std::min(playerHeight, height / 3);
    const int bottom = players > 0 ? height - playerHeight : height;
    const int rowWidth = iReserved.isEmpty() ? width : left;
    int place = 0;
    for (size_t n = 0; n < PlayerForms().size(); ++n)
        for (size_t j = 0; j < PlayerForms()[n].size(); ++j) {
            if (!PlayerForms()[n][j]) continue;
            const int x = rowWidth * place / players;
            const int next = rowWidth * (place + 1) / players;
            rects[PlayerSection(static_cast<int>(n), static_cast<int>(j))] = {x, bottom, next - x, playerHeight};
            ++place;
        }

    int top = 0;
    int below = iReserved.isEmpty() ? bottom : std::max(height / 3, height - iReserved.height());
    if (fScreenObjects)
        for (int i = 0; i < fScreenObjects->GetCount(); ++i) {
            TBaseToolWindowForm* window = fScreenObjects->GetToolWindow(i);
            if (!window) continue;
            const int objectHeight = std::min(window->GetDefaultHeight(), below / 4);
            if (window->GetAlign() == TToolWindowAlign::Bottom) {
                below -= objectHeight;
                rects[ScreenObjectSection(i)] = {left, below, right, objectHeight};
            } else {
                rects[ScreenObjectSection(i)] = {left, top, right, objectHeight};
                top += objectHeight;
            }
        }
    rects[kLayoutBrowserSection] = {left, top, right, std::max(0, below - top)};

    const int toolbarHeight = fToolbar ? fToolbar->sizeHint().height() : 0;
    rects[kLayoutToolbarSection] = {0, 0, left, toolbarHeight};
    int playlistBottom = bottom;
    if (fProgressPanel) {
        const int barHeight = std::max(fProgressPanel->sizeHint().height(), 16);
        playlistBottom -= barHeight;
        rects[kLayoutProgressBarSection] = {0, playlistBottom, left, barHeight};
    }
    const int room = std::max(0, playlistBottom - toolbarHeight);
    if (fCartWallForm && !CartWallOwnWindow()) {
        auto* cartWall = qobject_cast<TCartWallForm*>(fCartWallForm);
        int wallHeight = room;
        if (!PlaylistForms().empty()) {
            // As in the automatic window: the wall takes its default height
            // while the playlists keep room for their rows, and gives way
            // down to the height at which its carts still show whole.
            TCartWallFit fit{room, 0, 0, 0, 0, kLayoutDefaultHeight};
            if (cartWall) {
                fit.Minimum = cartWall->MinimumHeight();
                fit.Compact = cartWall->CompactHeight();
                fit.Default = cartWall->DefaultHeight();
            }
            for (QWidget* window : PlaylistForms()) {
                auto* playlist = qobject_cast<TPlaybackForm*>(window);
                const int least = window->minimumSizeHint().height();
                fit.PlaylistRoom += playlist ? playlist->HeightForRows(kPlaylistRowsKept) : least;
                fit.PlaylistMinimum += playlist ? playlist->HeightForRows(kPlaylistRowsLeast) : least;
            }
            wallHeight = FitCartWallHeight(fit);
        }
        playlistBottom -= wallHeight;
        rects[kLayoutCartwallSection] = {0, playlistBottom, left, wallHeight};
    }
    const int count = static_cast<int>(PlaylistForms().size());
    for (int n = 0; n < count; ++n) {
        const int y = toolbarHeight + (playlistBottom - toolbarHeight) * n / count;
        const int next = toolbarHeight + (playlistBottom - toolbarHeight) * (n + 1) / count;
        rects[kLayoutPlaylistSection + std::to_string(n)] = {0, y, left, std::max(0, next - y)};
    }
    return rects;
}

std::map<std::string, QWidget*> TLayoutMainForm::LayoutObjects() const {
    std::map<std::string, QWidget*> objects;
    const auto add = [&](const std::string& iName, QWidget* iControl) {
        if (iControl) objects[iName] = iControl;
    };
    add(kLayoutProgressBarSection, fProgressPanel);
    add(kLayoutBrowserSection, fBrowserHost);
    add(kLayoutToolbarSection, fToolbar);
    if (fScreenObjects)
        for (int i = 0; i < fScreenObjects->GetCount(); ++i)
            add(ScreenObjectSection(i), fScreenObjects->GetToolWindow(i));
    for (size_t n = 0; n < PlaylistForms().size(); ++n) {
        add(kLayoutPlaylistSection + std::to_string(n), PlaylistForms()[n]);
        for (size_t j = 0; j < PlayerForms()[n].size(); ++j)
            add(PlayerSection(static_cast<int>(n), static_cast<int>(j)), PlayerForms()[n][j]);
    }
    if (!CartWallOwnWindow()) add(kLayoutCartwallSection, fCartWallForm);
    return objects;
}

bool TLayoutMainForm::AutomaticallyArranged() const {
    return fPlaced && !fLayoutStored && (!fLayoutDesigner || !fLayoutDesigner->Modified());
}

int TLayoutMainForm::PlaylistWidthNeeded() const {
    int needed = 0;
    for (QWidget* window : PlaylistForms()) {
        if (!window) continue;
        needed = std::max(needed, window->minimumSizeHint().width());
        if (auto* playlist = qobject_cast<TPlaybackForm*>(window))
            needed = std::max(needed, playlist->FullControlBarWidth());
    }
    return needed;
}

void TLayoutMainForm::Arrange() {
    const int statusHeight = fStatusBar && !fStatusBar->isHidden() ? fStatusBar->height() : 0;
    const QSize client(width(), height() - statusHeight);
    QSize reserved;
    if (fLayoutDesigner) {
        const QSize designer = fLayoutDesigner->frameGeometry().size();
        const QRect frame = frameGeometry();
        const QScreen* screen = this->screen();
        const QRect available = screen ? screen->availableGeometry() : QRect();
        if (available.isValid() && frame.right() + designer.width() <= available.right()) {
            // Room on the screen: the designer stands beside the window.
            fLayoutDesigner->move(frame.right() + 1, frame.top());
        } else if (client.width() - designer.width() >= PlaylistWidthNeeded()) {
            // In the window's bottom right corner, which the arrangement leaves free.
            reserved = designer.boundedTo(client);
            fLayoutDesigner->move(
                mapToGlobal(QPoint(client.width() - reserved.width(), client.height() - reserved.height())));
        } else if (available.isValid()) {
            // The designer goes to the screen's bottom right corner; the part
            // of the window under it stays free as long as the playlists keep
            // the width their bars need.
            const QPoint at(available.right() + 1 - designer.width(), available.bottom() + 1 - designer.height());
            fLayoutDesigner->move(at);
            const QPoint corner = mapToGlobal(QPoint(client.width(), client.height()));
            const QSize under(corner.x() - at.x(), corner.y() - at.y());
            if (under.width() > 0 && under.height() > 0 &&
                client.width() - under.width() >= PlaylistWidthNeeded())
                reserved = under.boundedTo(client);
        }
    }
    fArrangement = AutomaticArrangement(client, reserved);
}

void TLayoutMainForm::FormResize() {
    TMainForm::FormResize();
    if (!AutomaticallyArranged()) return;
    Arrange();
    for (const auto& [name, control] : LayoutObjects())
        if (const auto rect = fArrangement.find(name); rect != fArrangement.end()) control->setGeometry(rect->second);
    if (fLayoutDesigner)
        for (const std::unique_ptr<TControlPosition>& position : fLayoutDesigner->Positions())
            position->UpdateHandles();
}

void TLayoutMainForm::PlaceAtFirstShow() {
    // Without a layout file the objects take the automatic arrangement's
    // places, and keep to it while the window's size changes until the
    // designer moves one.
    fLayoutStored = Instance()->GetConfig()->ConfigExists(kLayoutConfigCategory);
    if (!fLayoutStored && fLayoutDesigner && !Instance()->GetConfig()->SectionExists(kPositionCategory, kMainWindowSection))
        // A window placed nowhere yet starts at the screen's top left, leaving
        // the designer the most room at the other side.
        if (const QScreen* screen = this->screen()) move(screen->availableGeometry().topLeft());
    if (!fLayoutStored) {
        Arrange();
        // The progress bar was placed while the window was made.
        if (fProgressPanel) fProgressPanel->setGeometry(fArrangement[kLayoutProgressBarSection]);
    }
    if (fBrowserHost) fBrowserHost->show();
    LoadControlPosition(kLayoutBrowserSection, fBrowserHost, true);
    LoadControlPosition(kLayoutToolbarSection, fToolbar, true);
    if (fScreenObjects)
        for (int i = 0; i < fScreenObjects->GetCount(); ++i)
            LoadControlPosition(ScreenObjectSection(i), fScreenObjects->GetToolWindow(i), true);
    for (size_t n = 0; n < PlaylistForms().size(); ++n) {
        if (QWidget* playlist = PlaylistForms()[n]) playlist->show();
        LoadControlPosition(kLayoutPlaylistSection + std::to_string(n), PlaylistForms()[n], true);
        for (size_t j = 0; j < PlayerForms()[n].size(); ++j) {
            QWidget* player = PlayerForms()[n][j];
            if (player) player->show();
            LoadControlPosition(PlayerSection(static_cast<int>(n), static_cast<int>(j)), player, true);
        }
    }
    if (fCartWallForm && !CartWallOwnWindow()) {
        fCartWallForm->show();
        LoadControlPosition(kLayoutCartwallSection, fCartWallForm, true);
        fCartWallForm->setVisible(CartWallEmbeddedOptions().Contains(cweoVisibleAtStartup));
    }
}

void TLayoutMainForm::showEvent(QShowEvent* iEvent) {
    const bool first = !fPlaced;
    if (first) {
        fPlaced = true;
        GuardBackgroundGuiCall([this] { PlaceAtFirstShow(); });
    }
    TMainForm::showEvent(iEvent);
    // A cart wall of its own goes where the layout says, over the position
    // the main window restored for it.
    if (first && fCartWallForm && CartWallOwnWindow())
        GuardBackgroundGuiCall([this] { LoadControlPosition(kLayoutCartwallSection, fCartWallForm, false); });
}

bool TLayoutMainForm::FormCloseQuery() {
    return TMainForm::FormCloseQuery() && (!fLayoutDesigner || fLayoutDesigner->QuerySave());
}

} // namespace korvandi
