#pragma once

// "Select Items": a check list of texts; the caller fills it, sets which
// entries are checked and reads them back after OK.

#include <string>
#include <vector>

#include <QDialog>

class QListWidget;
class QPushButton;

namespace korvandi {

inline constexpr const char* kSelectItemsCaption = "Select Items";

class TSelectItemsForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSelectItemsForm(QWidget* iOwner);

    // Replaces the entries, none checked.
    void SetItems(const std::vector<std::string>& iItems);
    int Count() const;
    bool Checked(int iIndex) const;
    void SetChecked(int iIndex, bool iValue);

    QListWidget* List() const { return fList; }
    QPushButton* OkButton() const { return fOk; }
    QPushButton* CancelButton() const { return fCancel; }

private:
    QListWidget* fList;
    QPushButton* fOk;
    QPushButton* fCancel;
};

} // namespace korvandi
