#pragma once

// The dialog of a connection that reads another station's music database
// through its database server: the account (user name and password, with
// "Send Authorization Request" to ask the server's operator for one), the
// server's host, port and database id, and the connection's caption.

#include "config_gui/action_config_forms.h"
#include "dbadmin/gui/base_db_config_form.h"
#include "database/net/db_client_database.h"

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace korvandi {

inline constexpr const char* kDBClientConfigCaption = "KorvandiDB Internet Client Configuration";

class TDBClientDatabaseConfigForm final : public TBaseDatabaseConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TDBClientDatabaseConfigForm, IDBClientDatabase, 2> Class;

    TDBClientDatabaseConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    // The port keeps its value when the box holds no port number.
    void SaveToObject() override;
    // "Send Authorization Request": posts the user name, this installation's
    // name and the database id to the server as typed; a failure is shown.
    void SendAuthorizationRequest();
    // The name this installation gives itself in a request.
    std::string InstallationName() const;

    QLineEdit* UserEdit() const { return fUser; }
    QLineEdit* PasswordEdit() const { return fPassword; }
    QPushButton* SendRequestButton() const { return fSendRequest; }
    QLineEdit* HostEdit() const { return fHost; }
    QLineEdit* PortEdit() const { return fPort; }
    QLineEdit* DatabaseIDEdit() const { return fDatabaseID; }

private:
    TRef<IDBClientDatabase> Client() const;

    QLineEdit* fUser;
    QLineEdit* fPassword;
    QPushButton* fSendRequest;
    QLineEdit* fHost;
    QLineEdit* fPort;
    QLineEdit* fDatabaseID;
};

} // namespace korvandi
