/*
 * Edits the five texts of one storage: SetFields fills the rows and Fields reads them back, and
 * nothing is stored here. The constructor lays out the rows, disables the shared ones for users
 * who are not administrators and connects the signals. Whether OK can be pressed follows the
 * default location's text. The browse buttons ask the folder chooser passed in and write its
 * answer into the fields; without an answer the fields stay as they are.
 */
#include "dbadmin/gui/admin_storages_edit_form.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/errors.h"
#include "core/base/translate.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

// An empty folder stays empty, as a lone "/" would name the root. "/music" becomes "/music/", and
// "/music/" is left alone.
std::string WithDelimiter(std::string iFolder) {
    if (!iFolder.empty() && iFolder.back() != '/') iFolder += '/';
    return iFolder;
}

} // namespace

TAdminStoragesEditForm::TAdminStoragesEditForm(QWidget* iOwner, bool iAdmin, TFolderChooser iChooseFolder)
    : QDialog(iOwner), fChooseFolder(std::move(iChooseFolder)) {
    setObjectName("TAdminStoragesEditForm");
    setWindowTitle(Translated(kEditStorageCaption));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    // Captures row by reference, so each call fills the next grid line. A null oButton makes a row
    // without a browse button.
    const auto addRow = [&](const char* iCaption, const char* iName, QPushButton** oButton) {
        // Created without a parent: the grid already belongs to the dialog's layout, so adding the
        // widgets to it makes the dialog their owner.
        auto* label = new QLabel(Translated(iCaption));
        auto* edit = new QLineEdit;
        edit->setObjectName(iName);
        edit->setMinimumWidth(320);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        if (oButton) {
            *oButton = new QPushButton("...");
            (*oButton)->setObjectName(QString(iName) + "Browse");
            (*oButton)->setFixedWidth((*oButton)->sizeHint().height() + 8);
            grid->addWidget(*oButton, row, 2);
        }
        ++row;
        return edit;
    };
    fName = addRow("Name:", "edName", nullptr);
    fDescription = addRow("Description:", "edDescription", nullptr);
    fDefaultLocation = addRow("Default location:", "edDefaultLocation", &fDefaultLocationButton);
    fLocalFolder = addRow("Local Folder:", "edLocalFolder", &fLocalFolderButton);
    fImportFolder = addRow("Import Folder:", "edImportFolder", &fImportFolderButton);
    layout->addStretch();

    auto* buttons = new QDialogButtonBox;
    fOk = buttons->addButton(Translated("OK"), QDialogButtonBox::AcceptRole);
    fOk->setObjectName("btOK");
    fOk->setDefault(true);
    QPushButton* cancel = buttons->addButton(Translated("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("btCancel");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The browse buttons are disabled along with their fields, otherwise a shared text could still
    // be changed through the chooser.
    for (QWidget* shared :
         {static_cast<QWidget*>(fName), static_cast<QWidget*>(fDescription),
          static_cast<QWidget*>(fDefaultLocation), static_cast<QWidget*>(fDefaultLocationButton),
          static_cast<QWidget*>(fImportFolder), static_cast<QWidget*>(fImportFolderButton)})
        shared->setEnabled(iAdmin);
    // textChanged also fires for setText, so SetFields and ChooseDefaultLocation update the OK
    // button as typing does.
    connect(fDefaultLocation, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(fDefaultLocationButton, &QPushButton::clicked, this,
            GuardedSlot([this](bool) { ChooseDefaultLocation(); }));
    connect(fLocalFolderButton, &QPushButton::clicked, this,
            GuardedSlot([this](bool) { ChooseLocalFolder(); }));
    connect(fImportFolderButton, &QPushButton::clicked, this,
            GuardedSlot([this](bool) { ChooseImportFolder(); }));
    // No signal has fired for the initially empty field, so the first state is set here: OK starts
    // disabled.
    UpdateOk();
}

void TAdminStoragesEditForm::UpdateOk() {
    fOk->setEnabled(!fDefaultLocation->text().isEmpty());
}

void TAdminStoragesEditForm::SetFields(const TDBStorageFields& iFields) {
    fName->setText(Text(iFields.Name));
    fDescription->setText(Text(iFields.Description));
    fDefaultLocation->setText(Text(iFields.DefaultLocation));
    fLocalFolder->setText(Text(iFields.LocalFolder));
    fImportFolder->setText(Text(iFields.ImportFolder));
}

// Returns the texts as UTF-8 and untrimmed, including those of disabled fields.
TDBStorageFields TAdminStoragesEditForm::Fields() const {
    TDBStorageFields fields;
    fields.Name = fName->text().toStdString();
    fields.Description = fDescription->text().toStdString();
    fields.DefaultLocation = fDefaultLocation->text().toStdString();
    fields.LocalFolder = fLocalFolder->text().toStdString();
    fields.ImportFolder = fImportFolder->text().toStdString();
    return fields;
}

void TAdminStoragesEditForm::ChooseDefaultLocation() {
    const std::optional<std::string> folder = fChooseFolder(_("Default location"), "");
    if (!folder) return;
    fDefaultLocation->setText(Text(*folder));
    // The chosen path serves as the name only while there is none; a name already entered is kept.
    if (fName->text().isEmpty()) fName->setText(Text(*folder));
}

void TAdminStoragesEditForm::ChooseLocalFolder() {
    const std::string local = fLocalFolder->text().toStdString();
    // Browsing starts at the current local folder, or at the default location when none is set.
    const std::optional<std::string> folder =
        fChooseFolder(_("Local folder"), local.empty() ? fDefaultLocation->text().toStdString() : local);
    if (folder) fLocalFolder->setText(Text(*folder));
}

void TAdminStoragesEditForm::ChooseImportFolder() {
    std::string base = fLocalFolder->text().toStdString();
    if (base.empty()) base = fDefaultLocation->text().toStdString();
    // The import folder is stored relative to a base, so without one there is nothing to choose
    // below.
    if (base.empty()) {
        ShowErrorMessage(_(kSelectDefaultLocationFirst));
        return;
    }
    // The delimiter is needed for the joining below: "/music" and "new" must give "/music/new",
    // not "/musicnew".
    base = WithDelimiter(base);
    const std::optional<std::string> folder =
        fChooseFolder(_("Import folder"), base + fImportFolder->text().toStdString());
    if (!folder) return;
    // When the conversion raises EMessage, setText is not reached: the message is shown and the
    // field keeps its previous text.
    try {
        fImportFolder->setText(Text(RelativeImportFolder(base, *folder)));
    } catch (const EMessage& e) {
        ShowErrorMessage(e.what());
    }
}

} // namespace korvandi
