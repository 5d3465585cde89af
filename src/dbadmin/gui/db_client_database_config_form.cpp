/*
 * Builds the settings page of a networked database connection and moves its values between edit
 * boxes and the configured object. The constructor makes the boxes empty; LoadFromObject fills
 * them and SaveToObject writes them back, each after the base class has done its own part. The
 * authorization request takes its values from the boxes, so it also works with settings that have
 * not been saved yet.
 */
#include "dbadmin/gui/db_client_database_config_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "gui/fit_caption.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"

namespace korvandi {

const TActionConfigFormClass<TDBClientDatabaseConfigForm, IDBClientDatabase, 2>
    TDBClientDatabaseConfigForm::Class("TDBClientDatabaseConfigForm");

namespace {

// Neither widget gets a parent here: the grid hands both to the widget it is installed on, which
// then owns and deletes them. The buddy link lets a shortcut key in the caption move the focus to
// the box.
QLineEdit* AddRow(QGridLayout& iGrid, int iRow, const char* iCaption, const char* iName) {
    auto* edit = new QLineEdit;
    edit->setObjectName(iName);
    auto* label = new QLabel(Translated(iCaption));
    label->setBuddy(edit);
    iGrid.addWidget(label, iRow, 0);
    iGrid.addWidget(edit, iRow, 1);
    return edit;
}

} // namespace

TDBClientDatabaseConfigForm::TDBClientDatabaseConfigForm(const TClass& iClass, QWidget* iOwner,
                                                         const TRef<IInstanceData>& iInstance,
                                                         TRef<IInterface> iObject, void* iParams)
    : TBaseDatabaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    setWindowTitle(Translated(kDBClientConfigCaption));
    // "General" goes before the base's "Advanced", which holds the caption.
    QVBoxLayout* generalLayout = AddPage("General", "tsGeneral", 0);
    auto* authentication = new QGroupBox(Translated("Authentication"));
    authentication->setObjectName("gbAuthentication");
    auto* authGrid = new QGridLayout(authentication);
    fUser = AddRow(*authGrid, 0, "User name:", "edUser");
    fPassword = AddRow(*authGrid, 1, "Password:", "edPassword");
    fPassword->setEchoMode(QLineEdit::Password);
    fSendRequest = new QPushButton(Translated("Send Authorization Request"));
    fSendRequest->setObjectName("btSendRequest");
    FitCaption(*fSendRequest);
    authGrid->addWidget(fSendRequest, 2, 1, Qt::AlignLeft);
    generalLayout->insertWidget(0, authentication);

    auto* server = new QGroupBox(Translated("KorvandiDB Server"));
    server->setObjectName("gbServer");
    auto* serverGrid = new QGridLayout(server);
    fHost = AddRow(*serverGrid, 0, "Host name or IP:", "edHost");
    // A grid column is as wide as its widest minimum, so this also widens the port and database id
    // boxes below.
    fHost->setMinimumWidth(240);
    fPort = AddRow(*serverGrid, 1, "Port:", "edPort");
    fDatabaseID = AddRow(*serverGrid, 2, "Database ID:", "edDatabaseID");
    auto* note = new QLabel(Translated("(leave empty for default database)"));
    note->setObjectName("lbDatabaseIDNote");
    serverGrid->addWidget(note, 3, 1);
    generalLayout->insertWidget(1, server);
    // QTabWidget keeps the same page current when another is inserted before it, so "General" has
    // to be selected explicitly.
    Pages()->setCurrentIndex(0);

    connect(fSendRequest, &QPushButton::clicked, this,
            GuardedSlot([this](bool) { SendAuthorizationRequest(); }));
}

// Null when the configured object does not offer the interface; loading and saving then end after
// the base class's part.
TRef<IDBClientDatabase> TDBClientDatabaseConfigForm::Client() const {
    return Supports<IDBClientDatabase>(ConfiguredObject());
}

void TDBClientDatabaseConfigForm::LoadFromObject() {
    TBaseDatabaseConfigForm::LoadFromObject();
    TRef<IDBClientDatabase> client = Client();
    if (!client) return;
    fUser->setText(Text(client->GetUser()));
    fPassword->setText(Text(client->GetPassword()));
    fHost->setText(Text(client->GetHost()));
    // Plain digits without group separators, so that SaveToObject can parse the text again.
    fPort->setText(QString::number(client->GetPort()));
    fDatabaseID->setText(Text(client->GetDatabaseID()));
}

void TDBClientDatabaseConfigForm::SaveToObject() {
    TBaseDatabaseConfigForm::SaveToObject();
    TRef<IDBClientDatabase> client = Client();
    if (!client) return;
    client->SetUser(fUser->text().toStdString());
    client->SetPassword(fPassword->text().toStdString());
    client->SetHost(fHost->text().trimmed().toStdString());
    // The range is tested on the 32-bit value, before the cast: 70000 narrowed to 16 bits would
    // become 4464. A rejected port does not stop the save; the database id is still written.
    int32_t port = 0;
    if (TryStrToInt(fPort->text().trimmed().toStdString(), port) && port > 0 && port <= 0xFFFF)
        client->SetPort(static_cast<uint16_t>(port));
    client->SetDatabaseID(fDatabaseID->text().trimmed().toStdString());
}

// The instance's name goes first; the computer's host name stands in when there is no instance or
// its name is empty.
std::string TDBClientDatabaseConfigForm::InstallationName() const {
    std::string name = Instance() ? Instance()->GetName() : std::string();
    if (name.empty()) name = QSysInfo::machineHostName().toStdString();
    return name;
}

void TDBClientDatabaseConfigForm::SendAuthorizationRequest() {
    const std::string user = fUser->text().toStdString();
    if (user.empty()) {
        ModalPrompts().ShowMessage(
            {_(kEnterUserNameFirst), TPromptType::Warning, _("Warning"), 0, 0, {_("OK")}});
        fUser->setFocus();
        return;
    }
    // An exception ends in an error message and a return, so the confirmation and the change of
    // focus follow only a call that came back normally.
    try {
        SendDBServerAuthorizationRequest(fHost->text().toStdString(), fPort->text().toStdString(), user,
                                         InstallationName(), fDatabaseID->text().toStdString());
    } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
        return;
    }
    ModalPrompts().ShowMessage(
        {_(kAuthorizationRequestSent), TPromptType::Information, _("Information"), 0, 0, {_("OK")}});
    fPassword->setFocus();
}

} // namespace korvandi
