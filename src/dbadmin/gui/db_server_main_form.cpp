/*
 * Runs the database server behind a window with a tray icon. The constructor starts the server
 * first and then builds the request panel and the three pages. An authorization request travels
 * from the server's observer to ShowRequest, which fills the panel, and its two buttons settle the
 * request that is pending in the server. Closing asks first; the destructor then detaches the
 * observer and stops the server. The mode's Run chooses between this window and the headless
 * server.
 */
#include "dbadmin/gui/db_server_main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "core/base/translate.h"
#include "core/instance/database_list.h"
#include "database/korvandi_db.h"
#include "gui/fit_caption.h"
#include "gui/form_base.h"
#include "gui/gui_exceptions.h"
#include "gui/list_tree_view.h"
#include "gui/qt_text.h"
#include "gui/system_log_viewer.h"
#include "gui/window_helpers.h"

namespace korvandi {

const TDBServerClientListConfigPageForm::TClass
    TDBServerClientListConfigPageForm::Class("TDBServerClientListConfigPageForm");

TDBServerClientListConfigPageForm::TDBServerClientListConfigPageForm(QWidget* iOwner,
                                                                     const TRef<IInstanceData>& iInstance,
                                                                     TRef<IConfigObjectList> iClients)
    : TConfigObjectListConfigPageForm(Class, iOwner, iInstance, true, std::move(iClients), kDBServerCategory,
                                      kDBServerClientSection) {}

namespace {

QPushButton* NewButton(const char* iCaption, const char* iName) {
    auto* button = new QPushButton(Translated(iCaption));
    button->setObjectName(iName);
    FitCaption(*button);
    return button;
}

// The page's layout takes over iContent as a child, which is why the views below can be created
// with a null parent.
QWidget* Wrapped(QWidget* iContent, const char* iName) {
    auto* page = new QWidget;
    page->setObjectName(iName);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(iContent);
    return page;
}

} // namespace

TDBServerMainForm::TDBServerMainForm(const TRef<IInstanceData>& iInstance, const std::string& iHost,
                                     uint16_t iPort)
    : fInstance(iInstance) {
    setObjectName("TDBServerMainForm");
    setWindowTitle(Translated(kDBServerTitle));
    // When no dialog exists for the account the answer is true, so the account is added as the
    // server made it.
    fRunAccountDialog = [this](const TRef<IDBServerClient>& iAccount) {
        TRef<IConfigFormAdapter> dialog = FindConfigForm(fInstance, TRef<IInterface>(iAccount));
        return !dialog || dialog->Configure(fInstance, TRef<IInterface>(iAccount), true, nullptr);
    };

    fServer = CreateObject<TDBServer>(fInstance);
    fServer->SetListenAddress(iHost, iPort);
    fServer->SetRequestObserver([this] { GuardBackgroundGuiCall([this] { ShowRequest(); }); });
    // Started before a widget is made: a port that cannot be had ends the constructor here, with
    // no window half built.
    fServer->Start();

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    fRequestPanel = new QFrame;
    fRequestPanel->setObjectName("pnlRequest");
    fRequestPanel->setFrameShape(QFrame::StyledPanel);
    // Without this the frame would let its parent's background through and the yellow set below
    // would not show.
    fRequestPanel->setAutoFillBackground(true);
    QPalette palette = fRequestPanel->palette();
    palette.setColor(QPalette::Window, QColor(255, 244, 196));
    // Set together with the background, so that a dark theme does not put light text on light
    // yellow.
    palette.setColor(QPalette::WindowText, Qt::black);
    fRequestPanel->setPalette(palette);
    auto* requestLayout = new QHBoxLayout(fRequestPanel);
    fRequestLabel = new QLabel;
    fRequestLabel->setObjectName("lbRequest");
    fAddRequest = NewButton("Add...", "btAddRequest");
    fIgnoreRequest = NewButton("Ignore", "btIgnoreRequest");
    requestLayout->addWidget(fRequestLabel, 1);
    requestLayout->addWidget(fAddRequest);
    requestLayout->addWidget(fIgnoreRequest);
    fRequestPanel->hide();
    layout->addWidget(fRequestPanel);
    connect(fAddRequest, &QPushButton::clicked, this, GuardedSlot([this](bool) { AddRequestedAccount(); }));
    connect(fIgnoreRequest, &QPushButton::clicked, this, GuardedSlot([this](bool) { IgnoreRequest(); }));

    fPages = new QTabWidget;
    fPages->setObjectName("pcMain");
    layout->addWidget(fPages, 1);
    setCentralWidget(central);

    fDatabases = new TConfigObjectListTreeView(nullptr, fInstance, true);
    fDatabases->setObjectName("tvDatabases");
    fDatabases->SetList(fInstance->GetDatabases());
    // The rows that SetList brought in precede the connection below, so they are filtered by a
    // direct call.
    HideForeignDatabases();
    connect(fDatabases->model(), &QAbstractItemModel::rowsInserted, this, [this] { HideForeignDatabases(); });
    fPages->addTab(Wrapped(fDatabases, "tsDatabases"), Translated("Databases"));

    fClientPage = new TDBServerClientListConfigPageForm(nullptr, fInstance, fServer->GetClients());
    // Has to remain the second tab, because AddRequestedAccount switches to index 1.
    fPages->addTab(Wrapped(fClientPage, "tsClients"), Translated("Clients"));

    fStatus = new TSystemLogTreeView(nullptr, fInstance);
    fStatus->setObjectName("tvStatus");
    fPages->addTab(Wrapped(fStatus, "tsStatus"), Translated("Status"));

    QIcon icon = QApplication::windowIcon();
    // An empty icon would leave nothing to click in the tray, so the style's network drive steps
    // in.
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_DriveNetIcon);
    setWindowIcon(icon);
    // Not shown yet: MinimizeToTray shows the icon and RestoreFromTray hides it again.
    fTray = new QSystemTrayIcon(icon, this);
    fTray->setToolTip(Translated(kDBServerTitle));
    fTrayMenu = new QMenu(this);
    fTrayMenu->addAction(Translated("Restore"), this,
                         [this] { GuardGuiCall([this] { RestoreFromTray(); }); });
    // Goes through closeEvent, so leaving from the tray asks the same question as the close box.
    fTrayMenu->addAction(Translated("Exit"), this, [this] { close(); });
    fTray->setContextMenu(fTrayMenu);
    connect(fTray, &QSystemTrayIcon::activated, this,
            GuardedSlot([this](QSystemTrayIcon::ActivationReason iReason) {
                // Other reasons, such as the right click that opens the menu, must not bring the
                // window back.
                if (iReason == QSystemTrayIcon::Trigger || iReason == QSystemTrayIcon::DoubleClick)
                    RestoreFromTray();
            }));
    resize(720, 480);
}

TDBServerMainForm::~TDBServerMainForm() {
    // The observer's lambda captures this, so it is detached before the object goes. The child
    // widgets are deleted later still, by the Qt base class, after fServer and fInstance have been
    // released.
    fServer->SetRequestObserver(nullptr);
    // Writes the accounts and the choice of databases.
    fServer->Stop();
}

// Sets the hidden flag of each top-level row in both directions, so a row is shown again once its
// item qualifies. Hiding belongs to the view and not to the model: a newly inserted row starts
// visible, which is why the pass is repeated on each insertion.
void TDBServerMainForm::HideForeignDatabases() {
    QAbstractItemModel* model = fDatabases->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        TListTreeNode* node = fDatabases->Model().NodeOf(index);
        const bool own = node && Supports<IKorvandiDB>(node->Item);
        fDatabases->setRowHidden(row, QModelIndex(), !own);
    }
}

// Asks the server for the pending request when the panel is filled instead of getting it from the
// observer, so after several requests the label shows the one pending at that moment.
void TDBServerMainForm::ShowRequest() {
    const TDBAuthorizationRequest request = fServer->GetPendingRequest();
    fRequestLabel->setText(Text(fmt::sprintf(_(kNewAuthorizationRequest), request.User, request.Name)));
    fRequestPanel->show();
}

// Makes an account from the pending request and adds it to the clients if the dialog says so. When
// the server has no account to give, the panel is gone and the page switched, but nothing is
// added.
void TDBServerMainForm::AddRequestedAccount() {
    fRequestPanel->hide();
    fPages->setCurrentIndex(1);
    TRef<IDBServerClient> account = fServer->CreatePendingAccount();
    if (!account) return;
    // The operator passes the password on by other means.
    if (fRunAccountDialog(account)) fServer->GetClients()->Add(TRef<IInterface>(account));
}

void TDBServerMainForm::IgnoreRequest() {
    fRequestPanel->hide();
    fServer->IgnorePendingRequest();
}

void TDBServerMainForm::MinimizeToTray() {
    // Without a tray the window stays where the user can reach it.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    // The icon appears before the window goes, so there is a way back throughout.
    fTray->show();
    hide();
}

void TDBServerMainForm::RestoreFromTray() {
    fTray->hide();
    // The window was hidden while minimised; a plain show would bring it back in that state.
    showNormal();
    raise();
    activateWindow();
}

// An ignored close event leaves the window, and with it the server, running.
void TDBServerMainForm::closeEvent(QCloseEvent* iEvent) {
    if (ConfirmYesNo(_(kExitDBServerQuestion), false))
        iEvent->accept();
    else
        iEvent->ignore();
}

void TDBServerMainForm::changeEvent(QEvent* iEvent) {
    QMainWindow::changeEvent(iEvent);
    // The event also comes when the window is maximised or restored; isMinimized singles out the
    // step into the minimised state.
    if (iEvent->type() == QEvent::WindowStateChange && isMinimized())
        GuardGuiCall([this] { MinimizeToTray(); });
}

// --- the mode ------------------------------------------------------------------------

void TDBServerWindowMainWindowClass::Run(const TRef<IInstanceData>& iInstance) {
    // NeedsDisplay is false, so this point is reached without a display too. The check must come
    // before a widget is created.
    if (!DisplayAvailable()) {
        MakeRef<TDBServerMainWindowClass>()->Run(iInstance);
        return;
    }
    // The lambda refers to iInstance by reference, which holds because it is used within this
    // call.
    RunMainForm({kDBServerIcon, _(kDBServerTitle), [&] { return new TDBServerMainForm(iInstance); }});
}

} // namespace korvandi
