#pragma once

// The dialog of a client account of the database server: user name, the
// password in plain text (with "Generate new") and a description.

#include "config_gui/action_config_forms.h"
#include "database/net/db_server.h"

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace korvandi {

inline constexpr const char* kDBServerClientCaption = "Configure KorvandiDB Client";

class TDBServerClientConfigForm final : public TBaseConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TDBServerClientConfigForm, IDBServerClient, 1> Class;

    TDBServerClientConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                              TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    // "Generate new": a new random eight-digit password.
    void GeneratePassword();

    QTabWidget* Pages() const { return fPages; }
    QLineEdit* UserEdit() const { return fUser; }
    QLineEdit* PasswordEdit() const { return fPassword; }
    QLineEdit* DescriptionEdit() const { return fDescription; }
    QPushButton* GenerateButton() const { return fGenerate; }

private:
    TRef<IDBServerClient> Account() const;

    QTabWidget* fPages;
    QLineEdit* fUser;
    QLineEdit* fPassword;
    QLineEdit* fDescription;
    QPushButton* fGenerate;
};

} // namespace korvandi
