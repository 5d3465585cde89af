/*
 * Builds the cart wall's window and keeps its controls in step with the wall control, which holds
 * the carts' contents. Clicks on the favourites' drop-down list, tabs and buttons and the next and
 * previous commands meet in SelectFavorite, which records the choice, aligns the controls and
 * loads the set's XML into the wall. Changes of the wall and remote commands come back through
 * HandleMessage. The constructor's order matters: the top bar and tabs must exist before the
 * favourites fill them, and subscribing comes after the controls the messages touch. The height
 * methods take the first cart as the measure for each row.
 */
#include "playout/gui/cart_wall_form.h"

#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <fmt/printf.h>

#include "core/base/korvandi_reg_expr.h"
#include "core/base/translate.h"
#include "core/base/xml_document.h"
#include "core/config/enum_config.h"
#include "core/config/remote_controller.h"
#include "core/instance/logger.h"
#include "core/object/message_dispatcher.h"
#include "core/object/message_queue.h"
#include "core/object/observable.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "platform/platform.h"
#include "playout/cart_wall_control.h"
#include "playout/gui/button_skin.h"
#include "playout/gui/cart_player_form.h"

namespace korvandi {

namespace {

constexpr const char* kGuiCategory = "gui";
constexpr const char* kSkinCategory = "skin";
constexpr const char* kSpacingKey = "Spacing";
constexpr const char* kTabFontKey = "Tab";
constexpr int kDefaultSkinSpacing = 2;

// Gives null when the object does not implement IObservable, since the cast is checked at run
// time.
IObservable* Observable(IInterface* iObject) {
    return dynamic_cast<IObservable*>(iObject);
}

// The tool bar's pictures, made once for the process.
const std::vector<QImage>& CartwallToolbarImages() {
    // Built on the first call and then shared. The order is a contract with BuildTopBar, which
    // picks the pictures by index: 0 load, 1 save, 2 close, 3 PFL mode.
    static const std::vector<QImage> images = CreatePNGImageList(
        16, nullptr,
        {"nuvola__16x16__actions__fileopen", "nuvola__16x16__actions__filesaveas",
         "nuvola__16x16__actions__fileclose", "nuvola__16x16__actions__artsaudiomanager"});
    return images;
}

// Drops the folder and only the last extension: "sets/Morning.v2.kvc" becomes "Morning.v2".
std::string FileNameWithoutExtension(const std::string& iPath) {
    return std::filesystem::path(iPath).stem().string();
}

} // namespace

// Carts are numbered row by row from 0, and the margins come in the order left, top, right,
// bottom. In a 3 × 2 grid with spacing 1, cart 4 is in column 1 of the last row: left 1, top 1,
// right 1, bottom 0. iColumns must not be 0 because of the modulo; the callers here pass at least
// 1.
QMargins CartMargins(int iIndex, int iColumns, int iRows, int iSpacing) {
    const int column = iIndex % iColumns;
    return QMargins(column == 0 ? 0 : iSpacing, iIndex < iColumns ? 0 : iSpacing,
                    column + 1 == iColumns ? 0 : iSpacing, iIndex >= (iRows - 1) * iColumns ? 0 : iSpacing);
}

void LoadCartSetFile(ICartWallControl& iCartWall, const std::string& iFileName) {
    const TRef<IXMLDocument> document = LoadXMLFromFile(iFileName);
    const TRef<IXMLElement> root = document->GetDocumentElement();
    if (!root) throw Exception(_(kNotAValidXMLFile));
    // Neither the root's name nor its version decide: the first cart wall element does.
    for (const TRef<IXMLNode>& child : root->GetChildNodes()) {
        // Text and comments between the elements are child nodes too, so they are passed over
        // before the name is looked at.
        if (child->GetNodeType() != ELEMENT_NODE) continue;
        const std::string name = child->GetNodeName();
        if (name == kCartWallNodeName || name == kCartWallOldNodeName) {
            iCartWall.LoadFromXML(child);
            return;
        }
    }
}

// The wall makes its element from the document passed to it, so the element can be appended under
// this document's root. The wall's content is read here, not changed.
void SaveCartSetFile(ICartWallControl& iCartWall, const std::string& iFileName) {
    const TRef<IXMLDocument> document = CreateXMLDocument();
    const TRef<IXMLElement> root = document->CreateElement(kCartSetRootName);
    root->SetAttribute(kCartSetVersionAttribute, kCartSetVersion);
    document->SetDocumentElement(root);
    root->AppendChild(iCartWall.SaveAsXML(document));
    document->Save(iFileName, ofIndent);
}

const TBaseInstanceForm::TClass TCartWallForm::Class("TCartWallForm");

// The carts are made as children of the grid and kept as plain pointers in fCarts, in the wall's
// player order. Announcements stay off until fCreated is set at the end, so showing or hiding
// during construction broadcasts nothing.
TCartWallForm::TCartWallForm(QWidget* iOwner, bool iOwnWindow, const TRef<ICartWallControl>& iCartWall,
                             const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(Class, iOwner, iInstance), fCartWall(iCartWall), fOwnWindow(iOwnWindow) {
    setObjectName("CartWallForm");
    setSizeGripEnabled(false);
    // A window of its own stands beside the main window with its own task bar
    // entry; embedded, the main window places it.
    setWindowFlags(iOwnWindow ? Qt::Window : Qt::Widget);
    setWindowTitle(Text(_(kCartwallCaption)));
    IConfiguration& config = *Instance()->GetConfig();

    fOptions = ReadCartwallOptions(config, kGuiCategory, kCartwallSection, kDefaultCartwallOptions);
    fSpacing = 1;
    // Taken before the skin's spacing is read, so each cell keeps 1 on every side facing a
    // neighbour and two neighbouring carts stand 2 apart. The skin's value, read further down,
    // enters the sum in HeightForCarts, not the cells.
    fCellSpacing = fSpacing;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildTopBar();
    layout->addWidget(fTopBar);
    fTopBar->setVisible(fOptions.Contains(cwoToolbar));

    // The favourite buttons form a strip of fixed width at the left; beside it the grid takes all
    // the spare height above the tab bar.
    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    layout->addLayout(body, 1);
    fButtons = new QWidget(this);
    fButtons->setObjectName("pnlFavoriteButtons");
    fButtons->setFixedWidth(kCartwallFavoritesButtonsWidth);
    fButtonsLayout = new QVBoxLayout(fButtons);
    fButtonsLayout->setContentsMargins(0, 0, 0, 0);
    fButtonsLayout->setSpacing(0);
    body->addWidget(fButtons);
    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    body->addLayout(right, 1);

    // The grid: equal columns and rows, one cart per cell. A wall lower
    // than its carts' compact height scrolls them rather than squeeze them.
    fGridScroll = new QScrollArea(this);
    fGridScroll->setObjectName("sbGrid");
    fGridScroll->setFrameShape(QFrame::NoFrame);
    // The panel follows the viewport's size down to its minimum height. Only when the viewport is
    // lower than that, as set by UpdateGridMinimum, does the vertical scroll bar come into play.
    fGridScroll->setWidgetResizable(true);
    fGridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fGridPanel = new QWidget();
    fGridPanel->setObjectName("pnlGrid");
    fGrid = new QGridLayout(fGridPanel);
    fGrid->setContentsMargins(0, 0, 0, 0);
    fGrid->setSpacing(0);
    fGridScroll->setWidget(fGridPanel);
    right->addWidget(fGridScroll, 1);
    // At least 1, since the loop below divides by the column count and CartMargins takes the
    // remainder by it.
    const int columns = std::max(1, fCartWall->GetPlayerCountX());
    const int rows = std::max(1, fCartWall->GetPlayerCountY());
    for (int c = 0; c < columns; ++c)
        fGrid->setColumnStretch(c, 1);
    for (int r = 0; r < rows; ++r)
        fGrid->setRowStretch(r, 1);
    const int count = fCartWall->GetPlayerCount();
    fCarts.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto* cart = new TCartPlayerForm(fGridPanel, fCartWall->GetPlayer(i), Instance());
        cart->setObjectName(Text(fmt::format("Cart{}", i)));
        // Turns the cart from a window of its own into a plain child widget that a layout can
        // place.
        cart->setWindowFlags(Qt::Widget);
        // The cell leaves the cart's margins free around it.
        auto* cell = new QWidget(fGridPanel);
        auto* cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(CartMargins(i, columns, rows, fCellSpacing));
        cellLayout->setSpacing(0);
        cart->setParent(cell);
        cellLayout->addWidget(cart);
        cart->setMinimumSize(0, 0);
        // With the Ignored policy the layouts disregard size hints, so the equal stretch factors
        // alone divide the grid. Otherwise a cart with wider content could widen its whole column.
        cart->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        // Fills the grid row by row: with 4 columns, cart 5 goes to row 1, column 1.
        fGrid->addWidget(cell, i / columns, i % columns);
        // Changing a widget's parent hides it, so the cart has to be shown explicitly after it
        // moved into its cell.
        cart->show();
        fCarts.push_back(cart);
    }
    // The grid scrolls below the carts' compact height, which follows their options.
    for (TCartPlayerForm* cart : fCarts)
        cart->SetOnLayoutChange([this](TBasePlayerForm&) { UpdateGridMinimum(); });
    // The hook above reports later changes only, so the first minimum is set here.
    UpdateGridMinimum();

    fTabs = new QTabBar(this);
    fTabs->setObjectName("tsFavorites");
    fTabs->setDocumentMode(true);
    fTabs->setExpanding(false);
    fTabs->setDrawBase(false);
    right->addWidget(fTabs);

    BuildFavorites();
    // Without any favourite all three ways of choosing one stay hidden, whatever the options say.
    const bool favorites = !fFavorites.empty();
    fDropDown->setVisible(favorites && fOptions.Contains(cwoFavoritesDropDown));
    fTabs->setVisible(favorites && fOptions.Contains(cwoFavoritesTabs));
    fButtons->setVisible(favorites && fOptions.Contains(cwoFavoritesButtons));

    fSpacing = config.ReadInteger(kSkinCategory, kCartwallSection, kSpacingKey, kDefaultSkinSpacing);
    TFontDesc tabFont{"Tahoma", 8, 0, 0};
    // A tab font that cannot be read is logged and the window still opens.
    try {
        config.ReadFont(kSkinCategory, kCartwallSection, kTabFontKey, tabFont);
        fTabs->setFont(ToQFont(tabFont));
    } catch (const std::exception& e) {
        InstanceLog(*Instance(), lcError, e.what());
    }

    fPFLMode->setChecked(fCartWall->GetPFLMode());
    // The subscriptions come late because HandleMessage uses the PFL action and the favourites.
    // The remote controller is optional; without one the window just gets no commands from it.
    Queue().Subscribe(Observable(fCartWall.Get()));
    if (const TRef<IRemoteController> remote = Instance()->GetRemoteController())
        Queue().Subscribe(Observable(remote.Get()));
    fCreated = true;
}

// The carts are deleted here, while the members their layout hook reaches through this window
// still exist; left to Qt's parent cleanup they would go only after those members. Deleting a
// child also takes it out of its parent, so it is not freed twice. Each subscription of the
// constructor has its counterpart below.
TCartWallForm::~TCartWallForm() {
    fCreated = false;
    for (TCartPlayerForm* cart : fCarts)
        delete cart;
    fCarts.clear();
    Queue().Unsubscribe(Observable(fCartWall.Get()));
    if (const TRef<IRemoteController> remote = Instance()->GetRemoteController())
        Queue().Unsubscribe(Observable(remote.Get()));
}

void TCartWallForm::BuildTopBar() {
    fTopBar = new QWidget(this);
    fTopBar->setObjectName("pnlTop");
    fTopBar->setFixedHeight(kCartwallTopBarHeight);
    auto* bar = new QHBoxLayout(fTopBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    auto* splitter = new QSplitter(Qt::Horizontal, fTopBar);
    splitter->setChildrenCollapsible(false);
    bar->addWidget(splitter);

    fDropDown = new QComboBox(splitter);
    fDropDown->setObjectName("cbFavorites");
    fDropDown->setFixedWidth(kCartwallFavoritesDropDownWidth);
    // The activated signal comes from the user's choice only, not from setCurrentIndex, so
    // SelectFavorite can set the list without being called again.
    connect(fDropDown, &QComboBox::activated, this, GuardedSlot([this](int iIndex) { SelectFavorite(iIndex); }));

    fToolbar = new QToolBar(splitter);
    fToolbar->setObjectName("tbCartwall");
    fToolbar->setIconSize(QSize(16, 16));
    fToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const std::vector<QImage>& images = CartwallToolbarImages();
    // Adds one button to the tool bar. An image index beyond the list leaves the button with its
    // text alone, and a null iClick leaves the connecting to the caller. The method pointer is
    // captured by value because the slot outlives this call.
    const auto add = [&](const char* iName, const char* iCaption, size_t iImage, void (TCartWallForm::*iClick)()) {
        QAction* action = fToolbar->addAction(Text(_(iCaption)));
        action->setObjectName(iName);
        if (iImage < images.size()) action->setIcon(QIcon(QPixmap::fromImage(images[iImage])));
        if (iClick) connect(action, &QAction::triggered, this, GuardedSlot([this, iClick](bool) { (this->*iClick)(); }));
        return action;
    };
    add("tbLoadSet", "Load set", 0, &TCartWallForm::LoadSetClick);
    add("tbSaveSet", "Save set", 1, &TCartWallForm::SaveSetClick);
    add("tbCloseAll", "Close all", 2, &TCartWallForm::CloseAllClick);
    fToolbar->addSeparator();
    // No click method is given, as this button's slot needs the checked state that the plain click
    // methods do not receive.
    fPFLMode = add("tbPFLMode", "PFL mode", 3, nullptr);
    fPFLMode->setCheckable(true);
    connect(fPFLMode, &QAction::triggered, this,
            GuardedSlot([this](bool iChecked) { fCartWall->SetPFLMode(iChecked); }));
}

// Reads the keys from index 0 up and stops at the first empty one: with Item0, Item1 and Item3
// set, Item3 is not reached. A folder may add several favourites, so positions in fFavorites need
// not match the key numbers.
void TCartWallForm::BuildFavorites() {
    IConfiguration& config = *Instance()->GetConfig();
    for (int i = 0;; ++i) {
        const std::string value =
            config.ReadString(kGuiCategory, kCartwallFavoritesSection, fmt::sprintf(kCartwallFavoriteKeyFormat, i), "");
        if (value.empty()) break;
        AddFavorites(value);
    }
    // A hidden first tab stands for "no favourite": a tab bar always has a current tab.
    fTabs->addTab(QString());
    // The hidden tab shifts the others by one: favourite 2 is tab 3, and tab 0 means -1.
    // SelectFavorite and the slot connected below both rely on this offset.
    fTabs->setTabVisible(0, false);
    for (size_t i = 0; i < fFavorites.size(); ++i) {
        const QString name = Text(fFavorites[i].DisplayName);
        fDropDown->addItem(name);
        fTabs->addTab(name);
        auto* button = new QPushButton(name, fButtons);
        button->setObjectName(Text(fmt::format("btnFavorite{}", i)));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Each button's slot captures its own copy of the index, which stays valid because
        // fFavorites is filled before this loop and not changed after it.
        const int index = static_cast<int>(i);
        connect(button, &QPushButton::clicked, this, GuardedSlot([this, index](bool) { SelectFavorite(index); }));
        fButtonsLayout->addWidget(button);
    }
    fDropDown->setCurrentIndex(-1);
    fTabs->setCurrentIndex(0);
    // Connected last: the tab bar also emits currentChanged when tabs are added or set by code,
    // which would otherwise select favourites while the list is still being built.
    connect(fTabs, &QTabBar::currentChanged, this, GuardedSlot([this](int iTab) { SelectFavorite(iTab - 1); }));
}

// A folder stands for the cart set files directly in it, without subfolders; any other value is
// taken as one file, without testing that it exists.
void TCartWallForm::AddFavorites(const std::string& iValue) {
    if (DirectoryExists(iValue)) {
        std::vector<std::string> files;
        // With an error code, a folder that cannot be opened gives an empty iteration instead of
        // an exception.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(iValue, error)) {
            const std::filesystem::path& path = entry.path();
            if (entry.is_regular_file(error) && path.extension() == std::string(".") + kCartSetExtension)
                files.push_back(path.string());
        }
        // Directory iteration has no defined order, so sorting by file name gives the favourites
        // the same positions at each start.
        std::sort(files.begin(), files.end(), [](const std::string& iA, const std::string& iB) {
            return std::filesystem::path(iA).filename() < std::filesystem::path(iB).filename();
        });
        for (const std::string& file : files)
            fFavorites.push_back({file, FileNameWithoutExtension(file)});
        return;
    }
    fFavorites.push_back({iValue, FileNameWithoutExtension(iValue)});
}

// Any index out of range counts as -1, "none". Selecting the current favourite again does nothing,
// so its set is not reloaded over changes made to the carts since; callers that fill the carts in
// another way reset the selection to -1 first.
void TCartWallForm::SelectFavorite(int iIndex) {
    if (iIndex < -1 || iIndex >= static_cast<int>(fFavorites.size())) iIndex = -1;
    if (iIndex == fSelectedFavorite) return;
    fSelectedFavorite = iIndex;
    {
        // Setting the tab by code emits currentChanged, which would call this method again; the
        // blocker holds the signal back for this one step.
        const QSignalBlocker quietTabs(fTabs);
        fTabs->setCurrentIndex(iIndex + 1);
    }
    fDropDown->setCurrentIndex(iIndex);
    // Runs last, when the selection and the controls already agree. For -1 nothing is loaded and
    // the carts keep their contents.
    if (iIndex >= 0) LoadCartSet(fFavorites[iIndex].FileName);
}

void TCartWallForm::LoadCartSet(const std::string& iFileName) {
    LoadCartSetFile(*fCartWall, iFileName);
}

void TCartWallForm::SaveCartSet(const std::string& iFileName) {
    SaveCartSetFile(*fCartWall, iFileName);
}

void TCartWallForm::LoadSetClick() {
    TFileDialogRequest request;
    request.Title = _(kLoadCartSetTitle);
    request.Filter = kCartSetFileFilter;
    request.InitialFolder = ReadDefaultDirectory(*Instance()->GetConfig(), ddCartwallLoad, "");
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    // A cancelled dialog leaves both the carts and the selection as they are.
    if (!answer || answer->Files.empty()) return;
    LoadCartSet(answer->Files.front());
    // The carts no longer hold a favourite's set. Clearing the selection also lets the same
    // favourite be chosen again, which SelectFavorite would otherwise ignore. A load that throws
    // does not get here, so the selection then stays.
    SelectFavorite(-1);
}

void TCartWallForm::SaveSetClick() {
    TFileDialogRequest request;
    request.Title = _(kSaveCartSetTitle);
    request.Filter = kCartSetFileFilter;
    request.InitialFolder = ReadDefaultDirectory(*Instance()->GetConfig(), ddCartwallSave, "");
    request.DefaultExtensions = {kCartSetExtension};
    request.Save = true;
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return;
    SaveCartSet(answer->Files.front());
}

void TCartWallForm::CloseAllClick() {
    fCartWall->CloseAll();
    SelectFavorite(-1);
}

// With 4 columns and the favourite buttons shown this is 4 × 250 + 173 = 1173. The test is
// isHidden, not isVisible, so the sum is also right before the window itself is on screen.
int TCartWallForm::DefaultWidth() {
    int width = kCartwallColumnWidth * fCartWall->GetPlayerCountX();
    if (!fButtons->isHidden()) width += fButtons->width();
    return width;
}

int TCartWallForm::DefaultHeight() {
    return HeightForCarts(fCarts.empty() ? 0 : fCarts.front()->GetPreferredHeight());
}

int TCartWallForm::CompactHeight() {
    return HeightForCarts(fCarts.empty() ? 0 : fCarts.front()->GetCompactHeight());
}

void TCartWallForm::resizeEvent(QResizeEvent* iEvent) {
    TBaseInstanceForm::resizeEvent(iEvent);
    // The carts' compact height follows their width.
    UpdateGridMinimum();
}

// Sets the height below which the grid scrolls, measured on the first cart. Of the top left cell
// only the bottom margin is used; it is 0 with a single row. With 3 rows, a compact height of 80
// and a margin of 1 the result is 80 × 3 + 2 × 2 × 1 = 244.
void TCartWallForm::UpdateGridMinimum() {
    if (fCarts.empty()) return;
    // Between two rows each cell keeps its margin.
    const int rows = std::max(1, fCartWall->GetPlayerCountY());
    const QMargins first = CartMargins(0, std::max(1, fCartWall->GetPlayerCountX()), rows, fCellSpacing);
    const int minimum = fCarts.front()->GetCompactHeight() * rows + (rows - 1) * 2 * first.bottom();
    // Set only on a real change, so a resize that leaves the carts' compact height alone does not
    // ask for another layout.
    if (fGridPanel->minimumHeight() != minimum) fGridPanel->setMinimumHeight(minimum);
}

int TCartWallForm::MinimumHeight() {
    const int compact = fCarts.empty() ? 0 : fCarts.front()->GetCompactHeight();
    // The smaller value is one row's height, or 0 for a wall without rows.
    int height = std::min(compact, compact * fCartWall->GetPlayerCountY()) + kCartwallTopBarHeight;
    if (!fTabs->isHidden()) height += fTabs->sizeHint().height();
    return height;
}

// With carts 100 high, 3 rows and a spacing of 2 this gives 300 + 4 + 24 = 328, plus the tab row
// unless it is hidden. The gap count is kept from going negative for a wall without rows.
int TCartWallForm::HeightForCarts(int iCartHeight) {
    const int rows = fCartWall->GetPlayerCountY();
    int height = iCartHeight * rows;
    height += std::max(0, rows - 1) * fSpacing;
    // The tool bar counts also while the top bar is hidden.
    height += kCartwallTopBarHeight;
    if (!fTabs->isHidden()) height += fTabs->sizeHint().height();
    return height;
}

// Example with Default 400, Compact 200, Minimum 100, PlaylistRoom 250 and PlaylistMinimum 100: a
// Room of 600 gives 350. A Room of 250 first gives 200, which leaves the playlists only 50, so the
// wall goes down to 150.
int FitCartWallHeight(const TCartWallFit& iFit) {
    // Keeps the lower bound of the clamp below from exceeding its upper bound, which std::clamp
    // requires.
    const int compact = std::min(iFit.Compact, iFit.Default);
    int height = std::clamp(iFit.Room - iFit.PlaylistRoom, compact, iFit.Default);
    // Below its compact height the wall scrolls its carts; the playlists keep their least room.
    if (iFit.Room - height < iFit.PlaylistMinimum)
        height = std::max(iFit.Room - iFit.PlaylistMinimum, std::min(iFit.Minimum, compact));
    // Needed when the room is smaller than even the minimum: with the same figures and a Room of
    // 80 the step above gives 100, and this cuts it to 80. A negative room gives 0.
    return std::max(0, std::min(iFit.Room, height));
}

void TCartWallForm::AdjustWidth() {
    resize(DefaultWidth(), height());
}

void TCartWallForm::AdjustHeight() {
    resize(width(), DefaultHeight());
}

// Commands are compared as whole strings, and only the load command carries an argument. Anything
// else is ignored. Exceptions from loading a set pass through to the caller.
void TCartWallForm::ExecuteCommand(const std::string& iCommand) {
    const int count = static_cast<int>(fFavorites.size());
    if (iCommand == kCmdCartwallShow) {
        show();
    } else if (iCommand == kCmdCartwallHide) {
        hide();
    } else if (iCommand == kCmdCartwallShowHide) {
        setVisible(!isVisible());
    } else if (iCommand == kCmdCartwallNextSet) {
        // Goes round at the end. With nothing selected, -1 + 1 starts at the first favourite.
        if (count > 0) SelectFavorite(fSelectedFavorite + 1 >= count ? 0 : fSelectedFavorite + 1);
    } else if (iCommand == kCmdCartwallPreviousSet) {
        // Both "none" and the first favourite go to the last one.
        if (count > 0) SelectFavorite(fSelectedFavorite <= 0 ? count - 1 : fSelectedFavorite - 1);
    } else if (iCommand == kCmdCartwallCloseAll) {
        // The wall closes its carts itself on the same command.
        SelectFavorite(-1);
    } else {
        TKorvandiRegExpr expr;
        if (MatchRegExpr(expr, kCmdCartwallLoadSetPattern, iCommand)) {
            // The first group is everything after "CARTWALL LOAD SET ", taken as the file name,
            // spaces included. The selection is cleared only once the load has succeeded.
            LoadCartSet(expr.Match(1));
            SelectFavorite(-1);
        }
    }
}

void TCartWallForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    const std::string type = iMessage->GetMessageType();
    if (type == kMsgCartWallControlChange) {
        // Setting the check mark by code does not emit triggered, so the wall's state is shown
        // here without being sent back to the wall.
        fPFLMode->setChecked(fCartWall->GetPFLMode());
    } else if (type == kMsgExecute) {
        // A command's failure (a set that cannot be read) ends at the command:
        // it is logged, the carts keep their contents.
        try {
            ExecuteCommand(iMessage->GetData(0).AsString());
        } catch (const std::exception& e) {
            InstanceLog(*Instance(), lcError, e.what());
        }
    }
}

void TCartWallForm::Broadcast(const char* iMessageType) {
    if (!fCreated) return;
    if (IMessageDispatcher* dispatcher = Instance()->GetMessageDispatcher())
        dispatcher->BroadcastMessage(TBaseMessage::Create(iMessageType, 0));
}

// Compares the hidden state before and after, so showing a window already shown announces nothing.
// As isHidden concerns the widget's own state, a change is also announced while the owner is not
// on screen.
void TCartWallForm::setVisible(bool iVisible) {
    const bool wasHidden = isHidden();
    TBaseInstanceForm::setVisible(iVisible);
    if (wasHidden != isHidden()) Broadcast(iVisible ? kMsgCartwallShow : kMsgCartwallHide);
}

} // namespace korvandi
