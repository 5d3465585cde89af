/*
 * Builds the dialog of a client account and moves its three texts between the edits and the
 * configured object. LoadFromObject fills the edits and SaveToObject writes them back;
 * GeneratePassword changes the edit alone, so a new password reaches the account with the next
 * save. Both transfers do nothing when the object does not offer the account interface.
 */
#include "dbadmin/gui/db_server_client_config_form.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/fit_caption.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"

namespace korvandi {

const TActionConfigFormClass<TDBServerClientConfigForm, IDBServerClient, 1>
    TDBServerClientConfigForm::Class("TDBServerClientConfigForm");

TDBServerClientConfigForm::TDBServerClientConfigForm(const TClass& iClass, QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance,
                                                     TRef<IInterface> iObject, void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    setWindowTitle(Translated(kDBServerClientCaption));
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    fPages = new QTabWidget(MainPanel());
    fPages->setObjectName("pcMain");
    layout->addWidget(fPages);
    auto* general = new QWidget;
    general->setObjectName("tsGeneral");
    auto* grid = new QGridLayout(general);
    // Created without a parent: adding the edits to the grid layout hands them to the page, which
    // then deletes them.
    fUser = new QLineEdit;
    fUser->setObjectName("edUser");
    fPassword = new QLineEdit;
    fPassword->setObjectName("edPassword");
    fDescription = new QLineEdit;
    fDescription->setObjectName("edDescription");
    fDescription->setMinimumWidth(260);
    fGenerate = new QPushButton(Translated("Generate new"));
    fGenerate->setObjectName("btGenerate");
    FitCaption(*fGenerate);
    grid->addWidget(new QLabel(Translated("User:")), 0, 0);
    grid->addWidget(fUser, 0, 1);
    grid->addWidget(new QLabel(Translated("Password:")), 1, 0);
    grid->addWidget(fPassword, 1, 1);
    grid->addWidget(fGenerate, 1, 2);
    grid->addWidget(new QLabel(Translated("Description")), 2, 0);
    // Spans columns 1 and 2, so the description runs on below the button.
    grid->addWidget(fDescription, 2, 1, 1, 2);
    // The empty row 3 takes the spare height and keeps the three rows together at the top.
    grid->setRowStretch(3, 1);
    fPages->addTab(general, Translated("General"));
    connect(fGenerate, &QPushButton::clicked, this, GuardedSlot([this](bool) { GeneratePassword(); }));
}

// Asked anew on each call, so the form holds no second reference to the account that could differ
// from the configured object.
TRef<IDBServerClient> TDBServerClientConfigForm::Account() const {
    return Supports<IDBServerClient>(ConfiguredObject());
}

void TDBServerClientConfigForm::LoadFromObject() {
    if (TRef<IDBServerClient> account = Account()) {
        fUser->setText(Text(account->GetUser()));
        fPassword->setText(Text(account->GetPassword()));
        fDescription->setText(Text(account->GetDescription()));
    }
}

// The texts go back as UTF-8, and an empty edit is written as an empty string.
void TDBServerClientConfigForm::SaveToObject() {
    if (TRef<IDBServerClient> account = Account()) {
        account->SetUser(fUser->text().toStdString());
        account->SetPassword(fPassword->text().toStdString());
        account->SetDescription(fDescription->text().toStdString());
    }
}

// Replaces whatever the edit holds, including a password typed by hand.
void TDBServerClientConfigForm::GeneratePassword() {
    fPassword->setText(Text(NewDBServerPassword()));
}

} // namespace korvandi
