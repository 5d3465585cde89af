/*
 * Holds the open browser panes of the playout window and shows them either as tabs or as the pages
 * of a navigation pane. The base host makes panes through the factory's class adapters and owns
 * them in fPanes, while the derived hosts hold the widgets that present them and know which one is
 * active. One index must therefore mean the same pane in both places, so additions append to both
 * and removals take the same position from both. Remote control texts arrive through the message
 * queue, go to the host first and then to the active pane. The desktop file stores the panes in
 * order with the active index, and loading replaces what is open.
 */
#include "playout/gui/browser_host.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "core/base/value_conversions.h"
#include "core/instance/logger.h"
#include "core/base/korvandi_reg_expr.h"
#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/contracts/playlist_contracts.h"
#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/object/factory.h"
#include "core/object/message_queue.h"
#include "core/object/observable.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"
#include "playout/gui/file_browsers.h"

namespace korvandi {

namespace {

constexpr const char* kToolbarSection = "BrowserToolbar";
constexpr const char* kHotDirsSection = "HotDirs";
constexpr const char* kDefaultClassKey = "DefaultClass";
// The first two are minimum sizes for the tool bar buttons, set at the first show.
// kPageButtonHeight is the fixed height of a navigation button, and the splitter sizes in AddPage
// are computed from it.
constexpr int kButtonHeight = 21;
constexpr int kButtonWidth = 45;
constexpr int kPageButtonHeight = 24;

QIcon ToolbarIcon(const char* iName) {
    return QIcon(QPixmap::fromImage(GetImage(iName, 16)));
}

// A text for a menu entry, button or tab: "&" shown as itself, not taken
// as the mark of a shortcut letter.
QString LiteralText(const std::string& iText) {
    // "Rock & Pop" becomes "Rock && Pop", which Qt draws with a single ampersand.
    return QString::fromStdString(iText).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The Add menu's text of a hot folder entry: a leading "+" (the tree's mark) left out.
QString HotDirCaption(const std::string& iEntry) {
    // The mark goes before the ampersands are doubled, and just one is removed: "+D:\Music" reads
    // "D:\Music", and "++x" reads "+x". An empty entry is tested first because front() needs a
    // character.
    return LiteralText(!iEntry.empty() && iEntry.front() == '+' ? iEntry.substr(1) : iEntry);
}

} // namespace

// ---- Base host ----------------------------------------------------------------

TBaseBrowserHostForm::TBaseBrowserHostForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance)
    : QWidget(iOwner), fInstance(iInstance) {
    setObjectName("BrowserHost");
    setWindowTitle(Text(_("Browser")));
    fQueue = std::make_unique<TVCLMessageQueue>(fInstance, "TBaseBrowserHostForm");
    fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleMessage(iMessage); });
    // The options must be read before a derived constructor runs its body, since the navigation
    // host asks Options() there to decide on the splitter.
    fOptions = LoadBrowserOptions(*fInstance);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fToolbar = new QToolBar(this);
    fToolbar->setObjectName("tbMain");
    fToolbar->setIconSize(QSize(16, 16));
    fToolbar->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(fToolbar);
    fMainPanel = new QWidget(this);
    fMainPanel->setObjectName("pnlMain");
    auto* mainLayout = new QVBoxLayout(fMainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fMainPanel, 1);

    QAction* refresh = fToolbar->addAction(ToolbarIcon("browser_refresh"), Text(_("Refresh")));
    refresh->setObjectName("tbRefresh");
    connect(refresh, &QAction::triggered, this, GuardedSlot([this](bool) { RefreshClick(); }));
    fAddMenu = new QMenu(this);
    fAddMenu->setObjectName("mnuAdd");
    QAction* add = fToolbar->addAction(ToolbarIcon("browser_add"), Text(_("Add")));
    add->setObjectName("tbAdd");
    add->setMenu(fAddMenu);
    // The button's main part triggers AddClick, while its arrow opens the menu with all the pane
    // classes and hot folders.
    if (auto* button = qobject_cast<QToolButton*>(fToolbar->widgetForAction(add)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    connect(add, &QAction::triggered, this, GuardedSlot([this](bool) { AddClick(); }));
    QAction* close = fToolbar->addAction(ToolbarIcon("browser_close"), Text(_("Close")));
    close->setObjectName("tbClose");
    connect(close, &QAction::triggered, this, GuardedSlot([this](bool) { CloseClick(); }));

    fHeaderMenu = new QMenu(this);
    fHeaderMenu->setObjectName("mnuHeader");
    QAction* rename = fHeaderMenu->addAction(Text(_("Rename")));
    rename->setObjectName("mnuRename");
    connect(rename, &QAction::triggered, this, GuardedSlot([this](bool) { RenameClick(); }));

    // Both calls need the tool bar actions and the menu made above: the first fills fAddMenu, and
    // the second finds the actions by object name. The minimum width is taken after them because
    // the button style changes the size hint.
    BuildAddMenu();
    ReadToolbarSkin();
    // Never narrower than the tool bar and a readable caption.
    setMinimumWidth(std::max(fToolbar->sizeHint().width() + 4, 160));
    // Without a remote controller the host simply gets no commands. The destructor repeats the
    // same test to undo this subscription.
    if (const TRef<IRemoteController> remote = fInstance->GetRemoteController())
        fQueue->Subscribe(dynamic_cast<IObservable*>(remote.Get()));
}

// The queue is unsubscribed before it is destroyed, since its handler captures this host. Clearing
// fPanes here, ahead of the QWidget destructor, matters too: a pane deleted now leaves its parent
// widget, so Qt does not delete it a second time along with the remaining children.
TBaseBrowserHostForm::~TBaseBrowserHostForm() {
    if (const TRef<IRemoteController> remote = fInstance->GetRemoteController())
        fQueue->Unsubscribe(dynamic_cast<IObservable*>(remote.Get()));
    fQueue.reset();
    // The presentations are gone by now; the panes go with the list.
    fPanes.clear();
}

// Fills the Add menu with the registered pane classes in factory order, then with the configured
// hot folders, and on the way picks the class that a plain click on Add uses.
void TBaseBrowserHostForm::BuildAddMenu() {
    IConfiguration& config = *fInstance->GetConfig();
    const std::string defaultClass = config.ReadString(kBrowserGuiCategory, kBrowserSection, kDefaultClassKey, "");
    const TFactoryClassList classes = fInstance->GetFactory()->GetClasses(kBrowserCategory);
    for (size_t i = 0; i < classes.size(); ++i) {
        const std::string id = classes[i]->GetClassID();
        if (id == kDummyObjectClassID) {
            fAddMenu->addSeparator();
            continue;
        }
        // A class that does not offer the pane interface gets no entry and cannot become the
        // default.
        const TRef<IBrowserClass> browserClass = Supports<IBrowserClass>(classes[i]);
        if (!browserClass) continue;
        QAction* entry = fAddMenu->addAction(Text(classes[i]->GetClassDescription()));
        entry->setData(static_cast<int>(i));
        // The adapter reference is captured by value, so the entry keeps its class usable after
        // the local class list is gone.
        connect(entry, &QAction::triggered, this, GuardedSlot([this, browserClass](bool) {
                    AddCreated(browserClass->CreateBrowserInteractive(fInstance));
                }));
        // The first usable class stands in until the configured id turns up. With classes A, B, C
        // and "DefaultClass" set to C, A is taken first and C replaces it; with an empty or
        // unknown id, A stays.
        if (!fDefaultClass || id == defaultClass) fDefaultClass = browserClass;
    }
    fAddMenu->addSeparator();
    // Entries are numbered from Item0 without gaps, because the first empty one ends the list:
    // with Item0, Item1 and Item3 set, the menu shows two.
    for (int n = 0;; ++n) {
        const std::string entry = config.ReadString(kBrowserGuiCategory, kHotDirsSection, fmt::format("Item{}", n), "");
        if (entry.empty()) break;
        QAction* item = fAddMenu->addAction(HotDirCaption(entry));
        item->setData(static_cast<int>(fHotDirs.size()));
        item->setObjectName("mnuHotDir");
        // The entry is passed on with its "+", which AddDirectoryBrowser needs to choose between
        // the tree and the plain folder pane.
        connect(item, &QAction::triggered, this, GuardedSlot([this, entry](bool) { AddDirectoryBrowser(entry); }));
        fHotDirs.push_back(entry);
    }
}

void TBaseBrowserHostForm::ReadToolbarSkin() {
    IConfiguration& config = *fInstance->GetConfig();
    fToolbar->setVisible(config.ReadOnOff(kSkinCategory, kToolbarSection, "Visible", true));
    const std::vector<std::string> sections = {kToolbarSection, kBrowserSection};
    const bool list = config.ReadOnOffEx(kSkinCategory, sections, "List", false);
    fToolbarCaptions = config.ReadOnOffEx(kSkinCategory, sections, "Captions", true);
    fToolbarAutoSize = config.ReadOnOffEx(kSkinCategory, sections, "AutoSize", false);
    // Without captions the buttons show icons only, whatever "List" says. With captions, "List"
    // puts the text beside the icon instead of under it.
    fToolbar->setToolButtonStyle(!fToolbarCaptions ? Qt::ToolButtonIconOnly
                                 : list            ? Qt::ToolButtonTextBesideIcon
                                                   : Qt::ToolButtonTextUnderIcon);
    const struct {
        const char* Key;
        const char* Action;
    } buttons[] = {{"ShowAdd", "tbAdd"}, {"ShowRefresh", "tbRefresh"}, {"ShowClose", "tbClose"}};
    // Actions are matched by the object names given in the constructor, so renaming one there
    // would leave its Show key without effect.
    for (const auto& b : buttons)
        for (QAction* action : fToolbar->actions())
            if (action->objectName() == b.Action)
                action->setVisible(config.ReadOnOffEx(kSkinCategory, sections, b.Key, true));
}

// The button sizes are set once, at the first show, and later shows return early. The width
// minimum applies unless "AutoSize" is on, and the height minimum only with captions, so icon
// buttons keep their natural height.
void TBaseBrowserHostForm::showEvent(QShowEvent* iEvent) {
    QWidget::showEvent(iEvent);
    if (!fFirstShow) return;
    fFirstShow = false;
    // Fixed button sizes unless the buttons size themselves to their content.
    for (QAction* action : fToolbar->actions())
        if (QWidget* button = fToolbar->widgetForAction(action)) {
            if (!fToolbarAutoSize) button->setMinimumWidth(kButtonWidth);
            if (fToolbarCaptions) button->setMinimumHeight(kButtonHeight);
        }
}

// Accepts the null that a cancelled question or a class without a pane gives, so callers can pass
// a creation result straight in. AddBrowser is virtual, so the pane also reaches the tabs or the
// navigation pane.
void TBaseBrowserHostForm::AddCreated(TBaseBrowserForm* iPane) {
    if (iPane) AddBrowser(iPane);
}

// Takes ownership of the pane, which must not be null. The derived hosts call this last, after
// they have given the pane a tab or a page.
void TBaseBrowserHostForm::AddBrowser(TBaseBrowserForm* iPane) {
    // The receiver sees the host as the sender, not the pane. fOnAddPlaylist is looked up at each
    // call, so it may be set or changed after panes were added.
    iPane->SetOnAddPlaylist([this](QObject*, const TRef<IPlaylist>& iPlaylist, uint8_t iMode) {
        if (fOnAddPlaylist) fOnAddPlaylist(this, iPlaylist, iMode);
    });
    fPanes.emplace_back(iPane);
}

// Erasing the entry destroys the pane, so a derived host must take it out of its presentation
// first. An index out of range does nothing.
void TBaseBrowserHostForm::RemoveBrowser(int iIndex) {
    if (iIndex < 0 || iIndex >= GetBrowserCount()) return;
    fPanes.erase(fPanes.begin() + iIndex);
}

// Goes through the virtual RemoveBrowser so that tabs and pages disappear too. Index 0 is valid
// while a pane is left, so each round shortens the list and the loop ends.
void TBaseBrowserHostForm::CloseAll() {
    while (GetBrowserCount() > 0)
        RemoveBrowser(0);
}

// A recycle bin that is already open is recognised by its interface, so calling this repeatedly
// adds no second one. Without a registered class nothing happens.
void TBaseBrowserHostForm::EnsureRecycleBin() {
    for (const auto& pane : fPanes)
        if (dynamic_cast<IRecycleBinBrowser*>(pane.get())) return;
    const TFactoryClassList classes = fInstance->GetFactory()->GetClasses(kRecycleBinBrowserCategory);
    if (classes.empty()) return;
    if (const TRef<IBrowserClass> browserClass = Supports<IBrowserClass>(classes.front()))
        AddCreated(browserClass->CreateBrowser(fInstance));
}

// Opens a folder pane for a hot folder entry: "+D:\Music" asks for the tree category with
// "D:\Music", and "D:\Music" for the plain category. The first class of the category is used. A
// missing class and a null pane both raise a message. The returned pane belongs to the host, so
// the caller must not delete it.
TBaseBrowserForm* TBaseBrowserHostForm::AddDirectoryBrowser(const std::string& iEntry) {
    const bool tree = !iEntry.empty() && iEntry.front() == '+';
    const TFactoryClassList classes =
        fInstance->GetFactory()->GetClasses(tree ? kDirectoryTreeBrowserCategory : kDirectoryBrowserCategory);
    const TRef<IDirectoryBrowserClass> directoryClass =
        classes.empty() ? nullptr : Supports<IDirectoryBrowserClass>(classes.front());
    TBaseBrowserForm* pane =
        directoryClass ? directoryClass->CreateForDirectory(fInstance, tree ? iEntry.substr(1) : iEntry) : nullptr;
    if (!pane) throw EMessage(_(kNoDirectoryBrowserClass));
    AddBrowser(pane);
    return pane;
}

void TBaseBrowserHostForm::AddClick() {
    if (fDefaultClass) AddCreated(fDefaultClass->CreateBrowserInteractive(fInstance));
}

// The active index comes from the presentation but is used on fPanes, which works because both
// keep the same order. It is negative when nothing is open.
void TBaseBrowserHostForm::RefreshClick() {
    const int active = GetActiveIndex();
    if (active >= 0) fPanes[active]->Refresh();
}

void TBaseBrowserHostForm::CloseClick() {
    const int active = GetActiveIndex();
    if (active >= 0) RemoveBrowser(active);
}

void TBaseBrowserHostForm::RenameClick() {
    const int active = GetActiveIndex();
    if (active < 0) return;
    TBaseBrowserForm& pane = *fPanes[active];
    const std::optional<std::string> answer =
        ModalPrompts().InputText(_(kRenameBrowserTitle), _(kRenameBrowserPrompt), pane.OwnCaption());
    // A cancelled question keeps the caption; an empty answer brings the default back.
    pane.SetOwnCaption(answer.value_or(pane.OwnCaption()));
    UpdateBrowserCaption(active);
}

// Moves between the panes in a circle; the other words are left to the pane. With three panes,
// previous from 0 goes to 2 and next from 2 goes to 0. When none is active, previous picks the
// last and next the first.
void TBaseBrowserHostForm::ExecuteBrowserCommand(int iCommand, const std::string&) {
    const int count = GetBrowserCount();
    if (count == 0) return;
    const int active = GetActiveIndex();
    if (iCommand == bcPrevious) SetActiveIndex(active <= 0 ? count - 1 : active - 1);
    if (iCommand == bcNext) SetActiveIndex(active < 0 || active >= count - 1 ? 0 : active + 1);
}

void TBaseBrowserHostForm::ExecuteCommandText(const std::string& iCommand) {
    // Every word is tried, case-sensitive and without an end anchor.
    for (int word = 0; word < kBrowserCommandCount; ++word) {
        TKorvandiRegExpr expr;
        // The parameter group is optional, so a bare command matches with an empty parameter. Text
        // that follows the word without a space still matches, and its parameter is empty as well.
        if (!MatchRegExpr(expr, "^BROWSER " + BrowserCommandName(word) + "(\\s+(.*))?", iCommand)) continue;
        const std::string parameter = expr.Match(2);
        ExecuteBrowserCommand(word, parameter);
        // The active index is read after the host has acted, so after a previous or next command
        // it is the newly shown pane that gets the word.
        const int active = GetActiveIndex();
        if (active >= 0) fPanes[active]->ExecuteBrowserCommand(word, parameter);
    }
}

// Other message types of the controller are ignored; the command text is the first data item.
void TBaseBrowserHostForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    if (iMessage->GetMessageType() != kMsgExecute) return;
    GuardBackgroundGuiCall([&] { ExecuteCommandText(iMessage->GetData(0).AsString()); });
}

// Writes one child per pane in list order, so the active index can be stored as a position. With
// no active pane the attribute is left out, which LoadBrowsers reads as -1.
TRef<IXMLElement> TBaseBrowserHostForm::SaveBrowsers(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = iDocument->CreateElement(kBrowsersNode);
    for (const auto& pane : fPanes)
        element->AppendChild(pane->SaveAsXML(iDocument));
    const int active = GetActiveIndex();
    if (active >= 0) element->SetAttribute(kActivePageAttribute, std::to_string(active));
    return element;
}

// Replaces the open panes by those described in the node. Each child element's name is a class id;
// text nodes and elements without a registered class are passed over.
void TBaseBrowserHostForm::LoadBrowsers(const TRef<IXMLNode>& iElement) {
    CloseAll();
    const TFactoryClassList classes = fInstance->GetFactory()->GetClasses(kBrowserCategory);
    for (const TRef<IXMLNode>& child : iElement->GetChildNodes()) {
        const TRef<IXMLElement> element = Supports<IXMLElement>(child);
        if (!element) continue;
        const std::string name = element->GetNodeName();
        for (const TRef<IFactoryClass>& candidate : classes) {
            // Separators share one class id, so an element of that name is never turned into a
            // pane.
            if (candidate->GetClassID() != name || name == kDummyObjectClassID) continue;
            if (const TRef<IBrowserClass> browserClass = Supports<IBrowserClass>(candidate))
                AddCreated(browserClass->CreateFromXML(fInstance, element));
            // The first class with the id decides, even if it makes no pane, so one element cannot
            // produce two panes.
            break;
        }
    }
    const TRef<IXMLElement> browsers = Supports<IXMLElement>(iElement);
    // A missing or non-numeric attribute gives -1, and the pane added last stays active because
    // each addition activates its pane. The upper bound is checked because fewer panes may have
    // been made than were saved.
    const int active = browsers ? StrToIntSafe(browsers->GetAttribute(kActivePageAttribute), -1) : -1;
    if (active >= 0 && active < GetBrowserCount()) SetActiveIndex(active);
}

void TBaseBrowserHostForm::LoadDesktopData(const TRef<IXMLNode>& iXML) {
    // LoadBrowsers closes everything first, so with several such nodes the last one wins, and with
    // none the open panes stay.
    for (const TRef<IXMLNode>& child : iXML->GetChildNodes())
        if (child->GetNodeType() == ELEMENT_NODE && child->GetNodeName() == kBrowsersNode) LoadBrowsers(child);
    // This has to follow the loading, which would close a bin opened earlier; a bin that came from
    // the file also counts as present.
    if (fOptions.Contains(boAlwaysShowRecycleBin)) EnsureRecycleBin();
}

// Templates and desktops have separate options. When the matching one is off, no node is written,
// so loading that file later leaves the open panes alone.
void TBaseBrowserHostForm::SaveDesktopData(const TRef<IXMLDocument>& iDocument, const TRef<IXMLElement>& iRoot,
                                           bool iAsTemplate) {
    if (fOptions.Contains(iAsTemplate ? boSaveWithTemplate : boSaveWithDesktop))
        iRoot->AppendChild(SaveBrowsers(iDocument));
}

// Even when everything is closed, the recycle bin is brought back if the options demand it.
void TBaseBrowserHostForm::ClearDesktopData() {
    if (!fOptions.Contains(boKeepOpen)) CloseAll();
    if (fOptions.Contains(boAlwaysShowRecycleBin)) EnsureRecycleBin();
}

// ---- Tabs ---------------------------------------------------------------------

TOldBrowserHostForm::TOldBrowserHostForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance)
    : TBaseBrowserHostForm(iOwner, iInstance) {
    // Tabs that do not fit in a row start another; long captions are cut with an ellipsis.
    fPages = new TMultiRowTabWidget(MainPanel());
    fPages->setObjectName("pcMain");
    fPages->tabRows()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is relative to the tab rows, so it is mapped to the screen before the menu pops
    // up there.
    connect(fPages->tabRows(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& iPos) { HeaderMenu()->popup(fPages->tabRows()->mapToGlobal(iPos)); });
    MainPanel()->layout()->setContentsMargins(2, 2, 2, 2);
    MainPanel()->layout()->addWidget(fPages);
}

// Captions are escaped here because the tab text would take "&" as a shortcut mark.
void TOldBrowserHostForm::UpdateBrowserCaption(int iIndex) {
    fPages->setTabText(iIndex, LiteralText(GetBrowser(iIndex)->GetCaption()));
}

int TOldBrowserHostForm::GetActiveIndex() const {
    return fPages->currentIndex();
}

void TOldBrowserHostForm::SetActiveIndex(int iIndex) {
    fPages->setCurrentIndex(iIndex);
}

// The tab is added before the base stores the pane, and both append, so the tab index equals the
// list index once this returns. The new pane becomes the active one.
void TOldBrowserHostForm::AddBrowser(TBaseBrowserForm* iPane) {
    const int index = fPages->addTab(iPane, LiteralText(iPane->GetCaption()));
    iPane->show();
    fPages->setCurrentIndex(index);
    TBaseBrowserHostForm::AddBrowser(iPane);
}

// The range is checked here as well as in the base, because the tab must go first, while the pane
// still exists.
void TOldBrowserHostForm::RemoveBrowser(int iIndex) {
    if (iIndex < 0 || iIndex >= GetBrowserCount()) return;
    fPages->removeTab(iIndex);
    TBaseBrowserHostForm::RemoveBrowser(iIndex);
}

// ---- Navigation pane ----------------------------------------------------------

TBrowserNavigationPane::TBrowserNavigationPane(QWidget* iParent, bool iResizable) : QWidget(iParent) {
    setObjectName("npMain");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fHeader = new QLabel(this);
    fHeader->setObjectName("lblHeader");
    fHeader->setContentsMargins(6, 3, 6, 3);
    QFont bold = fHeader->font();
    bold.setBold(true);
    fHeader->setFont(bold);
    fHeader->setAutoFillBackground(true);
    // Lets the header shrink below its text, so a long caption cannot hold the pane wide;
    // ShowHeader cuts the text to fit.
    fHeader->setMinimumWidth(1);
    layout->addWidget(fHeader);
    // The button stack sits under the pages; with "ResizablePanes" a
    // splitter between them lets it be resized and minimised.
    QWidget* holder = this;
    if (iResizable) {
        fSplitter = new QSplitter(Qt::Vertical, this);
        fSplitter->setObjectName("spButtons");
        holder = fSplitter;
    }
    // With a splitter as parent, both widgets become its sections in the order they are made: the
    // stack is section 0 and the buttons section 1. The stretch factors below rely on that order
    // and give extra height to the pages.
    fStack = new QStackedWidget(holder);
    fButtonPanel = new QWidget(holder);
    fButtonPanel->setObjectName("pnlButtons");
    auto* buttons = new QVBoxLayout(fButtonPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(1);
    // This stretch stays the last item of the column and takes the spare height, so the buttons
    // keep to the top.
    buttons->addStretch(0);
    if (fSplitter) {
        fSplitter->setStretchFactor(0, 1);
        fSplitter->setStretchFactor(1, 0);
        layout->addWidget(fSplitter, 1);
    } else {
        layout->addWidget(fStack, 1);
        layout->addWidget(fButtonPanel);
    }
}

void TBrowserNavigationPane::AddPage(QWidget* iPage, const QString& iCaption, const QIcon& iIcon,
                                     const QString& iHint) {
    fStack->addWidget(iPage);
    auto* button = new QToolButton(fButtonPanel);
    button->setObjectName("btnPage");
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFixedHeight(kPageButtonHeight);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setIcon(iIcon);
    // However long the caption, the button never asks for more width than the pane has.
    button->setMinimumWidth(1);
    button->setToolTip(iHint);
    // The style is empty until ApplySkin has run, which later gives it to existing buttons too, so
    // pages can be added before or after it.
    button->setStyleSheet(fButtonStyle);
    // The handler looks the button up at each click instead of remembering an index, because
    // removing an earlier page shifts the positions.
    connect(button, &QToolButton::clicked, this, [this, button](bool) {
        const auto found = std::find(fButtons.begin(), fButtons.end(), button);
        if (found != fButtons.end()) SetActivePage(static_cast<int>(found - fButtons.begin()));
    });
    // Button and caption must both be stored before ShowCaption, which reads them by index.
    fButtons.push_back(button);
    fCaptions.push_back(iCaption);
    ShowCaption(PageCount() - 1);
    auto* layout = static_cast<QVBoxLayout*>(fButtonPanel->layout());
    // The layout's count includes the stretch. With two buttons it is 3, so the new one goes in at
    // 2, just before the stretch.
    layout->insertWidget(layout->count() - 1, button);
    // Each button takes its height plus one pixel of spacing. For the third page that is 3 * 25 =
    // 75; in a pane 400 high the pages get 325. A pane lower than the buttons gives the pages 0
    // rather than a negative size. A size the user dragged is reset by each new page.
    if (fSplitter)
        fSplitter->setSizes({std::max(0, height() - PageCount() * (kPageButtonHeight + 1)),
                             PageCount() * (kPageButtonHeight + 1)});
    SetActivePage(PageCount() - 1);
}

// Takes the page out without deleting it; its owner does that.
void TBrowserNavigationPane::RemovePage(int iIndex) {
    if (iIndex < 0 || iIndex >= PageCount()) return;
    QWidget* page = fStack->widget(iIndex);
    fStack->removeWidget(page);
    page->hide();
    // Without a parent the page is no longer deleted along with this widget, so its owner alone
    // decides its end.
    page->setParent(nullptr);
    delete fButtons[iIndex];
    fButtons.erase(fButtons.begin() + iIndex);
    fCaptions.erase(fCaptions.begin() + iIndex);
    // Keeps fActive on the same page: with 3 active, removing 1 makes it 2. Removing 3 itself
    // gives -1, after which the first remaining page is chosen. SetActivePage runs in either case,
    // because the stack's own current page may have moved, and with no pages left the stack and
    // header must be hidden.
    if (fActive == iIndex) fActive = -1;
    else if (fActive > iIndex) --fActive;
    // With pages left and none active, the first becomes active.
    if (fActive < 0 && PageCount() > 0) SetActivePage(0);
    else SetActivePage(fActive);
    update();
}

// An index out of range means no active page. All check marks are set again, so clicking the
// active button, which Qt toggles off by itself, leaves it checked.
void TBrowserNavigationPane::SetActivePage(int iIndex) {
    fActive = iIndex >= 0 && iIndex < PageCount() ? iIndex : -1;
    for (int i = 0; i < PageCount(); ++i)
        fButtons[i]->setChecked(i == fActive);
    fStack->setVisible(fActive >= 0);
    fHeader->setVisible(fActive >= 0);
    if (fActive >= 0) {
        fStack->setCurrentIndex(fActive);
        ShowHeader();
    }
    update();
}

// Stores the full caption, of which the button and the header each show as much as fits. The
// header changes only when the page is the active one.
void TBrowserNavigationPane::SetPageCaption(int iIndex, const QString& iCaption, const QString& iHint) {
    if (iIndex < 0 || iIndex >= PageCount()) return;
    fCaptions[iIndex] = iCaption;
    ShowCaption(iIndex);
    fButtons[iIndex]->setToolTip(iHint);
    if (iIndex == fActive) ShowHeader();
}

void TBrowserNavigationPane::ShowCaption(int iIndex) {
    QToolButton* button = fButtons[iIndex];
    // The room beside the icon: the pane's width less the frame, the icon and the padding.
    const int room = width() - 2 - button->iconSize().width() - 20;
    const QString shown = button->fontMetrics().elidedText(fCaptions[iIndex], Qt::ElideRight, std::max(room, 0));
    // Ampersands are doubled after the cut, so the added characters are not measured and the
    // ellipsis cannot split a pair.
    button->setText(QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

// Needs an active page, since it indexes fCaptions with fActive; the callers check that first.
// Ampersands stay single here, because a label without a buddy shows them as they are.
void TBrowserNavigationPane::ShowHeader() {
    const QMargins margins = fHeader->contentsMargins();
    const int room = width() - 2 - margins.left() - margins.right();
    fHeader->setText(fHeader->fontMetrics().elidedText(fCaptions[fActive], Qt::ElideRight, std::max(room, 0)));
}

// The texts are cut again from the full captions, so widening the pane brings back what was
// hidden.
void TBrowserNavigationPane::resizeEvent(QResizeEvent* iEvent) {
    QWidget::resizeEvent(iEvent);
    for (int i = 0; i < PageCount(); ++i)
        ShowCaption(i);
    if (fActive >= 0) ShowHeader();
}

// Builds the style sheets from the skin colours, with defaults derived from the current palette,
// so a skin may set just some of the keys.
void TBrowserNavigationPane::ApplySkin(IConfiguration& iConfig) {
    auto color = [&](const char* iKey, QColor iDefault) {
        return ToQColor(iConfig.ReadColor(kSkinCategory, kBrowserSection, iKey, FromQColor(iDefault)));
    };
    // The gradient runs from top to bottom: x stays at 0 while y goes from 0 to 1.
    auto gradient = [](const QColor& iFrom, const QColor& iTo) {
        return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
            .arg(iFrom.name(), iTo.name());
    };
    const QPalette base = palette();
    const QColor button = base.color(QPalette::Button);
    const QColor light = base.color(QPalette::Midlight);
    const QColor highlight = base.color(QPalette::Highlight);
    const QString normal = gradient(color("ButtonColorFrom", light), color("ButtonColorTo", button));
    const QString hot = gradient(color("ButtonHotColorFrom", light.lighter(110)),
                                 color("ButtonHotColorTo", button.lighter(110)));
    const QString selected = gradient(color("ButtonSelectedColorFrom", highlight.lighter(160)),
                                      color("ButtonSelectedColorTo", highlight.lighter(130)));
    const QColor separator = color("ButtonSeparatorColor", base.color(QPalette::Mid));
    // The checked rule stands after the hover rule. Both weigh the same, so the later one wins and
    // the active button keeps its colour under the mouse.
    fButtonStyle = QStringLiteral("QToolButton { background: %1; border: none; border-top: 1px solid %4;"
                                  " text-align: left; padding-left: 4px; }"
                                  " QToolButton:hover { background: %2; }"
                                  " QToolButton:checked { background: %3; }")
                       .arg(normal, hot, selected, separator.name());
    for (QToolButton* b : fButtons)
        b->setStyleSheet(fButtonStyle);
    fHeader->setStyleSheet(QStringLiteral("QLabel { background: %1; }")
                               .arg(gradient(color("HeaderColorFrom", button), color("HeaderColorTo", light))));
    if (fSplitter)
        fSplitter->setStyleSheet(
            QStringLiteral("QSplitter::handle { background: %1; }")
                .arg(gradient(color("SplitterColorFrom", light), color("SplitterColorTo", button))));
    const QColor frame = color("FrameColor", base.color(QPalette::Dark));
    // The selector is the object name set in the constructor and keeps the border rule off the
    // child widgets.
    setStyleSheet(QStringLiteral("#npMain { border: 1px solid %1; }").arg(frame.name()));
}

// With no active page the stack and header are hidden, so the area above the buttons is filled
// white. In a pane 300 high with a button panel of 50, the upper 250 rows are painted.
void TBrowserNavigationPane::paintEvent(QPaintEvent* iEvent) {
    QWidget::paintEvent(iEvent);
    if (fActive >= 0) return;
    QPainter painter(this);
    painter.fillRect(rect().adjusted(0, 0, 0, -fButtonPanel->height()), Qt::white);
}

// ---- Navigation host ------------------------------------------------------------

TNewBrowserHostForm::TNewBrowserHostForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance)
    : TBaseBrowserHostForm(iOwner, iInstance) {
    fPane = new TBrowserNavigationPane(MainPanel(), Options().Contains(boResizablePanes));
    MainPanel()->layout()->setContentsMargins(2, 2, 2, 2);
    MainPanel()->layout()->addWidget(fPane);
    fPane->Header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fPane->Header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& iPos) { HeaderMenu()->popup(fPane->Header()->mapToGlobal(iPos)); });
    try {
        fPane->ApplySkin(*iInstance->GetConfig());
    } catch (const std::exception& e) {
        // A malformed colour leaves the pane's own colours.
        InstanceLog(*iInstance, lcError, e.what());
    }
}

// The texts go over unescaped, because the pane needs the plain caption for measuring and for its
// header, and doubles ampersands only on the button.
void TNewBrowserHostForm::UpdateBrowserCaption(int iIndex) {
    TBaseBrowserForm* pane = GetBrowser(iIndex);
    fPane->SetPageCaption(iIndex, Text(pane->GetCaption()), Text(pane->GetHint()));
}

int TNewBrowserHostForm::GetActiveIndex() const {
    return fPane->ActivePage();
}

void TNewBrowserHostForm::SetActiveIndex(int iIndex) {
    fPane->SetActivePage(iIndex);
}

// The page is added first and activated there, before the base takes ownership. A class whose
// image index is outside the icon range gets a button with a null icon.
void TNewBrowserHostForm::AddBrowser(TBaseBrowserForm* iPane) {
    fPane->AddPage(iPane, Text(iPane->GetCaption()), BrowserIcon(iPane->GetImageIndex()), Text(iPane->GetHint()));
    iPane->show();
    TBaseBrowserHostForm::AddBrowser(iPane);
}

// The page is detached before the base destroys the pane, so the stack and the button list never
// refer to a deleted widget.
void TNewBrowserHostForm::RemoveBrowser(int iIndex) {
    if (iIndex < 0 || iIndex >= GetBrowserCount()) return;
    fPane->RemovePage(iIndex);
    TBaseBrowserHostForm::RemoveBrowser(iIndex);
}

// The style is chosen once, when the host is made, so changing boOldStyle affects only a host
// created afterwards.
TBaseBrowserHostForm* CreateBrowserHost(QWidget* iOwner, const TRef<IInstanceData>& iInstance) {
    if (LoadBrowserOptions(*iInstance).Contains(boOldStyle)) return new TOldBrowserHostForm(iOwner, iInstance);
    return new TNewBrowserHostForm(iOwner, iInstance);
}

} // namespace korvandi
