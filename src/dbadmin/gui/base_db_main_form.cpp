/*
 * Joins the library, the playlist and the prelisten bar in one window and gives them common menus,
 * command rights and a status bar. The parts call back through the functions of Links() and use
 * the window as their progress display. Queue messages, input events and the opening of the
 * Database menu lead to UpdateCommands, which gathers a state from the connection and the parts
 * and hands the resulting command set back to them. Preferences are read once during construction
 * and written on closing and on destruction; fClosing stops updates while the window is taken
 * down.
 */
#include "dbadmin/gui/base_db_main_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/main_thread.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/contracts/database_contracts.h"
#include "core/instance/logger.h"
#include "core/object/log_entry.h"
#include "core/object/message_queue.h"
#include "dbadmin/gui/db_item_tree_view.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "dbadmin/gui/guarded_call.h"
#include "gui/about_form.h"
#include "gui/form_base.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/progress_window.h"
#include "gui/qt_text.h"
#include "gui/system_log_viewer.h"
#include "gui/window_helpers.h"

namespace korvandi {

namespace {

// The index is the TShowItemColors value. The words are stored in the preferences and also end the
// action names, so a changed word would no longer be recognised in settings already stored.
const char* const kColorModeNames[] = {"Row", "FirstColumn", "Off"};

// An empty or unknown text gives the first column mode, which is why "FirstColumn" needs no test
// of its own.
TShowItemColors ColorModeFromText(const std::string& iText) {
    if (iText == "Off") return sicOff;
    if (iText == "Row") return sicRow;
    return sicFirstColumn;
}

} // namespace

TBaseDBMainForm::TBaseDBMainForm(TRef<IKorvandiDB> iDB, TRef<IInstanceData> iInstance, bool iInProcess)
    : QMainWindow(nullptr), fDB(std::move(iDB)), fInstance(std::move(iInstance)), fInProcess(iInProcess) {
    setObjectName("TBaseDBMainForm");
    // Closing leaves the object alive, so whoever created the window has to delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1000, 700);

    // Stations: the menu only with two or more, and never in the on-air program.
    fStations = fDB->GetStations();
    const std::string station = std::to_string(fDB->GetStation());
    // The list holds the station number as the name and the title as the value. A negative index
    // means the current station is not listed.
    fStationIndex = fStations->IndexOfName(station);

    fTabs = new QTabWidget(this);
    fTabs->setObjectName("pcMain");
    // The library and the playlist take the bar by reference, so it is made first; it gets their
    // views afterwards through SetViews.
    fPrelisten = std::make_unique<TDBPrelistenBar>(fDB, fInstance);
    fLibrary = std::make_unique<TDBLibraryTab>(
        fDB, fInstance, Links(), [this](const std::string& iText) { return SearchItems(iText); }, *fPrelisten);
    fPlaylist = std::make_unique<TDBPlaylistTab>(fDB, fInstance, Links(), *fPrelisten);
    fPrelisten->SetViews(fLibrary->ItemList(), fPlaylist->PlaylistView());
    fTabs->addTab(&fLibrary->Page(), Translated("Library"));
    fTabs->addTab(&fPlaylist->Page(), Translated("Playlist"));
    setCentralWidget(fTabs);

    // The order counts: BuildMenus reads the columns of the library's item list, and
    // AddLibraryDatabaseCommands looks up the Exit action that BuildMenus made.
    BuildMenus();
    BuildStatusBar();
    fLibrary->BuildCommands();
    AddLibraryDatabaseCommands();
    UpdateCaption();

    // Set up after the parts, menus and status bar, so that a message finds everything
    // HandleMessage touches.
    fQueue = std::make_unique<TVCLMessageQueue>(fInstance, "TBaseDBMainForm");
    fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) {
        GuardBackgroundGuiCall([&] { HandleMessage(iMessage); });
    });
    // The connection's connect and disconnect messages switch the views.
    fQueue->Subscribe(fDB.Get());

    // Needs the colour actions of BuildMenus, and must come before Load, which is given the
    // fFixedTimeWait read here.
    ReadPreferences();
    fPlaylist->Load(*fQueue, fInstance->FakeNow(), fFixedTimeWait);
    fTabs->setCurrentIndex(0);
    // Called directly because the signal is connected only below, and setCurrentIndex emits
    // nothing when the tab is already the current one.
    TabChanged(0);
    connect(fTabs, &QTabWidget::currentChanged, this,
            GuardedSlot([this](int iIndex) { TabChanged(iIndex); }));
    // Installed on the application, not on this window, so it must be removed in the destructor.
    qApp->installEventFilter(this);
    fPrelisten->Update();
    UpdateCommands();
}

TBaseDBMainForm::~TBaseDBMainForm() {
    // The sources of new updates are cut first, the event filter and then the flag that
    // UpdateCommands, UpdateStatusText and RequestIdleUpdate check.
    qApp->removeEventFilter(this);
    fClosing = true;
    fLibrary->CloseWindows();
    fPrelisten->Release();
    // Has to run while the item list still exists, since colours and columns are read from it.
    // closeEvent writes them too; this call also covers a window deleted without being closed.
    GuardBackgroundGuiCall([this] { WritePreferences(); });
    fQueue->Unsubscribe(fDB.Get());
    // The queue's handler captures this window and uses the parts, so it goes before the views are
    // deleted.
    fQueue.reset();
    // The parts' views go before the parts they call back.
    delete fTabs;
    fTabs = nullptr;
}

// Each function captures this window, so the parts must not call them once it is gone.
TDBMainWindowLinks TBaseDBMainForm::Links() {
    TDBMainWindowLinks links;
    links.Window = this;
    links.Progress = this;
    links.UpdateStatusText = [this] { UpdateStatusText(); };
    links.UpdateCommands = [this] { UpdateCommands(); };
    // A function instead of a copied flag lets the parts see the value of the moment they ask.
    links.Closing = [this] { return fClosing; };
    return links;
}

// The connection's unique ID is part of the section, so each database keeps its own colours,
// columns and waiting flags.
std::string TBaseDBMainForm::GetPreferencesSection() const {
    return fmt::sprintf(kDBMainSection, fDB->GetUniqueID());
}

// Searches the objects owned by this window, at any depth, and gives null when no action there has
// the name.
QAction* TBaseDBMainForm::FindCommand(const std::string& iObjectName) const {
    return findChild<QAction*>(QString::fromStdString(iObjectName));
}

// --- building -----------------------------------------------------------------

void TBaseDBMainForm::BuildMenus() {
    fDatabaseMenu = menuBar()->addMenu(Translated("&Database"));
    fDatabaseMenu->setObjectName("mnuDatabase");
    QAction* exit = fDatabaseMenu->addAction(Translated("Exit"));
    exit->setObjectName("actExit");
    connect(exit, &QAction::triggered, this, [this] { close(); });

    fStationMenu = menuBar()->addMenu(Translated("&Station"));
    fStationMenu->setObjectName("mnuStation");
    // A menu is shown or hidden in the menu bar through its action, which BuildStationMenu does.
    fStationMenuAction = fStationMenu->menuAction();
    BuildStationMenu();

    QMenu* view = menuBar()->addMenu(Translated("&View"));
    view->setObjectName("mnuView");
    QMenu* colors = view->addMenu(Translated("Item Colors"));
    fColorGroup = new QActionGroup(this);
    const char* captions[] = {"Full Row", "First Column", "Off"};
    // The mode is also the index into captions, kColorModeNames and fColorActions, so all of them
    // must follow the order of the enum.
    for (int mode = sicRow; mode <= sicOff; ++mode) {
        QAction* action = colors->addAction(Translated(captions[mode]));
        action->setObjectName(QString("actColors") + kColorModeNames[mode]);
        action->setCheckable(true);
        fColorGroup->addAction(action);
        fColorActions[mode] = action;
        // The triggered signal does not come from setChecked, so the code that updates the check
        // marks does not run these slots again.
        connect(action, &QAction::triggered, this,
                GuardedCall([this, mode] { SetItemColorMode(static_cast<TShowItemColors>(mode)); }));
    }
    fLibraryColumnsMenu = view->addMenu(Translated("Library Columns"));
    fLibraryColumnsMenu->setObjectName("mnuLibraryColumns");
    TDBItemTreeView& itemList = fLibrary->ItemList();
    QAbstractItemModel* columns = itemList.model();
    // One entry for each model column, in model order and with nothing in between:
    // ApplyCommandState takes an entry's position as its column number.
    for (int column = 0; column < columns->columnCount(); ++column) {
        QAction* action =
            fLibraryColumnsMenu->addAction(columns->headerData(column, Qt::Horizontal).toString());
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, GuardedSlot([&itemList, column](bool iChecked) {
                    itemList.header()->setSectionHidden(column, !iChecked);
                }));
    }
    view->addSeparator();
    fWaitHard = view->addAction(Translated("Wait for hard fixed time items"));
    fWaitHard->setObjectName("actWaitHard");
    fWaitHard->setCheckable(true);
    fWaitSoft = view->addAction(Translated("Wait for soft fixed time items"));
    fWaitSoft->setObjectName("actWaitSoft");
    fWaitSoft->setCheckable(true);
    // Each of the two entries changes its own bit and keeps the other: with both on, switching
    // this one off leaves kWaitForSoftFixedTime.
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
                fPlaylist->GoToSlot(true, fPlaylist->GetCurrentSlot());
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

void TBaseDBMainForm::AddLibraryDatabaseCommands() {
    // Inserting everything before Exit keeps Exit last: export menu, import, separator, Exit.
    QAction* exit = FindCommand("actExit");
    fDatabaseMenu->insertMenu(exit, fLibrary->DatabaseExportMenu());
    fDatabaseMenu->insertAction(exit, fLibrary->ImportLibraryAction());
    fDatabaseMenu->insertSeparator(exit);
    // The menu shows the rights of the moment it opens.
    connect(fDatabaseMenu, &QMenu::aboutToShow, this, GuardedCall([this] { UpdateCommands(); }));
}

void TBaseDBMainForm::BuildStationMenu() {
    fStationMenu->clear();
    // Clearing the menu deletes its actions, but the group is a child of the window and would
    // remain after every rebuild. It must be null or valid here, the first time too.
    delete fStationGroup;
    fStationGroup = new QActionGroup(this);
    const int count = fStations->GetCount();
    // The menu is only hidden; its entries are built below in either case, so fStationGroup is
    // there for SwitchStation.
    fStationMenuAction->setVisible(!fInProcess && count >= 2);
    for (int i = 0; i < count; ++i) {
        QAction* action = fStationMenu->addAction(Text(fStations->GetValueFromIndex(i)));
        // A name that is not a number gives station 0.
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
    // A range from 0 to 0 makes Qt show a busy bar without a percentage.
    fProgress->setRange(0, 0);
    fProgress->setVisible(false);
    // The panel keeps its fixed width while the bar is hidden, so the status text beside it does
    // not move when progress starts or stops.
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
    TDBItemTreeView& itemList = fLibrary->ItemList();
    const std::string section = GetPreferencesSection();
    // Set through SetItemColorMode so that the list and the menu's check mark change together.
    SetItemColorMode(
        ColorModeFromText(config.ReadString(kPreferencesCategory, section, kShowItemColorsKey, "")));
    uint8_t wait = 0;
    if (config.ReadOnOff(kPreferencesCategory, section, kFixedTimeHardWaitKey, true))
        wait |= kWaitForHardFixedTime;
    if (config.ReadOnOff(kPreferencesCategory, section, kFixedTimeSoftWaitKey, false))
        wait |= kWaitForSoftFixedTime;
    // Stored directly, without SetFixedTimeWait: the constructor passes the value to the
    // playlist's Load next, and its closing UpdateCommands sets the check marks. With nothing
    // stored, hard times wait and soft ones do not.
    fFixedTimeWait = wait;
    try {
        ReadTreeColumns(config, kPreferencesCategory, section, *itemList.header(), kLibraryColumnsPrefix);
    } catch (const Exception&) {
        // A broken layout keeps the list's defaults.
    }
    // The stored sort column and direction, when the layout holds them;
    // else the list's own (title, ascending).
    const std::string direction = config.ReadString(kPreferencesCategory, section,
                                                    std::string(kLibraryColumnsPrefix) + "SortDirection", "");
    // Column and order are taken from the header; the direction text only tells whether a sort was
    // stored. A column outside 0 to icCount - 1 falls back to the title.
    const int column = itemList.header()->sortIndicatorSection();
    if (!direction.empty() && column >= 0 && column < icCount)
        itemList.SetSort(column, itemList.header()->sortIndicatorOrder() == Qt::AscendingOrder);
    else
        itemList.SetSort(icTitle, true);
}

void TBaseDBMainForm::WritePreferences() {
    IConfiguration& config = *fInstance->GetConfig();
    TDBItemTreeView& itemList = fLibrary->ItemList();
    const std::string section = GetPreferencesSection();
    config.WriteString(kPreferencesCategory, section, kShowItemColorsKey,
                       kColorModeNames[itemList.GetColorMode()]);
    // The flags are stored as two separate on/off values, so the settings do not depend on which
    // bits the constants use.
    config.WriteOnOff(kPreferencesCategory, section, kFixedTimeHardWaitKey,
                      (fFixedTimeWait & kWaitForHardFixedTime) != 0);
    config.WriteOnOff(kPreferencesCategory, section, kFixedTimeSoftWaitKey,
                      (fFixedTimeWait & kWaitForSoftFixedTime) != 0);
    WriteTreeColumns(config, kPreferencesCategory, section, *itemList.header(), kLibraryColumnsPrefix);
}

// --- showing and closing --------------------------------------------------------

void TBaseDBMainForm::showEvent(QShowEvent* iEvent) {
    QMainWindow::showEvent(iEvent);
    // Qt sends a show event after each hiding too. Without this test a window the user has moved
    // would jump back to its stored position.
    if (!fFirstShow) return;
    fFirstShow = false;
    GuardBackgroundGuiCall([this] {
        ReadWindowPosition(fInstance, kDBMainWindowPosition, *this, true);
        // The check is queued, so its modal message opens only after this event handler has
        // returned. Within the on-air program it is left out.
        if (!fInProcess)
            QMetaObject::invokeMethod(
                this, [this] { GuardBackgroundGuiCall([this] { ShowInitializationErrors(); }); },
                Qt::QueuedConnection);
    });
}

void TBaseDBMainForm::closeEvent(QCloseEvent* iEvent) {
    GuardGuiCall([this] {
        // Saved before the base class handles the event, while the window still has the position
        // to remember.
        WriteWindowPosition(fInstance, kDBMainWindowPosition, *this);
        WritePreferences();
    });
    QMainWindow::closeEvent(iEvent);
}

void TBaseDBMainForm::ShowInitializationErrors() {
    const TRef<ILogger> logger = fInstance->GetLogger();
    const TRef<ILogEntryList> entries = logger ? logger->GetEntries() : TRef<ILogEntryList>();
    // A missing logger or entry list counts as no errors, and then neither the message nor the log
    // opens.
    const int errors = entries ? entries->GetEntryCount(lcError) : 0;
    if (errors <= 0) return;
    ModalPrompts().ShowMessage(
        {fmt::sprintf(_(kInitErrors), errors), TPromptType::Error, _("Error"), 0, 0, {_("OK")}});
    ShowSystemLogViewerModal(this, fInstance);
}

// --- caption, station, colours, waiting -----------------------------------------

void TBaseDBMainForm::UpdateCaption() {
    // When the current station is not in the list, the caption is made with an empty name.
    const std::string name = fStationIndex >= 0 ? fStations->GetValueFromIndex(fStationIndex) : std::string();
    setWindowTitle(Text(MainWindowCaption(fDB->GetCaption(), fStations->GetCount(), name)));
}

void TBaseDBMainForm::SwitchStation(uint32_t iStation) {
    // Asked while the old station is still set; a refusal leaves the connection, fStationIndex and
    // the caption unchanged.
    if (!fPlaylist->ConfirmSavePlaylist()) {
        BuildStationMenu();
        return;
    }
    fDB->SetStation(iStation);
    fStationIndex = fStations->IndexOfName(std::to_string(iStation));
    UpdateCaption();
    // Goes to the same slot again, now that the connection has the new station.
    fPlaylist->GoToSlot(true, fPlaylist->GetCurrentSlot());
    for (QAction* action : fStationGroup->actions())
        action->setChecked(action->data().toUInt() == iStation);
}

void TBaseDBMainForm::SetItemColorMode(TShowItemColors iMode) {
    fLibrary->ItemList().SetColorMode(iMode);
    // The action group is exclusive, so checking one mode clears the others. The pointer is empty
    // until BuildMenus has made the action.
    if (fColorActions[iMode]) fColorActions[iMode]->setChecked(true);
}

// Takes the complete set of flags, not a change to it; the menu slots work it out from
// fFixedTimeWait. UpdateCommands then brings the check marks into line.
void TBaseDBMainForm::SetFixedTimeWait(uint8_t iFlags) {
    fFixedTimeWait = iFlags;
    fPlaylist->SetFixedTimeWait(iFlags);
    UpdateCommands();
}

// --- the library ------------------------------------------------------------------

TRef<ISQLPreparedStatement> TBaseDBMainForm::SearchItems(const std::string& iText) {
    // The time comes from the instance's FakeNow, as it does for loading the playlist, so both
    // follow the same clock.
    return PrepareSearchItems(*fDB, iText, fInstance->FakeNow(), false);
}

// --- tabs and status ------------------------------------------------------------

void TBaseDBMainForm::TabChanged(int iIndex) {
    // The library panel goes with the tab shown: the whole library tab, or
    // the bottom of the playlist tab.
    QSplitter& panel = fLibrary->Panel();
    // Index 1 is the playlist, by the order of the addTab calls in the constructor.
    if (iIndex == 1) {
        fPlaylist->DockLibraryPanel(panel);
    } else {
        // The panel has to leave the playlist's page before the library takes it back into its
        // own.
        fPlaylist->UndockLibraryPanel(panel);
        fLibrary->TakeBackPanel();
    }
    // Qt hides a widget that gets a new parent, so the panel must be shown again after each move.
    panel.show();
    UpdateStatusText();
    RequestIdleUpdate();
}

void TBaseDBMainForm::UpdateStatusText() {
    // The parts hold this function from their construction on, when one of the two pointers can
    // still be empty.
    if (fClosing || !fLibrary || !fPlaylist) return;
    std::string text;
    // On the playlist tab the library's text shows as well, as long as the docked library has the
    // focus.
    if (fTabs->currentIndex() == 0 || fLibrary->HasFocus())
        text = fLibrary->StatusText();
    else
        text = fPlaylist->StatusText();
    fStatusTextValue = text;
    // While the bar shows, the label belongs to SetTitle and SetCurrentItem. The new text waits in
    // fStatusTextValue until StopProgress puts it back.
    if (!fProgress->isVisible()) fStatusText->setText(Text(text));
}

// --- command rights -------------------------------------------------------------

TDBMainState TBaseDBMainForm::CommandState() {
    // Built afresh for each update: connection and user level come from the database, the rest
    // from the two parts.
    TDBMainState state;
    state.Connected = fDB->GetState() == dsConnected;
    state.Level = fDB->GetUserLevel();
    fLibrary->FillCommandState(state);
    fPlaylist->FillCommandState(state);
    return state;
}

void TBaseDBMainForm::UpdateCommands() {
    if (fClosing || !fLibrary || !fPlaylist) return;
    ApplyCommandState(CommandState());
}

void TBaseDBMainForm::RequestIdleUpdate() {
    if (fClosing || fIdleUpdatePending) return;
    fIdleUpdatePending = true;
    // Queued behind what is waiting now: the pass runs once the events of
    // this moment are handled, however many asked for it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the work, so that a request made during this pass queues another one
            // and is not lost.
            fIdleUpdatePending = false;
            GuardGuiCall([this] {
                UpdateCommands();
                UpdateStatusText();
            });
        },
        Qt::QueuedConnection);
}

void TBaseDBMainForm::ApplyCommandState(const TDBMainState& iState) {
    // The decision is made once, in EnabledCommands; the three parts get the same set and only
    // apply it.
    const TDBMainCommands enabled = EnabledCommands(iState);
    fPlaylist->ApplyCommandState(enabled);
    fLibrary->ApplyCommandState(enabled);
    fPrelisten->ApplyCommandState(enabled);
    const bool views = enabled.Contains(mcLibraryViews);
    TDBItemTreeView& itemList = fLibrary->ItemList();
    fLibrary->BrowserPlace()->setEnabled(views);
    itemList.setEnabled(views);
    fLibrary->SearchBox().setEnabled(views);
    // The check marks: the colour mode, the visible columns, the waiting.
    if (QAction* mode = fColorActions[itemList.GetColorMode()]) mode->setChecked(true);
    // The marks are read back from the header, since a stored layout can hide columns as well as
    // this menu.
    const QList<QAction*> columns = fLibraryColumnsMenu->actions();
    for (int column = 0; column < columns.size(); ++column)
        columns[column]->setChecked(!itemList.header()->isSectionHidden(column));
    fWaitHard->setChecked((fFixedTimeWait & kWaitForHardFixedTime) != 0);
    fWaitSoft->setChecked((fFixedTimeWait & kWaitForSoftFixedTime) != 0);
}

bool TBaseDBMainForm::eventFilter(QObject* iWatched, QEvent* iEvent) {
    // Focus moves, clicks and keys change what the commands act on. The
    // filter sees every event of the application; an event for anything but
    // a widget is not looked at (the main-thread loop's own event is made on
    // the thread that posts work, and is its loop's to take over).
    if (!iWatched->isWidgetType()) return QMainWindow::eventFilter(iWatched, iEvent);
    switch (iEvent->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
        // Only widgets inside this window count. The update is queued because a filter runs before
        // the widget gets the event: at this point the click or key has not taken effect yet.
        if (!fClosing && isAncestorOf(static_cast<QWidget*>(iWatched))) RequestIdleUpdate();
        break;
    default:
        break;
    }
    // The event is passed on in every case, so the filter watches input without taking it from its
    // receiver.
    return QMainWindow::eventFilter(iWatched, iEvent);
}

// --- messages -------------------------------------------------------------------

void TBaseDBMainForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    const std::string type = iMessage->GetMessageType();
    // These two change what the commands may do; the status text is left alone.
    if (type == kMsgDatabaseConnected || type == kMsgDatabaseDisconnected) {
        UpdateCommands();
        return;
    }
    if (type == kMsgPlaylistChange || type == kMsgPlaylistListItemChange) {
        UpdateStatusText();
        UpdateCommands();
        return;
    }
    // HandleUpdateState is given only update messages that carry at least one data entry.
    if (type != kMsgUpdateState || iMessage->GetDataCount() < 1) return;
    // The refresh is made only when the playlist answers true.
    if (fPlaylist->HandleUpdateState(iMessage)) {
        UpdateStatusText();
        UpdateCommands();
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
    // Brings back the latest text of UpdateStatusText, including one worked out while the bar was
    // showing.
    fStatusText->setText(Text(fStatusTextValue));
}

void TBaseDBMainForm::SetMax(int iValue) {
    // A negative count is taken as 0, which keeps the bar busy; 250 gives a range from 0 to 250.
    fProgress->setRange(0, std::max(iValue, 0));
}

void TBaseDBMainForm::StepIt() {
    // A busy bar has a maximum of 0 and nothing to count. Steps beyond the maximum are dropped:
    // after SetMax(3), a fourth step leaves the value at 3.
    if (fProgress->maximum() > 0 && fProgress->value() < fProgress->maximum())
        fProgress->setValue(fProgress->value() + 1);
}

void TBaseDBMainForm::SetTitle(const std::string& iValue) {
    // Only the label changes, not fStatusTextValue, so StopProgress can still restore the normal
    // text.
    fStatusText->setText(Text(iValue));
}

void TBaseDBMainForm::SetCurrentItem(const std::string& iValue) {
    // The number shown is that of the steps already made: after two of ten it reads "(2/10)" and
    // then the item.
    fStatusText->setText(Text(fmt::sprintf("(%d/%d) %s", fProgress->value(), fProgress->maximum(), iValue)));
}

TSkipRetryAbort TBaseDBMainForm::SkipRetryAbort(const std::string& iMessage) {
    const int answer = ModalPrompts().ShowMessage(
        {iMessage, TPromptType::Confirmation, _("Error"), 2, 1, {_("Skip"), _("Retry"), _("Abort")}});
    // The answer is the position of the button in the list above. Any value but 0 and 1 is taken
    // as Abort, so an unexpected answer ends the run.
    return answer == 0   ? TSkipRetryAbort::srtSkip
           : answer == 1 ? TSkipRetryAbort::srtRetry
                         : TSkipRetryAbort::srtAbort;
}

TRef<IProgressIndicator> TBaseDBMainForm::CreateSubIndicator() {
    // A nested run gets an indicator of its own, so its steps do not disturb the count in the
    // status bar.
    return MakeRef<TProgressFormWrapper>();
}

} // namespace korvandi
