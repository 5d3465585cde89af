#pragma once

// "Select Item": one entry of a list chosen with OK, or nothing with Cancel.
// Each entry keeps the number attached to it in the list it came from.

#include <QDialog>

#include "core/base/interface.h"

class QDialogButtonBox;
class QListWidget;

namespace korvandi {

class IStrings;

class TSelectSingleItemForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSelectSingleItemForm(QWidget* iOwner = nullptr);

    // The entries and their attached numbers.
    void SetItems(IStrings& iItems);
    // -1 selects none.
    void SetSelectedIndex(int iIndex);
    int GetSelectedIndex() const;
    // The number attached to the selected entry; 0 without a selection.
    uint32_t GetSelectedData() const;

    QListWidget* List() const { return fList; }
    QDialogButtonBox* Buttons() const { return fButtons; }

private:
    void UpdateOK();

    QListWidget* fList;
    QDialogButtonBox* fButtons;
};

} // namespace korvandi
