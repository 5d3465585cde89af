#include "playout/gui/layout_main_form.h"

#include <QLabel>
#include <QPixmap>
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
        ShowErrorMessage(fmt::sprintf(_(kSkinErrorText), error));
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
    iControl->setGeometry(ReadLayoutRect(*Instance()->GetConfig(), iName,
                                         {offset, offset, kLayoutDefaultWidth, kLayoutDefaultHeight}));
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

void TLayoutMainForm::PlaceAtFirstShow() {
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
        GuardGuiCall([this] { PlaceAtFirstShow(); });
    }
    TMainForm::showEvent(iEvent);
    // A cart wall of its own goes where the layout says, over the position
    // the main window restored for it.
    if (first && fCartWallForm && CartWallOwnWindow())
        GuardGuiCall([this] { LoadControlPosition(kLayoutCartwallSection, fCartWallForm, false); });
}

bool TLayoutMainForm::FormCloseQuery() {
    return TMainForm::FormCloseQuery() && (!fLayoutDesigner || fLayoutDesigner->QuerySave());
}

} // namespace korvandi
