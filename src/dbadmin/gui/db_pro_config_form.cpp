/*
 * Builds the setup dialogs for the server database and carries their values between the widgets,
 * the configured object and the preferences. A shared form holds the pages and the actions, and
 * the two back ends derive from it to supply the connections, with the PostgreSQL one adding a
 * protocol. Loading fills the widgets and saving writes them back, each running the base class
 * step first. The action buttons work from what the widgets show at that moment, so a login can be
 * tested before it is saved. The setup login is kept in the preferences, apart from the database
 * object.
 */
#include "dbadmin/gui/db_pro_config_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/instance_data.h"
#include "database/sql_connection.h"
#include "gui/modal_prompts.h"
#include "gui/playlist_dialogs.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

// Suggestions for the protocol box, which is editable and so also takes other values.
constexpr const char* kProtocols[] = {"postgresql-7", "postgresql-8"};

// The lower limit is the caller's: the cache hours may be 0, while the update interval starts at
// 1.
QSpinBox* NewSpin(const char* iName, int iMinimum) {
    auto* spin = new QSpinBox;
    spin->setObjectName(iName);
    spin->setRange(iMinimum, 32767);
    return spin;
}

QLineEdit* NewEdit(const char* iName, bool iPassword = false) {
    auto* edit = new QLineEdit;
    edit->setObjectName(iName);
    if (iPassword) edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

// ---- TDBProConfigForm ---------------------------------------------------------

TDBProConfigForm::TDBProConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                   TRef<IInterface> iObject, void* iParams, std::string iSuffix, TRoleSettings iRoles)
    : TBaseDBConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams, std::move(iSuffix)),
      fRoles(std::move(iRoles)) {
    setWindowTitle(Translated(kDBProSetupCaption));

    auto* server = new QGroupBox(Translated("Server Parameters"));
    server->setObjectName("gbServer");
    // Inserted at 0 and 1, so the server and login groups stand above whatever the base form has
    // already put into this layout.
    ConnectionLayout()->insertWidget(0, server);
    fServerLayout = new QFormLayout(server);
    fHost = NewEdit("edHost");
    fServerLayout->addRow(Translated("Host name:"), fHost);
    fDatabase = NewEdit("edDatabase");
    fServerLayout->addRow(Translated("Database:"), fDatabase);
    auto* login = new QGroupBox(Translated("Default Login"));
    login->setObjectName("gbDefaultLogin");
    ConnectionLayout()->insertWidget(1, login);
    auto* loginLayout = new QFormLayout(login);
    fUser = NewEdit("edUser");
    loginLayout->addRow(Translated("User:"), fUser);
    fPassword = NewEdit("edPassword", true);
    loginLayout->addRow(Translated("Password:"), fPassword);
    fTestDefault = NewSetupButton("Test login", "btTestDefaultLogin");
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(fTestDefault);
    testRow->addStretch();
    loginLayout->addRow(testRow);
    fManagementLogin = new QCheckBox(Translated("Management software requires login"));
    fManagementLogin->setObjectName("cbManagementLogin");
    loginLayout->addRow(fManagementLogin);

    QVBoxLayout* setupLayout = AddPage("Setup", "tsSetup", 1);
    auto* initial = new QGroupBox(Translated("Initial Setup"));
    initial->setObjectName("gbInitialSetup");
    setupLayout->insertWidget(0, initial);
    auto* initialLayout = new QHBoxLayout(initial);
    fSetup = NewSetupButton("Perform Initial Setup", "btSetup");
    initialLayout->addWidget(fSetup);
    initialLayout->addStretch();
    auto* setupLogin = new QGroupBox(Translated("Setup Login"));
    setupLogin->setObjectName("gbSetupLogin");
    setupLayout->insertWidget(1, setupLogin);
    auto* setupLoginLayout = new QFormLayout(setupLogin);
    fUseDefaultLogin = new QCheckBox(Translated("Use default login data"));
    fUseDefaultLogin->setObjectName("cbUseDefaultLogin");
    // Ticked from the start, so a form for which no preferences can be read works with the default
    // login.
    fUseDefaultLogin->setChecked(true);
    setupLoginLayout->addRow(fUseDefaultLogin);
    fSetupUser = NewEdit("edSetupUser");
    setupLoginLayout->addRow(Translated("User:"), fSetupUser);
    fSetupPassword = NewEdit("edSetupPassword", true);
    setupLoginLayout->addRow(Translated("Password:"), fSetupPassword);
    fSavePassword = new QCheckBox(Translated("Save password"));
    fSavePassword->setObjectName("cbSavePassword");
    setupLoginLayout->addRow(fSavePassword);
    fTestSetup = NewSetupButton("Test login", "btTestSetupLogin");
    auto* setupTestRow = new QHBoxLayout;
    setupTestRow->addWidget(fTestSetup);
    setupTestRow->addStretch();
    setupLoginLayout->addRow(setupTestRow);

    QVBoxLayout* securityLayout = AddPage("Security", "tsSecurity", 2);
    auto* roles = new QGroupBox;
    roles->setObjectName("gbSecurity");
    securityLayout->insertWidget(0, roles);
    auto* rolesLayout = new QVBoxLayout(roles);
    fCreateRoles = NewSetupButton("Create/Upgrade Security Roles", "btCreateRoles");
    fSetPermissions = NewSetupButton("Set/Update Role Permissions", "btSetPermissions");
    // A row with a stretch for each button keeps it at its natural width instead of filling the
    // group.
    for (QPushButton* button : {fCreateRoles, fSetPermissions}) {
        auto* row = new QHBoxLayout;
        row->addWidget(button);
        row->addStretch();
        rolesLayout->addLayout(row);
    }

    QGroupBox* cache = AddAdvancedGroup("Playlist Cache", "gbPlaylistCache");
    auto* cacheLayout = new QFormLayout(cache);
    // The value goes to the database object as its playlist cache hours.
    fCacheHours = NewSpin("seCacheHours", 0);
    cacheLayout->addRow(Translated("Number of future playlists to keep in local cache:"), fCacheHours);
    fCacheInterval = NewSpin("seCacheInterval", 1);
    cacheLayout->addRow(Translated("Playlist cache update interval (minutes):"), fCacheInterval);

    // Needed once by hand, because the box was ticked above before its signal was connected.
    UpdateSetupLoginControls();
    connect(fUseDefaultLogin, &QCheckBox::toggled, this, [this] { UpdateSetupLoginControls(); });
    // The connection methods are pure virtual in this class. The lambdas put off calling them
    // until a click, when the back end's constructor has finished; calling them directly from here
    // would fail.
    connect(fTestDefault, &QPushButton::clicked, this, [this] { RunButton([this] { TestDefaultLogin(); }); });
    connect(fTestSetup, &QPushButton::clicked, this, [this] { RunButton([this] { TestSetupLogin(); }); });
    connect(fSetup, &QPushButton::clicked, this, [this] { RunButton([this] { PerformInitialSetup(); }); });
    connect(fCreateRoles, &QPushButton::clicked, this, [this] { RunButton([this] { CreateRoles(); }); });
    connect(fSetPermissions, &QPushButton::clicked, this, [this] { RunButton([this] { SetPermissions(); }); });
    resize(500, 640);
}

// Disables the fields but does not clear them, so a setup login typed earlier is back when the box
// is unticked again.
void TDBProConfigForm::UpdateSetupLoginControls() {
    const bool own = !fUseDefaultLogin->isChecked();
    fSetupUser->setEnabled(own);
    fSetupPassword->setEnabled(own);
    fSavePassword->setEnabled(own);
}

// Follows the current text of the ID box: "ab12" gives the section "DBSetup ab12". If the ID
// changes between loading and saving, the setup login is written to the section of the new ID.
std::string TDBProConfigForm::SetupSection() const {
    return fmt::sprintf(kDBSetupSection, DatabaseIDEdit()->text().toStdString());
}

// SetupUser and SetupPassword look at the same check box, so the name and the password come from
// the same group and are not mixed.
std::string TDBProConfigForm::SetupUser() const {
    return (fUseDefaultLogin->isChecked() ? fUser : fSetupUser)->text().toStdString();
}

std::string TDBProConfigForm::SetupPassword() const {
    return (fUseDefaultLogin->isChecked() ? fPassword : fSetupPassword)->text().toStdString();
}

// Fills the widgets from the object and then from the preferences. An object without the server
// interface leaves the fields of this class as they are.
void TDBProConfigForm::LoadFromObject() {
    TBaseDBConfigForm::LoadFromObject();
    const TRef<IKorvandiDBPro> database = Supports<IKorvandiDBPro>(ConfiguredObject());
    if (!database) return;
    fHost->setText(Text(database->GetHost()));
    fDatabase->setText(Text(database->GetDatabase()));
    fUser->setText(Text(database->GetUser()));
    fPassword->setText(Text(database->GetPassword()));
    fManagementLogin->setChecked(database->GetManagementLogin());
    fCacheHours->setValue(database->GetPlaylistCacheHours());
    fCacheInterval->setValue(database->GetPlaylistCacheInterval());
    if (const TRef<IConfiguration> config = Instance()->GetConfig()) {
        const std::string section = SetupSection();
        // A database with no stored choice uses the default login.
        const bool useDefault = config->ReadOnOff(kPreferencesCategory, section, kUseDefaultLoginKey, true);
        fUseDefaultLogin->setChecked(useDefault);
        // The setup fields are read only when the database has a login of its own for setup;
        // otherwise they are disabled and their content is not used.
        if (!useDefault) {
            fSetupUser->setText(Text(config->ReadString(kPreferencesCategory, section, kSetupUserKey, "")));
            const std::string password = config->ReadPassword(kPreferencesCategory, section, kSetupPasswordKey, "");
            fSetupPassword->setText(Text(password));
            // Whether the password is saved has no key of its own: a stored password that is not
            // empty means yes.
            fSavePassword->setChecked(!password.empty());
        }
    }
    // The box emits toggled only when its state changes, so the fields are updated here for the
    // case where it did not.
    UpdateSetupLoginControls();
}

// The mirror of LoadFromObject: the object takes the server settings, the preferences take the
// setup login. Without a configuration the setup login is simply not kept.
void TDBProConfigForm::SaveToObject() {
    TBaseDBConfigForm::SaveToObject();
    const TRef<IKorvandiDBPro> database = Supports<IKorvandiDBPro>(ConfiguredObject());
    if (!database) return;
    database->SetHost(fHost->text().toStdString());
    database->SetDatabase(fDatabase->text().toStdString());
    database->SetUser(fUser->text().toStdString());
    database->SetPassword(fPassword->text().toStdString());
    database->SetManagementLogin(fManagementLogin->isChecked());
    database->SetPlaylistCacheHours(fCacheHours->value());
    database->SetPlaylistCacheInterval(fCacheInterval->value());
    const TRef<IConfiguration> config = Instance()->GetConfig();
    if (!config) return;
    const std::string section = SetupSection();
    const bool useDefault = fUseDefaultLogin->isChecked();
    config->WriteOnOff(kPreferencesCategory, section, kUseDefaultLoginKey, useDefault);
    // With the default login in use, an empty name is written over one stored earlier, so no
    // unused setup login stays in the preferences.
    config->WriteString(kPreferencesCategory, section, kSetupUserKey, useDefault ? "" : fSetupUser->text().toStdString());
    // The password is kept only for a separate setup login with "Save password" ticked. In the
    // other cases an empty one replaces the stored value, and the next load then finds it empty
    // and leaves the box unticked.
    config->WritePassword(kPreferencesCategory, section, kSetupPasswordKey,
                          !useDefault && fSavePassword->isChecked() ? fSetupPassword->text().toStdString() : "");
}

// The answer is the index in the button list: 0 (Yes) retrieves the ID, 1 (No) goes on without
// one, and anything else, such as 2 (Cancel), sets ioOK to false. ioOK is not set to true here, so
// a refusal made earlier by a caller stands.
void TDBProConfigForm::Validate(bool& ioOK) {
    if (!DatabaseIDEdit()->text().isEmpty()) return;
    const int answer = ModalPrompts().ShowMessage(
        {_(kRetrieveIDQuestion), TPromptType::Confirmation, _("Confirmation"), 2, 0, {_("Yes"), _("No"), _("Cancel")}});
    if (answer == 0) RetrieveID();
    else if (answer != 1) ioOK = false;
}

// Reads the ID with the default login as typed; the temporary connection lives until
// RetrieveDatabaseID has returned. The ID goes into the box and not into the object, and from then
// on SetupSection names the section after it.
void TDBProConfigForm::RetrieveID() {
    const std::string id = RetrieveDatabaseID(*CreateDefaultConnection());
    DatabaseIDEdit()->setText(Text(id));
    ShowSetupInformation(_(kDatabaseIDRetrieved));
}

// The connection is opened just to prove the login and is dropped at once. The result is not
// looked at, so a failed login has to leave by an exception to keep the message from showing.
void TDBProConfigForm::TestDefaultLogin() {
    CreateDefaultConnection();
    ShowSetupInformation(_(kDefaultLoginOK));
}

// Tests the login that the setup actions would use. With "Use default login data" ticked, that is
// the same user and password as in TestDefaultLogin.
void TDBProConfigForm::TestSetupLogin() {
    CreateSetupConnection();
    ShowSetupInformation(_(kSetupLoginOK));
}

// The reminder comes after the upgrade has returned, so an exception from it skips the message.
void TDBProConfigForm::Upgrade() {
    RunUpgrade();
    ShowSetupInformation(_(kUpdateRolePermissionsReminder));
}

// Works with the setup login and the role settings that the back end passed to the constructor.
// The text shown is the one CreateSecurityRoles returns, whereas SetPermissions shows a fixed
// message.
void TDBProConfigForm::CreateRoles() {
    ShowSetupInformation(CreateSecurityRoles(*CreateSetupConnection(), fRoles));
}

void TDBProConfigForm::SetPermissions() {
    SetRolePermissions(*CreateSetupConnection(), fRoles);
    ShowSetupInformation(_(kRolePermissionsSet));
}

// ---- TDBProPGConfigForm ---------------------------------------------------------

const TDBConfigFormClass<TDBProPGConfigForm, IKorvandiDBProPG, 3> TDBProPGConfigForm::Class("TDBProPGConfigForm");

// The shared constructor runs first, so its general window title is replaced here and the protocol
// row lands below the host and database rows.
TDBProPGConfigForm::TDBProPGConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                       TRef<IInterface> iObject, void* iParams)
    : TDBProConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams, kProPGSuffix, PGRoleSettings()) {
    setWindowTitle(Translated(kDBProPGSetupCaption));
    fProtocol = new QComboBox;
    fProtocol->setObjectName("cbProtocol");
    fProtocol->setEditable(true);
    for (const char* protocol : kProtocols)
        fProtocol->addItem(QString::fromLatin1(protocol));
    ServerLayout()->addRow(Translated("Protocol/DLL version:"), fProtocol);
}

// The protocol is set as edit text, so a value that is not among the suggestions is shown
// unchanged too.
void TDBProPGConfigForm::LoadFromObject() {
    TDBProConfigForm::LoadFromObject();
    if (const TRef<IKorvandiDBProPG> database = Supports<IKorvandiDBProPG>(ConfiguredObject()))
        fProtocol->setEditText(Text(database->GetProtocol()));
}

// In an editable box the current text is what stands in the edit field, so a typed protocol is
// saved just like a chosen one.
void TDBProPGConfigForm::SaveToObject() {
    TDBProConfigForm::SaveToObject();
    if (const TRef<IKorvandiDBProPG> database = Supports<IKorvandiDBProPG>(ConfiguredObject()))
        database->SetProtocol(fProtocol->currentText().toStdString());
}

// Made from the widgets and not from the configured object, so both connections use edits that
// have not been saved yet.
std::string TDBProPGConfigForm::URL() const {
    return PGSetupURL(fProtocol->currentText().toStdString(), HostEdit()->text().toStdString(),
                      DatabaseEdit()->text().toStdString());
}

// Differs from CreateDefaultConnection only in the login: this one takes the user and password
// chosen by the "Use default login data" box, the other one those of the default login.
TRef<ISQLConnection> TDBProPGConfigForm::CreateSetupConnection() {
    return ConnectPGSetup(URL(), SetupUser(), SetupPassword());
}

TRef<ISQLConnection> TDBProPGConfigForm::CreateDefaultConnection() {
    return ConnectPGSetup(URL(), UserEdit()->text().toStdString(), PasswordEdit()->text().toStdString());
}

// ---- TDBProMSSQLConfigForm --------------------------------------------------------

const TDBConfigFormClass<TDBProMSSQLConfigForm, IKorvandiDBProMSSQL, 3> TDBProMSSQLConfigForm::Class(
    "TDBProMSSQLConfigForm");

// Adds no fields of its own, so loading and saving are inherited; the back end differs in its
// title, suffix, role settings and connections.
TDBProMSSQLConfigForm::TDBProMSSQLConfigForm(const TClass& iClass, QWidget* iOwner,
                                             const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                             void* iParams)
    : TDBProConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams, kProMSSQLSuffix,
                       MSSQLRoleSettings()) {
    setWindowTitle(Translated(kDBProMSSQLSetupCaption));
}

// The URL holds the host and database from the widgets; the login is passed beside it, as chosen
// by SetupUser and SetupPassword.
TRef<ISQLConnection> TDBProMSSQLConfigForm::CreateSetupConnection() {
    return ConnectMSSQLSetup(MSSQLSetupURL(HostEdit()->text().toStdString(), DatabaseEdit()->text().toStdString()),
                             SetupUser(), SetupPassword());
}

// Uses the default login fields directly, whatever the setup login box says, so RetrieveID and
// TestDefaultLogin do not depend on the setup page.
TRef<ISQLConnection> TDBProMSSQLConfigForm::CreateDefaultConnection() {
    return ConnectMSSQLSetup(MSSQLSetupURL(HostEdit()->text().toStdString(), DatabaseEdit()->text().toStdString()),
                             UserEdit()->text().toStdString(), PasswordEdit()->text().toStdString());
}

} // namespace korvandi
