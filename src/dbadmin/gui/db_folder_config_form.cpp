/*
 * Edits the opener and closer jingle texts of one folder in a modal dialog. The constructor builds
 * the fields and then calls Load, which fills fConfig and both edits; accept writes a copy of
 * fConfig with the two texts replaced, so settings without a field here go back unchanged. Errors
 * from reading or saving end in a message box instead of reaching the caller.
 */
#include "dbadmin/gui/db_folder_config_form.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include <exception>

#include "core/base/translate.h"
#include "gui/form_base.h"
#include "gui/modal_prompts.h"

namespace korvandi {

namespace {

QString ToQ(const std::string& iText) {
    return QString::fromStdString(iText);
}

// Rethrows to get at the text of the exception, so iError must not be null. What does not derive
// from std::exception carries no text and gets a fixed one.
std::string ErrorText(std::exception_ptr iError) {
    try {
        std::rethrow_exception(iError);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

TDBFolderConfigForm::TDBFolderConfigForm(QWidget* iOwner, IKorvandiDB& iDB, int iFolder)
    : QDialog(iOwner), fDB(iDB), fFolder(iFolder) {
    setObjectName("TDBFolderConfigForm");
    setWindowTitle(ToQ(_(kFolderPropertiesCaption)));

    auto* group = new QGroupBox(ToQ(_(kOpenerAndCloserGroup)), this);
    group->setObjectName("gbOpenerCloser");
    fOpener = new QLineEdit(group);
    fOpener->setObjectName("edOpener");
    fCloser = new QLineEdit(group);
    fCloser->setObjectName("edCloser");
    auto* form = new QFormLayout(group);
    form->addRow(ToQ(_(kOpenerJingleLabel)), fOpener);
    form->addRow(ToQ(_(kCloserJingleLabel)), fCloser);

    auto* buttons = new QDialogButtonBox(this);
    fOK = buttons->addButton(ToQ(_("OK")), QDialogButtonBox::AcceptRole);
    fOK->setObjectName("btnOK");
    fOK->setDefault(true);
    QPushButton* cancel = buttons->addButton(ToQ(_("Cancel")), QDialogButtonBox::RejectRole);
    cancel->setObjectName("btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
    layout->addWidget(buttons);
    resize(320, 150);
    // Comes last: it fills the edits and on failure disables fOK, so all three must exist.
    Load();
}

void TDBFolderConfigForm::Load() {
    try {
        fConfig = LoadFolderConfig(fDB, fFolder);
    } catch (...) {
        fOK->setEnabled(false);
        ShowErrorMessage(fmt::sprintf(_(kErrorRetrievingData), ErrorText(std::current_exception())));
        return;
    }
    fOpener->setText(ToQ(fConfig.Opener));
    fCloser->setText(ToQ(fConfig.Closer));
}

void TDBFolderConfigForm::accept() {
    // Changes a copy, so after a failed save fConfig still holds what was last read and the next
    // try starts from it.
    TDBFolderConfig config = fConfig;
    config.Opener = fOpener->text().toStdString();
    config.Closer = fCloser->text().toStdString();
    try {
        SaveFolderConfig(fDB, fFolder, config);
    } catch (...) {
        ShowErrorMessage(fmt::sprintf(_(kErrorSavingData), ErrorText(std::current_exception())));
        return;
    }
    // Reads the stored settings back, so Config() returns them after the dialog has closed. The
    // save has succeeded by now, so the dialog is accepted even if this read fails.
    Load();
    QDialog::accept();
}

bool ExecuteFolderConfigDialog(QWidget* iOwner, IKorvandiDB& iDB, int iFolder) {
    const TFormPtr<TDBFolderConfigForm> form(new TDBFolderConfigForm(iOwner, iDB, iFolder));
    return form->exec() == QDialog::Accepted;
}

} // namespace korvandi
