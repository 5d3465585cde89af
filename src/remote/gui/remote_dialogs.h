#pragma once

// The configuration dialogs of the remotes: "Configure REST Remote" for the
// REST remote, with "Add REST User" / "Edit REST User" for its accounts, and
// "Serial Port Configuration" for every remote on a serial port. The dialogs
// work on copies and hand them to the remote on OK or Apply.

#include <functional>
#include <string>

#include <QDialog>

#include "config_gui/action_config_forms.h"
#include "core/base/string_list.h"
#include "gui/form_base.h"
#include "remote/rest/rest_routes.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace korvandi {

inline constexpr const char* kRESTRemoteFormCaption = "Configure REST Remote";
inline constexpr const char* kAddRESTUserCaption = "Add REST User";
inline constexpr const char* kEditRESTUserCaption = "Edit REST User";
inline constexpr const char* kPasswordsDoNotMatch = "Passwords do not match.";
inline constexpr const char* kUserExists = "The user %s already exists.";
inline constexpr const char* kDeleteUser = "Delete user %s?";
inline constexpr const char* kComPortFormCaption = "Serial Port Configuration";

// Name and password of one account; accepted only when both passwords match.
class TRESTEditUserAccountForm final : public QDialog {
    Q_OBJECT

public:
    // An empty iName adds an account; a name given is shown and cannot be changed.
    TRESTEditUserAccountForm(QWidget* iOwner, const std::string& iName);
    std::string UserName() const;
    std::string Password() const;
    QLineEdit* NameEdit() const { return fName; }
    QLineEdit* PasswordEdit() const { return fPassword; }
    QLineEdit* ConfirmEdit() const { return fConfirm; }
    QPushButton* OkButton() const { return fOk; }
    // OK: different passwords are refused with a message, the dialog stays.
    void OkClick();

private:
    QLineEdit* fName;
    QLineEdit* fPassword;
    QLineEdit* fConfirm;
    QPushButton* fOk;
};

class TRESTRemoteConfigForm final : public TBaseConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseConfigForm::TClass {
    public:
        TClass() : TBaseConfigForm::TClass("TRESTRemoteConfigForm") {}
        // 1 for the REST remote.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TRESTRemoteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                          TRef<IInterface> iObject, void* iParams);

    void LoadFromObject() override;
    // A port above 65535 is refused with a range error; text that is no number keeps the port.
    void SaveToObject() override;

    // How the account dialog runs: modally, unless a test answers it.
    std::function<bool(TRESTEditUserAccountForm&)> RunUserDialog;

    QLineEdit* PortEdit() const { return fPort; }
    QTreeWidget* Users() const { return fUsers; }
    QCheckBox* Anonymous() const { return fAnonymous; }
    QListWidget* Plugins() const { return fPlugins; }
    QPushButton* AddButton() const { return fAdd; }
    QPushButton* ChangeButton() const { return fChange; }
    QPushButton* DeleteButton() const { return fDelete; }
    // The accounts as the dialog holds them (name=hash).
    const TStringList& Accounts() const { return fAccounts; }

    void AddUser();
    void ChangePassword();
    void DeleteUser();

private:
    void FillUsers();
    void UpdateButtons();

    QLineEdit* fPort;
    QTreeWidget* fUsers;
    QPushButton* fAdd;
    QPushButton* fChange;
    QPushButton* fDelete;
    QCheckBox* fAnonymous;
    QListWidget* fPlugins;
    TStringList fAccounts;
};

class TBaseComPortRemoteConfigForm : public TBaseConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseConfigForm::TClass {
    public:
        TClass() : TBaseConfigForm::TClass("TBaseComPortRemoteConfigForm") {}
        explicit TClass(const char* iName) : TBaseConfigForm::TClass(iName) {}
        // 1 for every remote on a serial port.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TBaseComPortRemoteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 TRef<IInterface> iObject, void* iParams);

    // The remote's port selected, or the first listed when it is not in the list.
    void LoadFromObject() override;
    void SaveToObject() override;
    QComboBox* Ports() const { return fPorts; }
    // The port page first; dialogs of particular remotes add theirs after it.
    QTabWidget* Pages() const { return fPages; }

private:
    QTabWidget* fPages;
    QComboBox* fPorts;
};

// The actions that talk to another instance's REST server: its host, port,
// user and password (masked) on the page "Action".
class TBaseRESTActionConfigForm : public TBaseActionConfigForm {
    Q_OBJECT

public:
    static const TActionConfigFormClass<TBaseRESTActionConfigForm, IBaseRESTAction, 2> Class;

    TBaseRESTActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                              TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    // A port that is no number keeps the action's port.
    void SaveToObject() override;
    QLineEdit* HostEdit() const { return fHost; }
    QLineEdit* PortEdit() const { return fPort; }
    QLineEdit* UserEdit() const { return fUser; }
    QLineEdit* PasswordEdit() const { return fPassword; }

protected:
    QWidget* ActionPage() const { return fActionPage; }

private:
    QWidget* fActionPage;
    QLineEdit* fHost;
    QLineEdit* fPort;
    QLineEdit* fUser;
    QLineEdit* fPassword;
};

// The command the other instance runs: typed, or picked from the commands
// this instance's modules offer.
class TRESTExecuteCommandActionConfigForm : public TBaseRESTActionConfigForm {
    Q_OBJECT

public:
    static const TActionConfigFormClass<TRESTExecuteCommandActionConfigForm, IRESTExecuteCommandAction, 3> Class;

    TRESTExecuteCommandActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    QComboBox* CommandCombo() const { return fCommand; }

private:
    QComboBox* fCommand;
};

} // namespace korvandi
