#include "playout/gui/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/main_thread.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/config/remote_controller.h"
#include "core/contracts/playout_contracts.h"
#include "core/contracts/scripting_contracts.h"
#include "core/instance/database_list.h"
#include "core/instance/korvandi_instance.h"
#include "core/instance/logger.h"
#include "core/instance/standard_action_list.h"
#include "core/object/log_entry.h"
#include "core/object/message_dispatcher.h"
#include "core/object/message_queue.h"
#include "core/object/observable.h"
#include "gui/colors.h"
#include "gui/form_base.h"
#include "gui/gui_exceptions.h"
#include "gui/gui_startup.h"
#include "gui/image_store.h"
#include "gui/mix_editor_window.h"
#include "gui/modal_prompts.h"
#include "gui/system_log_viewer.h"
#include "gui/window_helpers.h"
#include "platform/clock.h"
#include "platform/day_constants.h"
#include "platform/platform.h"
#include "playlist/item_helpers.h"
#include "playout/gui/adjust_time_form.h"
#include "playout/gui/browser_host.h"
#include "gui/password_form.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/playlist_player_form.h"
#include "playout/gui/playout_main_window_class.h"
#include "playout/gui/progress_panel.h"
#include "playout/gui/single_instance.h"
#include "playout/gui/splash_form.h"
#include "playout/gui/tool_window.h"
#include "playout/playback_engine.h"

namespace korvandi {

namespace {

constexpr const char* kOptionsSection = "Options";
constexpr const char* kApplicationTitleKey = "ApplicationTitle";
constexpr const char* kGeneralSection = "General";
constexpr const char* kColorKey = "Color";

IObservable* Observable(IInterface* iObject) {
    return dynamic_cast<IObservable*>(iObject);
}

void LogError(IInstanceData& iInstance, const std::string& iText) {
    InstanceLog(iInstance, lcError, iText);
}

} // namespace

// ---- Status bar -----------------------------------------------------------

TMainStatusBar::TMainStatusBar(QWidget* iParent)
    : QWidget(iParent), fLog(new QLabel(this)), fClock(new QLabel(this)) {
    setObjectName("sbStatus");
    fLog->setObjectName("pnlLog");
    fClock->setObjectName("pnlClock");
    fClock->setAlignment(Qt::AlignCenter);
    for (QLabel* panel : {fLog, fClock}) {
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
        // A double click belongs to the bar.
        panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Filled with the bar's own colour, a panel is opaque: the clock's
        // new second repaints the panel alone, not the window beneath it.
        panel->setAutoFillBackground(true);
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->setSpacing(2);
    layout->addWidget(fLog);
    layout->addWidget(fClock);
    layout->addStretch(1);
    setFixedHeight(fontMetrics().height() + 8);
    // Panels of a fixed size: a new text (the clock's, every second) then
    // repaints the panel alone instead of laying out the whole window again.
    for (QLabel* panel : {fLog, fClock})
        panel->setFixedHeight(height() - 2);
}

void TMainStatusBar::ArrangePanels() {
    fLog->setFixedWidth(std::max(0, width() - 100));
    fClock->setFixedWidth(80);
}

void TMainStatusBar::resizeEvent(QResizeEvent* iEvent) {
    QWidget::resizeEvent(iEvent);
    ArrangePanels();
}

void TMainStatusBar::mouseDoubleClickEvent(QMouseEvent* iEvent) {
    if (OnDoubleClick) OnDoubleClick(static_cast<int>(iEvent->position().x()));
    iEvent->accept();
}

// ---- Main form ------------------------------------------------------------

TMainForm::TMainForm(const TRef<IInstanceData>& iInstance) : QWidget(nullptr), fInstance(iInstance) {
    setObjectName("TMainForm");
    resize(992, 681);
    move(50, 50);
    QFont tahoma = font();
    tahoma.setFamilies({"Tahoma", tahoma.family()});
    tahoma.setPointSize(8);
    setFont(tahoma);
    fToolbar = new QToolBar(this);
    fToolbar->setObjectName("tbMain");
    fToolbar->setIconSize(QSize(16, 16));
    fStatusBar = new TMainStatusBar(this);
    fStatusBar->OnDoubleClick = [this](int iX) { GuardGuiCall([&] { StatusDoubleClick(iX); }); };
}

TMainForm::~TMainForm() {
    if (fCreated) FormDestroy();
}

QWidget* TMainForm::CreatePlaylistWindow(int iPlaylist) {
    // Without owner: the main window frees it itself, after its players.
    return new TPlaybackForm(nullptr, fEngine->GetPlaybackControl(iPlaylist), fInstance);
}

QWidget* TMainForm::CreatePlayerWindow(int iPlaylist, int iPlayer) {
    // Without owner as well: freed before its playlist window.
    const TRef<IPlaybackControl> control = fEngine->GetPlaybackControl(iPlaylist);
    return new TOrdinaryPlayerForm(nullptr, control, control->GetPlayer(iPlayer), fInstance);
}

void TMainForm::FormCreate() {
    IConfiguration& config = *fInstance->GetConfig();
    // The engine first: every other window shows a part of it.
    fEngine = TPlaybackEngine::Create(fInstance);
    fCreated = true;
    fEngine->Initialize();

    fQueue = std::make_unique<TVCLMessageQueue>(fInstance, "TMainForm");
    fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleMessage(iMessage); });
    fScreenObjects = CreateObject<TToolWindowList>(fInstance);
    fFirstShow = true;

    fMainWindowOptions = ReadMainFormOptions(config, kGuiCategory, kMainWindowSection,
                                             {mfoRememberPosition, mfoStatusBar, mfoSaveConfirmation});
    CreateParts();
    SetApplicationTitle(
        config.ReadString(kGuiCategory, kOptionsSection, kApplicationTitleKey, kPlayoutApplicationTitle));
    fClockFormat = config.ReadStringSafe(kGuiCategory, kGeneralSection, kClockFormatKey, kDefaultClockFormat);
    fClockSecond = INT64_MIN;
    fStatusBarLogCategories =
        ReadLogCategories(config, kGuiCategory, kLogStatusbarSection, {lcInfo, lcError, lcWarning});

    const int playlists = fEngine->GetPlaybackControlCount();
    fTotalPlayerCount = 0;
    for (int i = 0; i < playlists; ++i)
        fTotalPlayerCount += fEngine->GetPlaybackControl(i)->GetPlayerCount();

    TColor color = FromQColor(palette().color(QPalette::Window));
    try {
        color = config.ReadColor(kSkinCategory, kMainWindowSection, kColorKey, color);
    } catch (const std::exception& e) {
        // A malformed colour is reported with its key; the window keeps its own.
        LogError(*fInstance, fmt::sprintf(kBadSkinValueText, kColorKey, kMainWindowSection, e.what()));
    }
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, ToQColor(color));
    setPalette(windowPalette);
    setAutoFillBackground(true);

    // The playlist windows and, after each, its players' windows.
    fPlaylistForms.assign(playlists, nullptr);
    fPlayerForms.assign(playlists, {});
    for (int i = 0; i < playlists; ++i) {
        if (QWidget* window = CreatePlaylistWindow(i)) {
            fPlaylistForms[i] = window;
            PlacePlaylist(i);
            if (auto* form = dynamic_cast<TPlaybackForm*>(window))
                form->SetOnMixEditorRequest([this](TPlaybackForm&, const TRef<IPlaylist>& iPlaylist) {
                    fCommands->ShowMixEditor(iPlaylist);
                });
            window->show();
        }
        const int players = fEngine->GetPlaybackControl(i)->GetPlayerCount();
        fPlayerForms[i].assign(players, nullptr);
        for (int j = 0; j < players; ++j)
            if (QWidget* window = CreatePlayerWindow(i, j)) {
                fPlayerForms[i][j] = window;
                PlacePlayer(i, j);
                window->show();
            }
    }

    // The actions, the toolbar and the menus.
    fCommands->CreateActions();
    fCommands->BuildActionsMenu();
    fCommands->BuildEventsMenu();
    CreateCartWall();
    CreateProgressBar();
    CreateBrowserHost();
    // The screen objects, placed and shown from the last to the first; a
    // screen object's request for its configuration page opens the control
    // panel there.
    fScreenObjects->Load();
    fScreenObjects->Place([this](TBaseToolWindowForm& iWindow) { PlaceScreenObject(&iWindow); },
                          [this](TBaseToolWindowForm* iWindow, const TGUID& iPage) {
                              GuardGuiCall([&] { fCommands->OpenControlPanel(iWindow, iPage); });
                          });
    // The cart wall button needs the cart wall window, shown on its own or
    // with the button asked for.
    fCommands->ApplyCommandVisibility(
        fCartWallForm != nullptr &&
        (fCartWallOwnWindow || fCartWallEmbeddedOptions.Contains(cweoAlwaysShowButton)));
    // The toolbar's style is set before the window first shows, so the first
    // arrangement already has the toolbar's final height.
    fCommands->ApplyToolbarSettings();

    fStatusBar->setVisible(fMainWindowOptions.Contains(mfoStatusBar));
    SetupTrayIcon();
    fCommands->BuildOpenSaveEntries();

    fSystemLogViewer = new TSystemLogViewerForm(this, fInstance);
    fSystemLogViewer->hide();

    // Observed in this order: the engine, the remote controller, the logger, the databases.
    fQueue->Subscribe(Observable(fEngine.Get()));
    fQueue->Subscribe(Observable(fInstance->GetRemoteController().Get()));
    fQueue->Subscribe(Observable(fInstance->GetLogger().Get()));
    fQueue->Subscribe(Observable(fInstance->GetDatabases().Get()));
    // What was logged before the window listened (a missing sound card, a
    // failed connection) shows at once: the newest line the status bar shows.
    if (const TRef<ILogger> logger = fInstance->GetLogger())
        if (const TRef<ILogEntry> entry = NewestLogEntry(*logger->GetEntries(), fStatusBarLogCategories))
            ShowLogLine(entry->GetTime(), entry->GetMessage());

    // A second start of the installation finds this window through the server.
    fInstanceServer = new TInstanceServer(
        InstanceServerName(fInstance->GetRootFolder()),
        [this] { GuardBackgroundGuiCall([this] { RestoreFromOutside(); }); }, this);
    // Counted among the errors of the start, which are shown once the window is up.
    if (!fInstanceServer->IsListening())
        LogError(*fInstance, fmt::sprintf(_(kInstanceServerFailedText), fInstanceServer->Path(),
                                          fInstanceServer->ErrorText()));

    fDatabases->UpdateDatabases();

    // The clock and the actions' marks are seen only with the window: its
    // pass runs while the window is on the screen, and at once when it comes back.
    ClockTick();
    fClock = std::make_unique<TSeenPolling>(*this, [this] { ClockTick(); }, kClockIntervalMs);
}

void TMainForm::CreateParts() {
    TMainWindowLinks links;
    links.Window = this;
    links.Instance = fInstance;
    links.Engine = fEngine.Get();
    links.Toolbar = fToolbar;
    links.Options = fMainWindowOptions;
    links.PlaylistForms = &fPlaylistForms;
    links.CartWall = [this] { return fCartWallForm; };
    fDesktop = std::make_unique<TMainWindowDesktop>(links);
    fDatabases = std::make_unique<TMainWindowDatabases>(
        links, [this](bool iVisible) { fCommands->ShowDatabaseCommand(iVisible); },
        [this] { fCommands->UpdateActionStates(); });
    fCommands = std::make_unique<TMainWindowCommands>(links, *fDesktop, *fDatabases);
}

TProgressPanel* TMainForm::GlobalProgressBar() const {
    return static_cast<TProgressPanel*>(fProgressPanel);
}

void TMainForm::CreateProgressBar() {
    const TProgressBarOptions options = ReadProgressBarOptions(
        *fInstance->GetConfig(), kGuiCategory, kProgressBarSection, "", {pboEnabled, pboRamp, pboSplit});
    if (!options.Contains(pboEnabled)) return;
    fProgressPanel = new TProgressPanel(this, fEngine, fInstance);
    PlaceProgressBar();
}

void TMainForm::SetupTrayIcon() {
    fTrayIcon = new QSystemTrayIcon(this);
    fTrayIcon->setObjectName("TrayIcon");
    fTrayIcon->setToolTip(kPlayoutApplicationTitle);
    if (const QImage& icon = GetImage(kPlayoutIcon); !icon.isNull())
        fTrayIcon->setIcon(QIcon(QPixmap::fromImage(icon)));
    connect(fTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason iReason) {
        if (iReason == QSystemTrayIcon::DoubleClick) GuardGuiCall([this] { RestoreFromOutside(); });
    });
}

void TMainForm::changeEvent(QEvent* iEvent) {
    QWidget::changeEvent(iEvent);
    if (iEvent->type() != QEvent::WindowStateChange || !fTrayIcon) return;
    // Minimised to the tray only where there is one; else the task bar entry stays.
    if (isMinimized() && fMainWindowOptions.Contains(mfoMinimizeToTray) &&
        QSystemTrayIcon::isSystemTrayAvailable()) {
        fTrayIcon->show();
        QMetaObject::invokeMethod(
            this, [this] { hide(); }, Qt::QueuedConnection);
    } else if (!isMinimized()) {
        fTrayIcon->hide();
    }
}

void TMainForm::RestoreFromOutside() {
    if (isMinimized() || !isVisible()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    if (fTrayIcon) fTrayIcon->hide();
}

void TMainForm::showEvent(QShowEvent* iEvent) {
    QWidget::showEvent(iEvent);
    if (!fFirstShow) {
        FormResize();
        return;
    }
    fFirstShow = false;
    GuardBackgroundGuiCall([this] { FormShow(); });
}

std::optional<std::string> TMainForm::DocumentParameter(const std::vector<std::string>& iParams) {
    std::optional<std::string> document;
    for (size_t i = 0; i < iParams.size(); ++i)
        if (iParams[i] == kOpenDesktopOption)
            document = i + 1 < iParams.size() ? iParams[i + 1] : std::string();
    return document;
}

int TMainForm::ChosenMonitor(int iConfigured, int iMonitors) {
    const int n = std::min(iConfigured, iMonitors);
    return n < 1 ? 0 : n;
}

void TMainForm::FormShow() {
    // The splash stays in front of the window that has just come up, also
    // where no window manager keeps it on top.
    if (TSplashForm* splash = SplashForm()) splash->raise();
    if (fInstance->GetOptions().Contains(goStartOnAir)) fInstance->SetOnAir(true);

    LoadDefaultCartSet();
    // The document of the command line, else the data folder's standard desktop.
    if (const std::optional<std::string> document = DocumentParameter(PlayoutParameters())) {
        if (!document->empty()) fDesktop->OpenDesktop(*document);
    } else if (const std::string standard =
                   IncludeTrailingPathDelimiter(fInstance->GetRootFolder()) + kStandardDesktopFile;
               FileExists(standard)) {
        fDesktop->OpenDesktop(standard);
    } else if (auto* host = qobject_cast<TBaseBrowserHostForm*>(fBrowserHost);
               host && host->Options().Contains(boAlwaysShowRecycleBin)) {
        host->EnsureRecycleBin();
    }

    MoveToMonitor(*this, kMainWindowSection, true);
    ShowOwnCartWallWindow();
    fCommands->ConnectEditActions();
    fDesktop->UpdateCaption();
    FormResize();

    fInstance->Startup(rmPlayout);
    RunStandardActions(salStartup);
    if (IMessageDispatcher* dispatcher = fInstance->GetMessageDispatcher()) {
        IObservable* self = Observable(fInstance.Get());
        dispatcher->BroadcastMessage(
            TBaseMessage::Create(kMsgInstanceStartup, self ? self->GetObjectID() : 0));
    }
    // Errors logged while starting are shown once the window is up.
    QMetaObject::invokeMethod(
        this, [this] { GuardBackgroundGuiCall([this] { ShowStartupErrors(); }); }, Qt::QueuedConnection);
}

void TMainForm::ShowStartupErrors() {
    const TRef<ILogger> logger = fInstance->GetLogger();
    if (!logger) return;
    const int errors = logger->GetEntries()->GetEntryCount(lcError);
    if (errors < 1) return;
    ModalPrompts().ShowMessage(
        {fmt::sprintf(_(kStartupErrorsText), errors), TPromptType::Error, _("Error"), 0, 0, {_("OK")}});
    const TFormPtr<TSystemLogViewerForm> viewer(new TSystemLogViewerForm(this, fInstance));
    viewer->exec();
}

void TMainForm::MoveToMonitor(QWidget& iWindow, const char* iSection, bool iDefaultMaximized,
                              const std::function<void()>& iBeforeRestore) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const int monitor = ChosenMonitor(fInstance->GetConfig()->ReadInteger(kGuiCategory, iSection, kMonitorKey, 0),
                                      static_cast<int>(screens.size()));
    if (monitor >= 1) {
        const QRect area = screens[monitor - 1]->availableGeometry();
        if (iWindow.windowHandle()) iWindow.windowHandle()->setScreen(screens[monitor - 1]);
        iWindow.move(area.left(), area.top());
        iWindow.showMaximized();
    } else {
        if (iBeforeRestore) iBeforeRestore();
        ReadWindowPosition(fInstance, iSection, iWindow, iDefaultMaximized);
    }
}

void TMainForm::RunStandardActions(TStandardActionList iKind) {
    try {
        if (const TRef<IActionList> actions = LoadStandardActionList(*fInstance, iKind))
            actions->Execute(0, 0);
    } catch (const std::exception& e) {
        LogError(*fInstance, e.what());
    }
}

void TMainForm::resizeEvent(QResizeEvent* iEvent) {
    QWidget::resizeEvent(iEvent);
    FormResize();
}

void TMainForm::FormResize() {
    fStatusBar->ArrangePanels();
}

void TMainForm::ClockTick() {
    if (!fStatusBar) return;
    // The text turns once a second or so; the label is told only then. A
    // format without milliseconds is formatted only when the second changed.
    const TDateTime now = fInstance->FakeNow();
    const auto total = static_cast<int64_t>(std::nearbyint(now * static_cast<double>(kMillisecondsPerDay)));
    const int64_t second = total >= 0 ? total / 1000 : (total - 999) / 1000;
    const bool milliseconds = fClockFormat.find_first_of("zZ") != std::string::npos;
    // Nothing of a format without milliseconds turns before the next second:
    // the beats until then go by without waking the GUI thread.
    if (IMainThreadWindow* window = fClock ? fClock->Window() : nullptr; window && !milliseconds)
        window->PollAt(TickCount() + static_cast<uint64_t>(1000 - (total - second * 1000)));
    if (!milliseconds && second == fClockSecond) {
        UpdateActionStates();
        return;
    }
    fClockSecond = second;
    std::string text = FormatDateTime(fClockFormat, now);
    if (text != fClockShown) {
        fStatusBar->ClockPanel()->setText(QString::fromStdString(text));
        fClockShown = std::move(text);
    }
    UpdateActionStates();
}

void TMainForm::StatusDoubleClick(int iX) {
    if (iX < fStatusBar->LogPanel()->width()) {
        fSystemLogViewer->setVisible(!fSystemLogViewer->isVisible());
        return;
    }
    const TFormPtr<TAdjustTimeForm> dialog(new TAdjustTimeForm(this, fInstance));
    dialog->exec();
    // A corrected clock shows at once, not at the next second it expected.
    ClockTick();
}

void TMainForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    const std::string& type = iMessage->GetMessageType();
    if (type == kMsgEngineChange) {
        fDesktop->UpdateCaption();
    } else if (type == kMsgLoggerSystemLog) {
        const auto category = static_cast<TLogCategory>(iMessage->GetData(0).AsInteger());
        if (fStatusBarLogCategories.Contains(category))
            ShowLogLine(fInstance->FakeNow(), iMessage->GetData(1).AsString());
    } else if (const TRef<IDatabaseList> databases = fInstance->GetDatabases();
               databases && iMessage->GetSender() == Observable(databases.Get())->GetObjectID()) {
        fDatabases->UpdateDatabases();
    } else if (type == kMsgExecute && iMessage->GetDataCount() > 0 &&
               iMessage->GetData(0).AsString() == kBugReportCommand) {
        fCommands->BugReportExecute();
    }
}

void TMainForm::ShowLogLine(TDateTime iTime, const std::string& iText) {
    fStatusBar->LogPanel()->setText(QString::fromStdString(FormatDateTime(fClockFormat, iTime) + ": " + iText));
}

bool TMainForm::FormCloseQuery() {
    bool playing = false;
    for (int i = 0; i < fEngine->GetPlaybackControlCount() && !playing; ++i) {
        const TRef<IPlaybackControl> control = fEngine->GetPlaybackControl(i);
        for (int j = 0; j < control->GetPlayerCount() && !playing; ++j) {
            const TPlayerState state = control->GetPlayer(j)->GetState();
            playing = state == psPlaying || state == psFading;
        }
    }
    if (playing && !ConfirmYesNo(_(kPlayingExitQuestion), false)) return false;
    if (!fDesktop->QuerySaveDesktop()) return false;
    return CheckPassword(fInstance->GetConfig()->ReadPassword(kPasswordsCategory, kPasswordsSection,
                                                              kShutdownPasswordKey, ""));
}

void TMainForm::closeEvent(QCloseEvent* iEvent) {
    bool close = false;
    GuardGuiCall([&] { close = FormCloseQuery(); });
    if (close)
        iEvent->accept();
    else
        iEvent->ignore();
}

void TMainForm::FormDestroy() {
    // The windows go below; none tells the half-gone form of its hiding.
    fCommands->StopWatchingActionWindows();
    fCommands->DisconnectEditActions();
    fClock.reset();
    if (fQueue) {
        fQueue->Unsubscribe(Observable(fInstance->GetDatabases().Get()));
        fQueue->Unsubscribe(Observable(fEngine.Get()));
        fQueue->Unsubscribe(Observable(fInstance->GetRemoteController().Get()));
        fQueue->Unsubscribe(Observable(fInstance->GetLogger().Get()));
        fQueue.reset();
    }
    // The database windows go before the instance shuts down the connections under them.
    fDatabases->Clear();
    RunStandardActions(salShutdown);
    fInstance->Shutdown();
    if (fMainWindowOptions.Contains(mfoRememberPosition))
        WriteWindowPosition(fInstance, kMainWindowSection, *this);
    DestroyCartWall();
    fCommands->FreeMixEditor();

    delete fSystemLogViewer;
    fSystemLogViewer = nullptr;
    DestroyBrowserHost();
    // Releasing the list frees the screen objects' windows.
    fScreenObjects.Reset();
    delete fProgressPanel;
    fProgressPanel = nullptr;
    delete fInstanceServer;
    fInstanceServer = nullptr;
    for (size_t i = 0; i < fPlaylistForms.size(); ++i) {
        for (QWidget*& player : fPlayerForms[i]) {
            delete player;
            player = nullptr;
        }
        delete fPlaylistForms[i];
        fPlaylistForms[i] = nullptr;
    }
    fTotalPlayerCount = 0;
    fEngine->Finalize();
    fEngine.Reset();
    fCreated = false;
}

} // namespace korvandi
