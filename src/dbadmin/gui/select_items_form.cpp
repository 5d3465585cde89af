/*
 * Shows a list of checkable texts above OK and Cancel. SetItems fills the list, and Checked and
 * SetChecked then address its rows by index. The check states live only in the list widget: they
 * can still be read after the dialog has closed, and Cancel does not undo changes to them.
 */
#include "dbadmin/gui/select_items_form.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/ok_cancel_buttons.h"
#include "gui/qt_text.h"

namespace korvandi {

TSelectItemsForm::TSelectItemsForm(QWidget* iOwner) : QDialog(iOwner) {
    setObjectName("TSelectItemsForm");
    setWindowTitle(Translated(kSelectItemsCaption));
    auto* layout = new QVBoxLayout(this);
    fList = new QListWidget;
    fList->setObjectName("clbItems");
    layout->addWidget(fList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const TOkCancelButtons okCancel = AddOkCancelButtons(*buttons);
    fOk = okCancel.Ok;
    fCancel = okCancel.Cancel;
    layout->addLayout(buttons);
    connect(fOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(320, 360);
}

void TSelectItemsForm::SetItems(const std::vector<std::string>& iItems) {
    fList->clear();
    for (const std::string& text : iItems) {
        // Passing fList as parent appends the entry and makes the list its owner, so no addItem
        // follows and clear() deletes it.
        auto* entry = new QListWidgetItem(Text(text), fList);
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Qt draws a check box only for an item with a check state, so the unchecked state is set
        // explicitly.
        entry->setCheckState(Qt::Unchecked);
    }
}

int TSelectItemsForm::Count() const {
    return fList->count();
}

// iIndex must lie in 0 to Count() - 1, because the row's item is used directly; the same holds for
// SetChecked.
bool TSelectItemsForm::Checked(int iIndex) const {
    return fList->item(iIndex)->checkState() == Qt::Checked;
}

void TSelectItemsForm::SetChecked(int iIndex, bool iValue) {
    fList->item(iIndex)->setCheckState(iValue ? Qt::Checked : Qt::Unchecked);
}

} // namespace korvandi
