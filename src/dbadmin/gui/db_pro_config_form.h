#pragma once

// The setup dialogs of the music database on a server (PostgreSQL, SQL
// Server): the server and its default login, the initial setup with a login
// that may change the schema (kept per database in the preferences, section
// "DBSetup <database ID>"), the security roles of the user levels and their
// grants, and the local cache of coming playlists.

#include <string>

#include "database/korvandi_db_pro.h"
#include "dbadmin/gui/base_db_config_form.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QSpinBox;

namespace korvandi {

inline constexpr const char* kDBProSetupCaption = "KorvandiDB (network mode) Setup";
inline constexpr const char* kDBProPGSetupCaption = "KorvandiDB (PostgreSQL) Setup";
inline constexpr const char* kDBProMSSQLSetupCaption = "KorvandiDB (Microsoft SQL Server) Setup";
inline constexpr const char* kRetrieveIDQuestion =
    "Database ID has not yet been retrieved. Do you want to retrieve it now?";
inline constexpr const char* kDefaultLoginOK = "Default login OK.";
inline constexpr const char* kSetupLoginOK = "Setup login OK.";
inline constexpr const char* kUpdateRolePermissionsReminder =
    "If you are using the multi-user security features, remember to update the role permissions.";
inline constexpr const char* kDBSetupSection = "DBSetup %s";
inline constexpr const char* kUseDefaultLoginKey = "UseDefaultLogin";
inline constexpr const char* kSetupUserKey = "SetupUser";
inline constexpr const char* kSetupPasswordKey = "SetupPassword";

class TDBProConfigForm : public TBaseDBConfigForm {
    Q_OBJECT
public:
    TDBProConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                     TRef<IInterface> iObject, void* iParams, std::string iSuffix, TRoleSettings iRoles);

    // The server settings, then the setup login of the preferences.
    void LoadFromObject() override;
    // The server settings, then the setup login into the preferences.
    void SaveToObject() override;
    // Without a database ID, asks whether to retrieve it first.
    void Validate(bool& ioOK) override;

    // A new, open connection with the connection's own login.
    virtual TRef<ISQLConnection> CreateDefaultConnection() = 0;

    // "Perform Initial Setup".
    void PerformInitialSetup() { SetupSchema(); }
    // The database ID of the config table into the box.
    void RetrieveID();
    // "Test login" of either login.
    void TestDefaultLogin();
    void TestSetupLogin();
    // The common upgrade and a reminder of the role permissions.
    void Upgrade() override;
    // "Create/Upgrade Security Roles" and "Set/Update Role Permissions".
    void CreateRoles();
    void SetPermissions();

    QLineEdit* HostEdit() const { return fHost; }
    QLineEdit* DatabaseEdit() const { return fDatabase; }
    QLineEdit* UserEdit() const { return fUser; }
    QLineEdit* PasswordEdit() const { return fPassword; }
    QPushButton* TestDefaultLoginButton() const { return fTestDefault; }
    QPushButton* SetupButton() const { return fSetup; }
    QLineEdit* SetupUserEdit() const { return fSetupUser; }
    QLineEdit* SetupPasswordEdit() const { return fSetupPassword; }
    QPushButton* TestSetupLoginButton() const { return fTestSetup; }
    QCheckBox* SavePasswordCheck() const { return fSavePassword; }
    QCheckBox* UseDefaultLoginCheck() const { return fUseDefaultLogin; }
    QPushButton* CreateRolesButton() const { return fCreateRoles; }
    QPushButton* SetPermissionsButton() const { return fSetPermissions; }

protected:
    // The layout of the group "Server Parameters", for a back end's own rows.
    QFormLayout* ServerLayout() const { return fServerLayout; }
    // The user and password the setup connection logs in with.
    std::string SetupUser() const;
    std::string SetupPassword() const;

private:
    // The preferences section of the setup login, named by the ID box.
    std::string SetupSection() const;
    void UpdateSetupLoginControls();

    TRoleSettings fRoles;
    QFormLayout* fServerLayout;
    QLineEdit* fHost;
    QLineEdit* fDatabase;
    QLineEdit* fUser;
    QLineEdit* fPassword;
    QCheckBox* fManagementLogin;
    QPushButton* fTestDefault;
    QPushButton* fSetup;
    QLineEdit* fSetupUser;
    QLineEdit* fSetupPassword;
    QPushButton* fTestSetup;
    QCheckBox* fSavePassword;
    QCheckBox* fUseDefaultLogin;
    QPushButton* fCreateRoles;
    QPushButton* fSetPermissions;
    QSpinBox* fCacheHours;
    QSpinBox* fCacheInterval;
};

class TDBProPGConfigForm final : public TDBProConfigForm {
    Q_OBJECT
public:
    static const TDBConfigFormClass<TDBProPGConfigForm, IKorvandiDBProPG, 3> Class;

    TDBProPGConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                       TRef<IInterface> iObject, void* iParams);

    // The protocol besides the server settings.
    void LoadFromObject() override;
    void SaveToObject() override;
    TRef<ISQLConnection> CreateSetupConnection() override;
    TRef<ISQLConnection> CreateDefaultConnection() override;

    QComboBox* ProtocolCombo() const { return fProtocol; }

private:
    std::string URL() const;

    QComboBox* fProtocol;
};

class TDBProMSSQLConfigForm final : public TDBProConfigForm {
    Q_OBJECT
public:
    static const TDBConfigFormClass<TDBProMSSQLConfigForm, IKorvandiDBProMSSQL, 3> Class;

    TDBProMSSQLConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                          TRef<IInterface> iObject, void* iParams);

    TRef<ISQLConnection> CreateSetupConnection() override;
    TRef<ISQLConnection> CreateDefaultConnection() override;

protected:
    // SQL Server runs each statement as it comes.
    bool StepTransactions() const override { return false; }
};

} // namespace korvandi
