/*
 * Holds the common ground of the browser panes. The base pane keeps its caption and options, hands
 * its selected items to the add handler and saves itself as an XML element named after its class.
 * The tree pane adds remote control, turning browser commands into focus, selection or key events
 * for its tree, and a skin read from the configuration. Both tree methods do nothing while the
 * pane has no tree.
 */
#include "playout/gui/browser_form.h"

#include <array>
#include <cmath>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTreeView>

#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/contracts/playlist_contracts.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "gui/colors.h"
#include "gui/image_store.h"
#include "gui/list_tree_view.h"
#include "gui/window_helpers.h"
#include "playout/gui/button_skin.h"

namespace korvandi {

namespace {

constexpr const char* kBackgroundColorKey = "BackgroundColor";
constexpr const char* kNodeHeightKey = "NodeHeight";
constexpr const char* kNegativeNodeHeight = "Invalid NodeHeight %d in [Browser]";
constexpr int kIconSize = 16;

} // namespace

// The names are in the order of the icon indexes, so a new index needs its name at the same
// position. An index out of range gives an empty icon.
QIcon BrowserIcon(int iIndex) {
    static const std::array<const char*, biCount> kNames = {"browser_recyclebin", "browser_folder",
                                                            "browser_document", "browser_clock",
                                                            "browser_server"};
    if (iIndex < 0 || iIndex >= biCount) return {};
    return QIcon(QPixmap::fromImage(GetImage(kNames[iIndex], kIconSize)));
}

TBrowserOptions LoadBrowserOptions(IInstanceData& iInstance) {
    return ReadBrowserOptions(*iInstance.GetConfig(), kBrowserGuiCategory, kBrowserSection, kDefaultBrowserOptions);
}

// ---- Panes ------------------------------------------------------------------

const TDummyBrowserClass TDummyBrowserClass::Class;

TRef<IFactoryClass> TBaseBrowserForm::TClass::GetFactoryClass() const {
    return MakeRef<TBaseBrowserAdapter>(*this);
}

TBaseBrowserForm::TBaseBrowserForm(const TClass& iClass, QWidget* iOwner, std::string iCaption,
                                   const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(iClass, iOwner, iInstance), fCaption(std::move(iCaption)),
      fOptions(LoadBrowserOptions(*iInstance)) {
    // Turns the dialog into a plain child widget, so it sits inside its owner instead of opening
    // as a window.
    setWindowFlags(Qt::Widget);
    setSizeGripEnabled(false);
    setObjectName(QString::fromStdString(iClass.GetClassName()));
}

// An empty caption means the pane has none of its own and shows the description of its class.
std::string TBaseBrowserForm::GetCaption() {
    return fCaption.empty() ? BrowserClass().GetClassDescription() : fCaption;
}

// The base pane has no selection to offer; a pane with items overrides this, and AddPlaylist then
// picks up its selection.
TRef<IPlaylist> TBaseBrowserForm::GetSelectedItems() {
    return Instance()->GetFactory()->CreatePlaylist();
}

void TBaseBrowserForm::ExecuteBrowserCommand(int, const std::string&) {}

TRef<IXMLElement> TBaseBrowserForm::SaveAsXML(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = iDocument->CreateElement(BrowserClass().GetClassID());
    // Only a caption of its own is written, so a pane that shows the class description does not
    // get that text fixed in the saved document.
    if (!fCaption.empty()) element->SetAttribute(kBrowserCaptionAttribute, fCaption);
    return element;
}

void TBaseBrowserForm::AddPlaylist(uint8_t iMode) {
    if (!fOnAddPlaylist) return;
    const TRef<IPlaylist> playlist = GetSelectedItems();
    // The handler is called only with a playlist that has items, so it needs no check for null or
    // empty.
    if (playlist && playlist->GetCount() > 0) fOnAddPlaylist(this, playlist, iMode);
}

// ---- Tree panes ---------------------------------------------------------------

void TBaseVTBrowserForm::ExecuteBrowserCommand(int iCommand, const std::string&) {
    // Focus and toggle act at once and return; the cursor commands only choose a key, which is
    // sent after the switch.
    if (!fTree) return;
    int key = 0;
    switch (iCommand) {
    case bcFocus:
        fTree->setFocus(Qt::OtherFocusReason);
        return;
    case bcCursorUp:
        key = Qt::Key_Up;
        break;
    case bcCursorDown:
        key = Qt::Key_Down;
        break;
    case bcCursorLeft:
        key = Qt::Key_Left;
        break;
    case bcCursorRight:
        key = Qt::Key_Right;
        break;
    case bcToggleSelect: {
        // Toggles the whole current row and leaves the other rows selected as they are. Without a
        // current row nothing happens.
        QItemSelectionModel* selection = fTree->selectionModel();
        const QModelIndex current = selection ? selection->currentIndex() : QModelIndex();
        if (current.isValid())
            selection->select(current, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        return;
    }
    default:
        // SELECT and DESELECT change nothing; the host's words are its own.
        return;
    }
    // The arrow key, exactly as if it had been pressed in the tree.
    fTree->setFocus(Qt::OtherFocusReason);
    // sendEvent delivers before it returns and does not take ownership, so both events can live on
    // the stack.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(fTree, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(fTree, &release);
}

// Each value read falls back to what the tree already has, so a key missing from the configuration
// leaves the look unchanged. The font has to be settled before the row height, whose default is
// derived from it.
void TBaseVTBrowserForm::LoadTreeSkin() {
    if (!fTree) return;
    IConfiguration& config = *Instance()->GetConfig();
    QPalette palette = fTree->palette();
    const QColor background = ToQColor(config.ReadColor(
        kSkinCategory, kBrowserSection, kBackgroundColorKey, FromQColor(palette.color(QPalette::Base))));
    palette.setColor(QPalette::Base, background);
    fTree->setPalette(palette);
    if (auto* listView = dynamic_cast<TBaseListTreeView*>(fTree)) {
        ApplyTreeColors(config, {kBrowserSection}, *listView);
    } else {
        // A plain tree view keeps these colors in its palette, so they are copied out as defaults,
        // passed through ApplyTreeColors and written back.
        TTreeColors colors;
        colors.FocusedSelectionColor = palette.color(QPalette::Active, QPalette::Highlight);
        colors.UnfocusedSelectionColor = palette.color(QPalette::Inactive, QPalette::Highlight);
        colors.DisabledColor = palette.color(QPalette::Disabled, QPalette::Text);
        ApplyTreeColors(config, {kBrowserSection}, colors);
        palette.setColor(QPalette::Active, QPalette::Highlight, colors.FocusedSelectionColor);
        palette.setColor(QPalette::Inactive, QPalette::Highlight, colors.UnfocusedSelectionColor);
        palette.setColor(QPalette::Disabled, QPalette::Text, colors.DisabledColor);
        fTree->setPalette(palette);
    }
    TFontDesc font = FromQFont(fTree->font(), FromQColor(palette.color(QPalette::Text)));
    config.ReadFont(kSkinCategory, kBrowserSection, "", font);
    const QFont treeFont = ToQFont(font);
    fTree->setFont(treeFont);
    // Fetched again because the local copy may be older than the colors and font applied above;
    // writing that copy back could undo them.
    palette = fTree->palette();
    palette.setColor(QPalette::Text, ToQColor(font.Color));
    fTree->setPalette(palette);
    // The default leaves 7 pixels beyond the font's height: a font 17 pixels high gives rows of
    // 24.
    const int defaultHeight = std::abs(QFontMetrics(treeFont).height()) + 7;
    const int height = config.ReadInteger(kSkinCategory, kBrowserSection, kNodeHeightKey, defaultHeight);
    // Zero passes, a negative height throws. Colors and font are already applied by then; only the
    // row height is left unset.
    if (height < 0) throw EMessage(fmt::sprintf(kNegativeNodeHeight, height));
    // Every row of the tree, present and future, is that high.
    fTree->setUniformRowHeights(true);
    fTree->setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }").arg(height));
}

} // namespace korvandi
