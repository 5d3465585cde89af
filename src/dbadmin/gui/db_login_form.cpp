/*
 * Lets the user pick one of the given database connections and type a login for it. The rows of
 * the list mirror fCandidates by index, which is how the getters turn the current row back into a
 * connection. Every change of row goes through ConnectionChosen, which decides whether the login
 * boxes can be used and what they hold. The caller runs the dialog and reads the choice, user and
 * password from it after it was accepted.
 */
#include "dbadmin/gui/db_login_form.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "database/korvandi_db_pro.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/qt_text.h"

namespace korvandi {

TDBLoginForm::TDBLoginForm(std::vector<TRef<IKorvandiDB>> iCandidates, QWidget* iOwner)
    : QDialog(iOwner), fCandidates(std::move(iCandidates)) {
    setObjectName("TDBLoginForm");
    setWindowTitle(Translated(kDBLoginCaption));
    if (const QImage& icon = GetImage("mainicon_02"); !icon.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    resize(360, 280);

    fList = new QListWidget(this);
    fList->setObjectName("lbConnections");
    // Rows must stay in the order of fCandidates: sorting the list would make GetChosen return
    // another connection than the one clicked.
    for (const TRef<IKorvandiDB>& candidate : fCandidates)
        fList->addItem(Text(candidate->GetCaption()));
    fUser = new QLineEdit(this);
    fUser->setObjectName("edUser");
    fPassword = new QLineEdit(this);
    fPassword->setObjectName("edPassword");
    fPassword->setEchoMode(QLineEdit::Password);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Translated("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(Translated("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(Translated("User:"), fUser);
    form->addRow(Translated("Password:"), fPassword);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fList, 1);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(fList, &QListWidget::currentRowChanged, this,
            GuardedSlot([this](int iRow) { ConnectionChosen(iRow); }));
    connect(fList, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    // Puts the boxes into their disabled, empty state first, which is what remains when there are
    // no candidates. Selecting row 0 then runs ConnectionChosen again through the signal connected
    // above.
    ConnectionChosen(-1);
    if (!fCandidates.empty()) fList->setCurrentRow(0);
}

// Any row outside the candidates, such as -1 for no selection, is treated like a connection
// without a login. Text typed for the previous row is replaced or cleared.
void TDBLoginForm::ConnectionChosen(int iRow) {
    const TRef<IKorvandiDBPro> server = iRow >= 0 && static_cast<size_t>(iRow) < fCandidates.size()
                                            ? Supports<IKorvandiDBPro>(fCandidates[iRow])
                                            : TRef<IKorvandiDBPro>();
    fUser->setEnabled(server != nullptr);
    fPassword->setEnabled(server != nullptr);
    if (server && !server->GetManagementLogin()) {
        fUser->setText(Text(server->GetUser()));
        fPassword->setText(Text(server->GetPassword()));
    } else {
        fUser->clear();
        fPassword->clear();
    }
}

TRef<IKorvandiDB> TDBLoginForm::GetChosen() const {
    const int row = GetChosenIndex();
    return row >= 0 ? fCandidates[static_cast<size_t>(row)] : TRef<IKorvandiDB>();
}

int TDBLoginForm::GetChosenIndex() const {
    const int row = fList->currentRow();
    // A row is returned only if it indexes fCandidates, so GetChosen needs just the test for -1.
    return row >= 0 && static_cast<size_t>(row) < fCandidates.size() ? row : -1;
}

void TDBLoginForm::SetChosenIndex(int iIndex) {
    fList->setCurrentRow(iIndex);
}

std::string TDBLoginForm::GetUser() const {
    return fUser->text().toStdString();
}

std::string TDBLoginForm::GetPassword() const {
    return fPassword->text().toStdString();
}

} // namespace korvandi
