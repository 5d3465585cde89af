/*
 * Lists the hour templates and runs the commands to create, edit and delete them. The list widget
 * mirrors the entries of fTemplates row by row, so a row number is valid as an index into both and
 * the two must stay in step. Each command changes fTemplates first and updates the widget only if
 * that did not throw. New and Edit share EditTemplate, which changes a template object in a dialog
 * and leaves storing it to them.
 */
#include "dbadmin/gui/dbadmin_templates_form.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "core/base/translate.h"
#include "dbadmin/gui/dbadmin_template_edit_form.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "dbadmin/gui/template_windows_support.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"

namespace korvandi {

const TDBAdminTemplatesForm::TClass TDBAdminTemplatesForm::Class("TDBAdminTemplatesForm");

// Both this form and fTemplates are given the database by reference, so it must outlive the
// dialog.
TDBAdminTemplatesForm::TDBAdminTemplatesForm(QWidget* iOwner, IKorvandiDB& iDatabase,
                                             const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(Class, iOwner, iInstance), fDatabase(iDatabase), fTemplates(iDatabase) {
    setObjectName("TDBAdminTemplatesForm");
    // Resized from the border; a grip in the corner would cover the buttons.
    setSizeGripEnabled(false);
    setWindowTitle(Translated(kManageHourTemplatesCaption));
    auto* layout = new QHBoxLayout(this);
    fList = new QListWidget;
    fList->setObjectName("lbTemplates");
    layout->addWidget(fList, 1);
    auto* buttons = new QVBoxLayout;
    // Adds the buttons to the column in the order of the calls; the stretch before the last call
    // pushes "Close" to the bottom.
    const auto button = [&](const char* iCaption, const char* iName) {
        auto* result = new QPushButton(Translated(iCaption));
        result->setObjectName(iName);
        buttons->addWidget(result);
        return result;
    };
    fEdit = button("Edit", "btEdit");
    fNew = button("New", "btNew");
    fDelete = button("Delete", "btDelete");
    buttons->addStretch();
    fClose = button("Close", "btClose");
    layout->addLayout(buttons);

    connect(fEdit, &QPushButton::clicked, this, GuardedSlot([this](bool) { EditClick(); }));
    connect(fNew, &QPushButton::clicked, this, GuardedSlot([this](bool) { NewClick(); }));
    connect(fDelete, &QPushButton::clicked, this, GuardedSlot([this](bool) { DeleteClick(); }));
    // There is nothing left to confirm or undo here, as each command hands its result to
    // fTemplates at once.
    connect(fClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(fList, &QListWidget::itemDoubleClicked, this, GuardedSlot([this](QListWidgetItem*) { EditClick(); }));
    connect(fList, &QListWidget::currentRowChanged, this, [this](int) { UpdateButtons(); });

    // A failure to load leaves the constructor as an exception and is shown by
    // ExecuteHourTemplatesDialog.
    fTemplates.Load();
    ShowEntries();
    resize(420, 360);
}

void TDBAdminTemplatesForm::ShowEntries() {
    // Read before clear(), which resets the current row. The selection is restored by position,
    // not by ID, and is dropped if the list has become too short.
    const int row = fList->currentRow();
    fList->clear();
    for (const THourTemplateEntry& entry : fTemplates.Entries()) {
        // Naming the list as parent appends the item to it, so no addItem call is needed.
        auto* item = new QListWidgetItem(Text(entry.Name), fList);
        item->setData(Qt::UserRole, entry.ID);
    }
    if (row >= 0 && row < fList->count()) fList->setCurrentRow(row);
    // Called explicitly because currentRowChanged stays silent when no row was current before or
    // after, as on the first filling.
    UpdateButtons();
}

void TDBAdminTemplatesForm::UpdateButtons() {
    const bool selected = fList->currentRow() >= 0;
    // Editing needs only a selection, not the right to change, so such users can still look into a
    // template.
    fEdit->setEnabled(selected);
    fNew->setEnabled(fTemplates.CanChange());
    fDelete->setEnabled(selected && fTemplates.CanChange());
}

// True only after OK. On false the callers return without storing, so the edited object is simply
// let go.
bool TDBAdminTemplatesForm::EditTemplate(const TRef<IDBTemplate>& iTemplate) {
    TFormPtr<TDBAdminTemplateEditForm> dialog(new TDBAdminTemplateEditForm(this, iTemplate, fDatabase, Instance()));
    return RunModal(*dialog) == QDialog::Accepted;
}

void TDBAdminTemplatesForm::NewClick() {
    if (!fTemplates.CanChange()) return;
    TRef<IDBTemplate> hour = fTemplates.NewTemplate();
    // The dialog comes before AddTemplate, so a cancelled new template never enters the list.
    if (!EditTemplate(hour)) return;
    try {
        fTemplates.AddTemplate(hour);
    } catch (const std::exception& e) {
        ShowErrorMessage(fmt::sprintf(_(kErrorSavingTemplate), e.what()));
        return;
    }
    // Rebuilds the whole list, so the new entry appears wherever fTemplates placed it; the loop
    // below therefore finds it by ID instead of taking the last row.
    ShowEntries();
    // The new template is the one selected.
    for (int i = 0; i < fList->count(); ++i)
        if (fList->item(i)->data(Qt::UserRole).toInt() == hour->GetID()) fList->setCurrentRow(i);
}

void TDBAdminTemplatesForm::EditClick() {
    const int row = fList->currentRow();
    if (row < 0) return;
    TRef<IDBTemplate> hour;
    try {
        // Loads the template by its row; the dialog works on this object and the list entry stays
        // as it is until storing succeeds.
        hour = fTemplates.LoadTemplate(row);
    } catch (const std::exception& e) {
        ShowErrorMessage(fmt::sprintf(_(kErrorLoadingTemplate), e.what()));
        return;
    }
    if (!EditTemplate(hour)) return;
    try {
        fTemplates.StoreTemplate(row, hour);
    } catch (const std::exception& e) {
        ShowErrorMessage(fmt::sprintf(_(kErrorSavingTemplate), e.what()));
        return;
    }
    // The name is taken from the updated entry, which must still be at the same row. Changing only
    // this item's text keeps the selection.
    fList->item(row)->setText(Text(fTemplates.Entries()[size_t(row)].Name));
}

void TDBAdminTemplatesForm::DeleteClick() {
    const int row = fList->currentRow();
    if (row < 0 || !fTemplates.CanChange()) return;
    if (!ConfirmYesNo(_(kDeleteTemplateQuestion), false)) return;
    try {
        // Comes before the item is removed, so after a failure the row is still there and matches
        // its entry.
        fTemplates.Delete(row);
    } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
        return;
    }
    // takeItem gives up the list's ownership, so the item has to be deleted here. Removing just
    // this row moves the later ones up by one.
    delete fList->takeItem(row);
    // When the last entry is gone no row is current, and this disables "Edit" and "Delete".
    UpdateButtons();
}

void ExecuteHourTemplatesDialog(QWidget* owner, IKorvandiDB& db) {
    TFormPtr<TDBAdminTemplatesForm> dialog;
    try {
        dialog.reset(new TDBAdminTemplatesForm(owner, db, InstanceOfDatabase(db)));
    } catch (const std::exception& e) {
        // The list could not be read: the database's own message.
        ShowErrorMessage(e.what());
        return;
    }
    RunModal(*dialog);
}

} // namespace korvandi
