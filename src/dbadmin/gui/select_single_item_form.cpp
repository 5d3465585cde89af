/*
 * Lets the user pick one row of a list and gives back its index or the number attached to it. The
 * list's selection is the one source of truth: GetSelectedIndex reads it, and the data lookup, the
 * double click and the OK button all go through that method. UpdateOK runs after each selection
 * change, so OK is enabled only while a row is selected.
 */
#include "dbadmin/gui/select_single_item_form.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "gui/qt_text.h"

namespace korvandi {

TSelectSingleItemForm::TSelectSingleItemForm(QWidget* iOwner) : QDialog(iOwner) {
    setObjectName("SelectSingleItemForm");
    setWindowTitle(Translated("Select Item"));
    auto* layout = new QVBoxLayout(this);
    fList = new QListWidget;
    fList->setObjectName("lbItems");
    layout->addWidget(fList);
    fButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    fButtons->button(QDialogButtonBox::Ok)->setText(Translated("OK"));
    fButtons->button(QDialogButtonBox::Cancel)->setText(Translated("Cancel"));
    layout->addWidget(fButtons);
    connect(fButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(fButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The current row and the selection can change separately in Qt, so both signals refresh the
    // button.
    connect(fList, &QListWidget::currentRowChanged, this, [this] { UpdateOK(); });
    connect(fList, &QListWidget::itemSelectionChanged, this, [this] { UpdateOK(); });
    connect(fList, &QListWidget::itemDoubleClicked, this, [this] {
        if (GetSelectedIndex() >= 0) accept();
    });
    resize(320, 360);
    UpdateOK();
}

void TSelectSingleItemForm::SetItems(IStrings& iItems) {
    fList->clear();
    for (int i = 0; i < iItems.GetCount(); ++i) {
        auto* entry = new QListWidgetItem(Text(iItems.GetItem(i)), fList);
        // The attached number travels with the entry under Qt::UserRole, where GetSelectedData
        // finds it again.
        entry->setData(Qt::UserRole, static_cast<qulonglong>(iItems.GetData(i)));
    }
    SetSelectedIndex(-1);
}

void TSelectSingleItemForm::SetSelectedIndex(int iIndex) {
    if (iIndex < 0 || iIndex >= fList->count()) {
        // Both calls are needed: one drops the current row, the other the selection that
        // GetSelectedIndex reads.
        fList->setCurrentRow(-1);
        fList->clearSelection();
    } else {
        fList->setCurrentRow(iIndex);
    }
    UpdateOK();
}

int TSelectSingleItemForm::GetSelectedIndex() const {
    const QList<QListWidgetItem*> selected = fList->selectedItems();
    return selected.isEmpty() ? -1 : fList->row(selected.front());
}

uint32_t TSelectSingleItemForm::GetSelectedData() const {
    const int index = GetSelectedIndex();
    // The stored 64-bit value is cut to its low 32 bits. An entry may itself carry 0, so only
    // GetSelectedIndex tells that apart from no selection.
    return index < 0 ? 0 : static_cast<uint32_t>(fList->item(index)->data(Qt::UserRole).toULongLong());
}

void TSelectSingleItemForm::UpdateOK() {
    fButtons->button(QDialogButtonBox::Ok)->setEnabled(GetSelectedIndex() >= 0);
}

} // namespace korvandi
