/*
 * Builds a small password dialog and runs the loop that asks until the entry matches or the user
 * gives up. The dialog only collects text; the comparison is made in CheckPassword, which gets its
 * dialogs from a maker function, so a caller can supply a different form. The overload without a
 * maker passes one that creates the plain dialog.
 */
#include "gui/password_form.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "core/base/translate.h"
#include "gui/form_base.h"
#include "gui/modal_prompts.h"

namespace korvandi {

TPasswordCheckForm::TPasswordCheckForm(QWidget* iOwner) : QDialog(iOwner) {
    setObjectName("TPasswordCheckForm");
    setWindowTitle(QString::fromStdString(_(kEnterPasswordCaption)));
    // Replaces the flags QDialog set for itself, which leaves a tool window with a title and a
    // close button.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(366, 70);

    auto* label = new QLabel(QString::fromStdString(_(kPasswordLabel)), this);
    fPassword = new QLineEdit(this);
    fPassword->setObjectName("edPassword");
    fPassword->setEchoMode(QLineEdit::Password);
    label->setBuddy(fPassword);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QString::fromStdString(_("OK")), QDialogButtonBox::AcceptRole);
    ok->setObjectName("btnOK");
    // As the default button it is pressed by Return in the edit field.
    ok->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QString::fromStdString(_("Cancel")), QDialogButtonBox::RejectRole);
    cancel->setObjectName("btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(fPassword, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

std::string TPasswordCheckForm::GetPassword() const {
    return fPassword->text().toStdString();
}

bool CheckPassword(const TPasswordFormMaker& iMakeForm, const std::string& iStoredPassword) {
    if (iStoredPassword.empty()) return true;
    for (;;) {
        const TFormPtr<TPasswordCheckForm> form(iMakeForm());
        // Closing the window rejects the dialog just as Cancel does, so both end the loop with
        // false.
        if (form->exec() != QDialog::Accepted) return false;
        if (form->GetPassword() == iStoredPassword) return true;
        // The rejected dialog lives until the end of this pass; the next pass makes another.
        ModalPrompts().ShowMessage({_(kInvalidPasswordText), TPromptType::Custom, {}, 0, 0, {_("OK")}});
    }
}

bool CheckPassword(const std::string& iStoredPassword) {
    return CheckPassword([] { return new TPasswordCheckForm; }, iStoredPassword);
}

} // namespace korvandi
