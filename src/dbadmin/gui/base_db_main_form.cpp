#include "dbadmin/gui/base_db_main_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/main_thread.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/instance/logger.h"
#include "core/object/log_entry.h"
#include "core/object/message_queue.h"
#include "dbadmin/gui/db_item_tree_view.h"
#include "dbadmin/gui/db_library_browser.h"
#include "dbadmin/gui/db_text_playlist_tree_view.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "dbadmin/gui/guarded_call.h"
#include "gui/date_edits.h"
#include "gui/about_form.h"
#include "gui/form_base.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/progress_window.h"
#include "gui/qt_text.h"
#include "gui/system_log_viewer.h"
#include "gui/window_helpers.h"
#include "playout/source_control.h"

namespace korvandi {

namespace {

const char* const kColorModeNames[] = {"Row", "FirstColumn", "Off"};

TShowItemColors ColorModeFromText(const std::string& iText) {
    if (iText == "Off") return sicOff;
    if (iText == "Row") return sicRow;
    return sicFirstColumn;
}

} // namespace

TBaseDBMainForm::TBaseDBMainForm(TRef<IKorvandiDB> iDB, TRef<IInstanceData> iInstance, bool iInProcess)
    : QMainWindow(nullptr), fDB(std::move(iDB)), fInstance(std::move(iInstance)), fInProcess(iInProcess) {
    setObjectName("TBaseDBMainForm");
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1000, 700);

    // Stations: the menu only with two or more, and never in the on-air program.
    fStations = fDB->GetStations();
    const std::string station = std::to_string(fDB->GetStation());
    fStationIndex = fStations->IndexOfName(station);

    fTabs = new QTabWidget(this);
    fTabs->setObjectName("pcMain");
    fLibraryTab = new QWidget;
    fPlaylistTab = new QWidget;
    fTabs->addTab(fLibraryTab, Translated("Library"));
    fTabs->addTab(fPlaylistTab, Translated("Playlist"));
    setCentralWidget(fTabs);

    BuildLibraryPanel();
    BuildBrowser();
    BuildPlaylistTab();
    BuildMenus();
    BuildStatusBar();
    BuildLibraryCommands();
    UpdateCaption();

    fQueue = std::make_unique<TVCLMessageQueue>(fInstance, "TBaseDBMainForm");
    fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) {
        GuardBackgroundGuiCall([&] { HandleMessage(iMessage); });
    });

    ReadPreferences();
    // Hours 0 to 23 in the short time format.
    for (int hour = 0; hour < 24; ++hour)
        fHour->addItem(Text(FormatDateTime("t", hour / 24.0)));
    LoadCategories();
    LoadCategoryGroups();
    for (const TRef<TDatabasePlaylist>& playlist : fPlaylists)
        playlist->SetFixedTimeWait(fFixedTimeWait);
    GoToSlot(true, TruncToHour(fInstance->FakeNow()));
    fTabs->setCurrentIndex(0);
    TabChanged(0);
    connect(fTabs, &QTabWidget::currentChanged, this,
            GuardedSlot([this](int iIndex) { TabChanged(iIndex); }));
    qApp->installEventFilter(this);
    UpdatePFLBar();
    UpdateCommands();
}

TBaseDBMainForm::~TBaseDBMainForm() {
    qApp->removeEventFilter(this);
    fClosing = true;
    CloseLibraryWindows();
    SetPFLPolling(false);
    fPFLSource.Reset();
    GuardBackgroundGuiCall([this] { WritePreferences(); });
    fQueue.reset();
}

std::string TBaseDBMainForm::GetPreferencesSection() const {
    return fmt::sprintf(kDBMainSection, fDB->GetUniqueID());
}

QAction* TBaseDBMainForm::FindCommand(const std::string& iObjectName) const {
    return findChild<QAction*>(QString::fromStdString(iObjectName));
}

// --- building -----------------------------------------------------------------

namespace {

// The browser's node kinds as the command rights read them.
TDatabaseTreeNodeType RightsNodeKind(int iKind) {
    switch (iKind) {
    case bnNone: return ntRoot;
    case bnUnsorted: return ntUnsorted;
    case bnFolderRoot: return ntFolderRoot;
    case bnFolder: return ntFolder;
    case bnAttributeRoot: return ntAttributeRoot;
    case bnAttribute: return ntAttribute;
    case bnAttributeValue: return ntAttributeValue;
    case bnArtistRoot: return ntArtistRoot;
    case bnTypeRoot: return ntTypeRoot;
    case bnType:
    case bnTypeNotSet: return ntType;
    default: return ntCustom;
    }
}

} // namespace

// The library browser in its place left of the item list: the node chosen
// there fills the item list, item rows dragged from the list drop on its
// folders, and a search drops its node.
void TBaseDBMainForm::BuildBrowser() {
    fBrowser = new TDBLibraryBrowser(*fDB, fBrowserPlace);
    fBrowserPlace->layout()->addWidget(fBrowser);
    fBrowser->SetOnItemQuery([this](const TDBNodeQuery& iQuery) { ShowItemQuery(iQuery.Query, iQuery.Check); });
    fBrowser->SetItemList(
        fItemList, [this] { return fItemList->GetSelectedIDs(); },
        [this](const std::vector<int>& iIDs) { fItemList->RemoveRowsOf(iIDs); });
    fBrowser->SetProgressIndicator(TRef<IProgressIndicator>(static_cast<IProgressIndicator*>(this)));
    connect(fBrowser, &TDBLibraryBrowser::CurrentNodeChanged, this, GuardedSlot([this] {
                const TDBBrowserNodeData& node = fBrowser->GetCurrentNode();
                SetBrowserNode(RightsNodeKind(fBrowser->GetCurrentKind()), fBrowser->GetCurrentID(),
                               node.Kind == bnFolder && fBrowser->FocusedFolderHasSubFolders());
            }));
    SetOnSearchStarted([this] { fBrowser->ClearCurrentNode(); });
}

void TBaseDBMainForm::BuildLibraryPanel() {
    fLibraryPanel = new QSplitter(Qt::Horizontal);
    fLibraryPanel->setObjectName("pnlLibrary");
    fLibraryPanel->setChildrenCollapsible(false);

    // Left: the browser's place and the search box under it.
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    fBrowserPlace = new QWidget;
    fBrowserPlace->setObjectName("pnlBrowser");
    auto* browserLayout = new QVBoxLayout(fBrowserPlace);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(fBrowserPlace, 1);
    auto* searchRow = new QHBoxLayout;
    auto* searchLabel = new QLabel(Translated("Search:"));
    fSearch = new QLineEdit;
    fSearch->setObjectName("edSearch");
    searchLabel->setBuddy(fSearch);
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(fSearch, 1);
    leftLayout->addLayout(searchRow);
    connect(fSearch, &QLineEdit::returnPressed, this,
            GuardedCall([this] { Search(fSearch->text().toStdString()); }));

    // Right: the item list and the pre-listening bar under it.
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    fItemList = new TDBItemTreeView(right, fDB, fInstance);
    fItemList->SetProgressIndicator(TRef<IProgressIndicator>(static_cast<IProgressIndicator*>(this)));
    fItemList->SetOnSelectionChange([this] { UpdateStatusText(); });
    fItemList->SetOnChange([this] { UpdateStatusText(); });
    fItemList->SetOnDoubleClick([this] {
        if (fPFLPlays && fPFLPlays->isChecked())
            ListenToSelection();
        else if (fPFLEdits && fPFLEdits->isChecked())
            OpenItemEditor();
    });
    rightLayout->addWidget(fItemList, 1);
    BuildPFLBar(*rightLayout);

    fLibraryPanel->addWidget(left);
    fLibraryPanel->addWidget(right);
    fLibraryPanel->setStretchFactor(0, 1);
    fLibraryPanel->setStretchFactor(1, 3);
    fLibraryPanel->setSizes({250, 750});

    auto* layout = new QVBoxLayout(fLibraryTab);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(fLibraryPanel);
}

void TBaseDBMainForm::BuildPlaylistTab() {
    auto* layout = new QVBoxLayout(fPlaylistTab);
    layout->setContentsMargins(2, 2, 2, 2);

    // The toolbar of the slot and the slot panel.
    auto* toolbar = new QToolBar;
    toolbar->setObjectName("tbPlaylist");
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fPrevious = toolbar->addAction(Translated("Previous"));
    fPrevious->setObjectName("actPrevious");
    fNext = toolbar->addAction(Translated("Next"));
    fNext->setObjectName("actNext");
    fGoTo = toolbar->addAction(Translated("Go To..."));
    fGoTo->setObjectName("actGoTo");
    toolbar->addSeparator();
    fSave = toolbar->addAction(Translated("Save"));
    fSave->setObjectName("actSave");
    fClear = toolbar->addAction(Translated("Clear"));
    fClear->setObjectName("actClear");
    connect(fPrevious, &QAction::triggered, this, GuardedCall([this] { GoToPrevious(); }));
    connect(fNext, &QAction::triggered, this, GuardedCall([this] { GoToNext(); }));
    connect(fGoTo, &QAction::triggered, this, GuardedCall([this] { GoToDialog(); }));
    connect(fSave, &QAction::triggered, this, GuardedCall([this] { SavePlaylists(); }));
    connect(fClear, &QAction::triggered, this, GuardedCall([this] { ClearPlaylist(); }));
    BuildPlaylistCommands(*toolbar);

    auto* slotRow = new QHBoxLayout;
    fDate = new QDateEdit;
    fDate->setObjectName("dtpDate");
    fDate->setCalendarPopup(true);
    UseProgramDateFormat(*fDate, TDateEditFormat::Long);
    fHour = new QComboBox;
    fHour->setObjectName("cbHour");
    slotRow->addWidget(toolbar, 1);
    slotRow->addWidget(fDate);
    slotRow->addWidget(fHour);
    layout->addLayout(slotRow);
    connect(fDate, &QDateEdit::dateChanged, this, GuardedCall([this] { SlotControlsChanged(); }));
    connect(fHour, &QComboBox::currentIndexChanged, this, GuardedCall([this] { SlotControlsChanged(); }));

    // The category tabs over the playlist view, the library panel below.
    auto* playlistPanel = new QWidget;
    auto* playlistLayout = new QVBoxLayout(playlistPanel);
    playlistLayout->setContentsMargins(0, 0, 0, 0);
    playlistLayout->setSpacing(0);
    fCategoryTabs = new QTabBar;
    fCategoryTabs->setObjectName("tcCategories");
    fCategoryTabs->setExpanding(false);
    fCategoryTabs->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    playlistLayout->addWidget(fCategoryTabs);
    fPlaylistView = new TDBTextPlaylistTreeView(playlistPanel, fDB, fInstance);
    fPlaylistView->header()->resizeSection(tpcArtist, 400);
    fPlaylistView->SetReadOnly(fDB->GetUserLevel() < ulDJ);
    fPlaylistView->SetOnDoubleClick([this] {
        if (fPFLPlays && fPFLPlays->isChecked())
            ListenToSelection();
        else
            fPlaylistView->ShowProperties();
    });
    connect(fPlaylistView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            GuardedCall([this] { UpdateStatusText(); }));
    playlistLayout->addWidget(fPlaylistView, 1);
    connect(fCategoryTabs, &QTabBar::currentChanged, this, GuardedSlot([this](int iIndex) {
                if (!fLoadingCategories) SelectCategory(iIndex);
            }));

    fPlaylistSplitter = new QSplitter(Qt::Vertical);
    fPlaylistSplitter->setObjectName("splPlaylist");
    fPlaylistSplitter->setChildrenCollapsible(false);
    fPlaylistSplitter->addWidget(playlistPanel);
    playlistPanel->setMinimumHeight(160);
    layout->addWidget(fPlaylistSplitter, 1);
}

void TBaseDBMainForm::BuildMenus() {
    fDatabaseMenu = menuBar()->addMenu(Translated("&Database"));
    fDatabaseMenu->setObjectName("mnuDatabase");
    QAction* exit = fDatabaseMenu->addAction(Translated("Exit"));
    exit->setObjectName("actExit");
    connect(exit, &QAction::triggered, this, [this] { close(); });

    fStationMenu = menuBar()->addMenu(Translated("&Station"));
    fStationMenu->setObjectName("mnuStation");
    fStationMenuAction = fStationMenu->menuAction();
    BuildStationMenu();

    QMenu* view = menuBar()->addMenu(Translated("&View"));
    view->setObjectName("mnuView");
    QMenu* colors = view->addMenu(Translated("Item Colors"));
    fColorGroup = new QActionGroup(this);
    const char* captions[] = {"Full Row", "First Column", "Off"};
    for (int mode = sicRow; mode <= sicOff; ++mode) {
        QAction* action = colors->addAction(Translated(captions[mode]));
        action->setObjectName(QString("actColors") + kColorModeNames[mode]);
        action->setCheckable(true);
        fColorGroup->addAction(action);
        fColorActions[mode] = action;
        connect(action, &QAction::triggered, this,
                GuardedCall([this, mode] { SetItemColorMode(static_cast<TShowItemColors>(mode)); }));
    }
    fLibraryColumnsMenu = view->addMenu(Translated("Library Columns"));
    fLibraryColumnsMenu->setObjectName("mnuLibraryColumns");
    QAbstractItemModel* columns = fItemList->model();
    for (int column = 0; column < columns->columnCount(); ++column) {
        QAction* action =
            fLibraryColumnsMenu->addAction(columns->headerData(column, Qt::Horizontal).toString());
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, GuardedSlot([this, column](bool iChecked) {
                    fItemList->header()->setSectionHidden(column, !iChecked);
                }));
    }
    view->addSeparator();
    fWaitHard = view->addAction(Translated("Wait for hard fixed time items"));
    fWaitHard->setObjectName("actWaitHard");
    fWaitHard->setCheckable(true);
    fWaitSoft = view->addAction(Translated("Wait for soft fixed time items"));
    fWaitSoft->setObjectName("actWaitSoft");
    fWaitSoft->setCheckable(true);
    connect(fWaitHard, &QAction::triggered, this, GuardedSlot([this](bool iOn) {
                SetFixedTimeWait(iOn ? (fFixedTimeWait | kWaitForHardFixedTime)
                                     : (fFixedTimeWait & ~kWaitForHardFixedTime));
            }));
    connect(fWaitSoft, &QAction::triggered, this, GuardedSlot([this](bool iOn) {
                SetFixedTimeWait(iOn ? (fFixedTimeWait | kWaitForSoftFixedTime)
                                     : (fFixedTimeWait & ~kWaitForSoftFixedTime));
            }));

    fAdministrationMenu = menuBar()->addMenu(Translated("&Administration"));
    fAdministrationMenu->setObjectName("mnuAdministration");
    QAction* templates = fAdministrationMenu->addAction(Translated("Manage Hour Templates..."));
    templates->setObjectName("actManageTemplates");
    QAction* assignments = fAdministrationMenu->addAction(Translated("Template Hour Assignments..."));
    assignments->setObjectName("actTemplateAssignments");
    QAction* configuration = fAdministrationMenu->addAction(Translated("Configuration..."));
    configuration->setObjectName("actConfiguration");
    connect(templates, &QAction::triggered, this,
            GuardedCall([this] { ExecuteHourTemplatesDialog(this, *fDB); }));
    connect(assignments, &QAction::triggered, this,
            GuardedCall([this] { ExecuteTemplateAssignmentDialog(this, *fDB); }));
    connect(configuration, &QAction::triggered, this, GuardedCall([this] {
                ExecuteAdministrationDialog(this, *fDB);
                // Stations, categories and storages may have changed.
                GoToSlot(true, fCurrentSlot);
            }));

    QMenu* help = menuBar()->addMenu(Translated("&Help"));
    help->setObjectName("mnuHelp");
    QAction* about = help->addAction(Translated("About..."));
    about->setObjectName("actAbout");
    connect(about, &QAction::triggered, this, GuardedCall([this] {
                const TFormPtr<TAboutForm> form(new TAboutForm(this, fInstance));
                form->exec();
            }));
}

void TBaseDBMainForm::BuildStationMenu() {
    fStationMenu->clear();
    delete fStationGroup;
    fStationGroup = new QActionGroup(this);
    const int count = fStations->GetCount();
    fStationMenuAction->setVisible(!fInProcess && count >= 2);
    for (int i = 0; i < count; ++i) {
        QAction* action = fStationMenu->addAction(Text(fStations->GetValueFromIndex(i)));
        const auto station = static_cast<uint32_t>(StrToIntSafe(fStations->GetName(i), 0));
        action->setCheckable(true);
        action->setData(station);
        action->setChecked(i == fStationIndex);
        fStationGroup->addAction(action);
        connect(action, &QAction::triggered, this, GuardedCall([this, station] { SwitchStation(station); }));
    }
}

void TBaseDBMainForm::BuildStatusBar() {
    fProgress = new QProgressBar;
    fProgress->setObjectName("pbProgress");
    fProgress->setFixedWidth(200);
    fProgress->setTextVisible(false);
    fProgress->setRange(0, 0);
    fProgress->setVisible(false);
    auto* progressPanel = new QWidget;
    progressPanel->setFixedWidth(204);
    auto* progressLayout = new QHBoxLayout(progressPanel);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(fProgress);
    fStatusText = new QLabel;
    fStatusText->setObjectName("lblStatus");
    statusBar()->addWidget(progressPanel);
    statusBar()->addWidget(fStatusText, 1);
}

// --- preferences ----------------------------------------------------------------

void TBaseDBMainForm::ReadPreferences() {
    IConfiguration& config = *fInstance->GetConfig();
    const std::string section = GetPreferencesSection();
    SetItemColorMode(
        ColorModeFromText(config.ReadString(kPreferencesCategory, section, kShowItemColorsKey, "")));
    uint8_t wait = 0;
    if (config.ReadOnOff(kPreferencesCategory, section, kFixedTimeHardWaitKey, true))
        wait |= kWaitForHardFixedTime;
    if (config.ReadOnOff(kPreferencesCategory, section, kFixedTimeSoftWaitKey, false))
        wait |= kWaitForSoftFixedTime;
    fFixedTimeWait = wait;
    try {
        ReadTreeColumns(config, kPreferencesCategory, section, *fItemList->header(), kLibraryColumnsPrefix);
    } catch (const Exception&) {
        // A broken layout keeps the list's defaults.
    }
    // The stored sort column and direction, when the layout holds them;
    // else the list's own (title, ascending).
    const std::string direction = config.ReadString(kPreferencesCategory, section,
                                                    std::string(kLibraryColumnsPrefix) + "SortDirection", "");
    const int column = fItemList->header()->sortIndicatorSection();
    if (!direction.empty() && column >= 0 && column < icCount)
        fItemList->SetSort(column, fItemList->header()->sortIndicatorOrder() == Qt::AscendingOrder);
    else
        fItemList->SetSort(icTitle, true);
}

void TBaseDBMainForm::WritePreferences() {
    IConfiguration& config = *fInstance->GetConfig();
    const std::string section = GetPreferencesSection();
    config.WriteString(kPreferencesCategory, section, kShowItemColorsKey,
                       kColorModeNames[fItemList->GetColorMode()]);
    config.WriteOnOff(kPreferencesCategory, section, kFixedTimeHardWaitKey,
                      (fFixedTimeWait & kWaitForHardFixedTime) != 0);
    config.WriteOnOff(kPreferencesCategory, section, kFixedTimeSoftWaitKey,
                      (fFixedTimeWait & kWaitForSoftFixedTime) != 0);
    WriteTreeColumns(config, kPreferencesCategory, section, *fItemList->header(), kLibraryColumnsPrefix);
}

// --- showing and closing --------------------------------------------------------

void TBaseDBMainForm::showEvent(QShowEvent* iEvent) {
    QMainWindow::showEvent(iEvent);
    if (!fFirstShow) return;
    fFirstShow = false;
    GuardBackgroundGuiCall([this] {
        ReadWindowPosition(fInstance, kDBMainWindowPosition, *this, true);
        if (!fInProcess)
            QMetaObject::invokeMethod(
                this, [this] { GuardBackgroundGuiCall([this] { ShowInitializationErrors(); }); },
                Qt::QueuedConnection);
    });
}

void TBaseDBMainForm::closeEvent(QCloseEvent* iEvent) {
    GuardGuiCall([this] {
        WriteWindowPosition(fInstance, kDBMainWindowPosition, *this);
        WritePreferences();
    });
    QMainWindow::closeEvent(iEvent);
}

void TBaseDBMainForm::ShowInitializationErrors() {
    const TRef<ILogger> logger = fInstance->GetLogger();
    const TRef<ILogEntryList> entries = logger ? logger->GetEntries() : TRef<ILogEntryList>();
    const int errors = entries ? entries->GetEntryCount(lcError) : 0;
    if (errors <= 0) return;
    ModalPrompts().ShowMessage(
        {fmt::sprintf(_(kInitErrors), errors), TPromptType::Error, _("Error"), 0, 0, {_("OK")}});
    ShowSystemLogViewerModal(this, fInstance);
}

// --- caption, station, colours, waiting -----------------------------------------

void TBaseDBMainForm::UpdateCaption() {
    const std::string name = fStationIndex >= 0 ? fStations->GetValueFromIndex(fStationIndex) : std::string();
    setWindowTitle(Text(MainWindowCaption(fDB->GetCaption(), fStations->GetCount(), name)));
}

void TBaseDBMainForm::SwitchStation(uint32_t iStation) {
    if (!ConfirmSavePlaylist()) {
        BuildStationMenu();
        return;
    }
    fDB->SetStation(iStation);
    fStationIndex = fStations->IndexOfName(std::to_string(iStation));
    UpdateCaption();
    GoToSlot(true, fCurrentSlot);
    for (QAction* action : fStationGroup->actions())
        action->setChecked(action->data().toUInt() == iStation);
}

void TBaseDBMainForm::SetItemColorMode(TShowItemColors iMode) {
    fItemList->SetColorMode(iMode);
    if (fColorActions[iMode]) fColorActions[iMode]->setChecked(true);
}

void TBaseDBMainForm::SetFixedTimeWait(uint8_t iFlags) {
    fFixedTimeWait = iFlags;
    for (const TRef<TDatabasePlaylist>& playlist : fPlaylists)
        playlist->SetFixedTimeWait(iFlags);
    UpdateCommands();
}

// --- the library ------------------------------------------------------------------

TRef<ISQLPreparedStatement> TBaseDBMainForm::SearchItems(const std::string& iText) {
    return PrepareSearchItems(*fDB, iText, fInstance->FakeNow(), false);
}

void TBaseDBMainForm::Search(const std::string& iText) {
    if (iText.empty()) return;
    if (fOnSearchStarted) fOnSearchStarted();
    fBrowserNode = ntRoot;
    fBrowserNodeID = -1;
    fBrowserNodeHasChildren = false;
    fItemList->SetMembershipCheck(nullptr);
    fItemList->SetQuery(SearchItems(iText));
}

void TBaseDBMainForm::SetBrowserNode(TDatabaseTreeNodeType iKind, int iID, bool iHasChildren) {
    fBrowserNode = iKind;
    fBrowserNodeID = iID;
    fBrowserNodeHasChildren = iHasChildren;
    UpdateCommands();
}

void TBaseDBMainForm::ShowItemQuery(TRef<ISQLPreparedStatement> iQuery,
                                    TRef<ISQLPreparedStatement> iMembershipCheck) {
    fItemList->SetMembershipCheck(std::move(iMembershipCheck));
    fItemList->SetQuery(std::move(iQuery));
}

// --- tabs and status ------------------------------------------------------------

void TBaseDBMainForm::TabChanged(int iIndex) {
    // The library panel goes with the tab shown: the whole library tab, or
    // the bottom of the playlist tab.
    if (iIndex == 1) {
        fPlaylistSplitter->addWidget(fLibraryPanel);
        fPlaylistSplitter->setStretchFactor(0, 1);
        fPlaylistSplitter->setStretchFactor(1, 1);
        // The library's own size would take most of the height: the hour
        // gets its share (the splitter scales these to its height).
        fPlaylistSplitter->setSizes(fPlaylistSplit.isEmpty() ? QList<int>{3000, 2000} : fPlaylistSplit);
    } else {
        if (fLibraryPanel->parentWidget() == fPlaylistSplitter) fPlaylistSplit = fPlaylistSplitter->sizes();
        fLibraryTab->layout()->addWidget(fLibraryPanel);
    }
    fLibraryPanel->show();
    UpdateStatusText();
}

bool TBaseDBMainForm::Focused(const QWidget* iWidget) const {
    const QWidget* focus = QApplication::focusWidget();
    return focus && iWidget && (focus == iWidget || iWidget->isAncestorOf(focus));
}

void TBaseDBMainForm::UpdateStatusText() {
    if (fClosing || !fItemList || !fPlaylistView) return;
    std::string text;
    const bool libraryFocused = Focused(fItemList) || Focused(fBrowserPlace);
    if (fTabs->currentIndex() == 0 || libraryFocused) {
        const int selected = static_cast<int>(fItemList->SelectedDisplayRows().size());
        text = LibraryStatusText(fItemList->Model().rowCount(), selected, fItemList->GetSelectedDuration());
    } else if (fCurrentCategory < GetCategoryCount()) {
        const TRef<TDatabasePlaylist> playlist = fPlaylists[static_cast<size_t>(fCurrentCategory)];
        int selected = 0;
        double selectedDuration = 0;
        if (fPlaylistView->GetList()) {
            const TRef<IBaseList> selection = fPlaylistView->GetSelection();
            selected = selection->GetCount();
            if (const TRef<IPlaylist> items = Supports<IPlaylist>(selection))
                for (int i = 0; i < items->GetCount(); ++i)
                    selectedDuration += items->GetItem(i)->GetEffectivePlaybackDuration();
        }
        text = PlaylistStatusText(playlist->GetCount(), playlist->GetDuration(), selected, selectedDuration);
    }
    fStatusTextValue = text;
    if (!fProgress->isVisible()) fStatusText->setText(Text(text));
}

// --- command rights -------------------------------------------------------------

TDBMainState TBaseDBMainForm::CommandState() {
    TDBMainState state;
    state.Connected = fDB->GetState() == dsConnected;
    state.Level = fDB->GetUserLevel();
    state.CurrentNode = fBrowserNode;
    state.BrowserFocused = Focused(fBrowserPlace);
    state.BrowserHasFocusedNode = fBrowserNode != ntRoot;
    state.FocusedNodeHasChildren = fBrowserNodeHasChildren;
    state.ItemListFocused = Focused(fItemList);
    state.ItemListHasFocusedRow = fItemList->FocusedDisplayRow() >= 0;
    state.ItemListHasSelection = !fItemList->SelectedDisplayRows().empty();
    state.PlaylistViewFocused = Focused(fPlaylistView);
    state.PlaylistViewHasFocusedRow = fPlaylistView->GetFocusedNode() != nullptr;
    state.SlotModified = IsPlaylistModified();
    state.CurrentPlaylistEmpty = fCurrentCategory >= GetCategoryCount() ||
                                 fPlaylists[static_cast<size_t>(fCurrentCategory)]->GetCount() == 0;
    return state;
}

void TBaseDBMainForm::UpdateCommands() {
    if (fClosing) return;
    ApplyCommandState(CommandState());
}

void TBaseDBMainForm::ApplyCommandState(const TDBMainState& iState) {
    const TDBMainCommands enabled = EnabledCommands(iState);
    fPrevious->setEnabled(enabled.Contains(mcPrevious));
    fNext->setEnabled(enabled.Contains(mcNext));
    fGoTo->setEnabled(enabled.Contains(mcGoTo));
    fSave->setEnabled(enabled.Contains(mcSave));
    fClear->setEnabled(enabled.Contains(mcClear));
    fInsertAction->setEnabled(enabled.Contains(mcInsert));
    fGenerateAction->setEnabled(enabled.Contains(mcGenerate));
    fImportAction->setEnabled(enabled.Contains(mcImport));
    fExportAction->setEnabled(enabled.Contains(mcExport));
    ApplyLibraryCommandState(enabled);
    if (fPFLStart) fPFLStart->setEnabled(enabled.Contains(mcListenStart));
    const bool views = enabled.Contains(mcLibraryViews);
    fBrowserPlace->setEnabled(views);
    fItemList->setEnabled(views);
    fSearch->setEnabled(views);
    // The check marks: the colour mode, the visible columns, the waiting.
    if (QAction* mode = fColorActions[fItemList->GetColorMode()]) mode->setChecked(true);
    const QList<QAction*> columns = fLibraryColumnsMenu->actions();
    for (int column = 0; column < columns.size(); ++column)
        columns[column]->setChecked(!fItemList->header()->isSectionHidden(column));
    fWaitHard->setChecked((fFixedTimeWait & kWaitForHardFixedTime) != 0);
    fWaitSoft->setChecked((fFixedTimeWait & kWaitForSoftFixedTime) != 0);
}

bool TBaseDBMainForm::eventFilter(QObject* iWatched, QEvent* iEvent) {
    // Focus moves and clicks change what the commands act on. The filter
    // sees every event of the application; an event for anything but a
    // widget is not looked at (the main-thread loop's own event is made on
    // the thread that posts work, and is its loop's to take over).
    if (!iWatched->isWidgetType()) return QMainWindow::eventFilter(iWatched, iEvent);
    switch (iEvent->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (!fClosing && isAncestorOf(static_cast<QWidget*>(iWatched)))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    GuardGuiCall([this] {
                        UpdateCommands();
                        UpdateStatusText();
                    });
                },
                Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(iWatched, iEvent);
}

// --- messages -------------------------------------------------------------------

void TBaseDBMainForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    const std::string type = iMessage->GetMessageType();
    if (type == kMsgPlaylistChange || type == kMsgPlaylistListItemChange) {
        UpdateStatusText();
        UpdateCommands();
        return;
    }
    if (type != kMsgUpdateState || iMessage->GetDataCount() < 1) return;
    for (size_t i = 0; i < fPlaylists.size(); ++i)
        if (fPlaylists[i]->GetObjectID() == iMessage->GetSender()) {
            const auto answer = static_cast<int32_t>(iMessage->GetData(0).AsInteger());
            // Asked again until two answers agree: the changes the load made
            // are announced after the first answer.
            if (fStateQueries[i] > 0 && --fStateQueries[i] > 0 && answer != fLastAnswers[i])
                QueryUpdateState(static_cast<int>(i));
            else
                fStateQueries[i] = 0;
            fLastAnswers[i] = answer;
            fSavedStates[i] = answer;
            UpdateStatusText();
            UpdateCommands();
            return;
        }
}

// --- progress ----------------------------------------------------------------------
// The status bar follows the short work the window does itself (reading a
// list's rows, dropping items on a folder) without an event loop of its own;
// long runs go to the worker behind the progress window.

void TBaseDBMainForm::StartProgress() {
    // Busy until SetMax says how many steps come; a maximum set before the
    // start (the exchange filters count first) is kept.
    fProgress->setValue(0);
    fProgress->setVisible(true);
}

void TBaseDBMainForm::StopProgress() {
    fProgress->setRange(0, 0);
    fProgress->setVisible(false);
    fStatusText->setText(Text(fStatusTextValue));
}

void TBaseDBMainForm::SetMax(int iValue) {
    fProgress->setRange(0, std::max(iValue, 0));
}

void TBaseDBMainForm::StepIt() {
    if (fProgress->maximum() > 0 && fProgress->value() < fProgress->maximum())
        fProgress->setValue(fProgress->value() + 1);
}

void TBaseDBMainForm::SetTitle(const std::string& iValue) {
    fStatusText->setText(Text(iValue));
}

void TBaseDBMainForm::SetCurrentItem(const std::string& iValue) {
    fStatusText->setText(Text(fmt::sprintf("(%d/%d) %s", fProgress->value(), fProgress->maximum(), iValue)));
}

TSkipRetryAbort TBaseDBMainForm::SkipRetryAbort(const std::string& iMessage) {
    const int answer = ModalPrompts().ShowMessage(
        {iMessage, TPromptType::Confirmation, _("Error"), 2, 1, {_("Skip"), _("Retry"), _("Abort")}});
    return answer == 0   ? TSkipRetryAbort::srtSkip
           : answer == 1 ? TSkipRetryAbort::srtRetry
                         : TSkipRetryAbort::srtAbort;
}

TRef<IProgressIndicator> TBaseDBMainForm::CreateSubIndicator() {
    return MakeRef<TProgressFormWrapper>();
}

} // namespace korvandi
