#pragma once

// The in-place drop-down editor of a tree cell: an editable combo box offering
// a list of choices, any other text may be typed. Enter writes the text into the
// cell, Escape leaves the cell as it was. The drop-down shows 20 rows and its list
// is at least 300 pixels wide, however narrow the column.

#include <QComboBox>
#include <QStringList>
#include <QStyledItemDelegate>

#include "core/base/strings_adapter.h"

namespace korvandi {

// The combo box the link puts over the cell.
class TEditLinkComboBox final : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kVisibleRows = 20;
    static constexpr int kListWidth = 300;
    explicit TEditLinkComboBox(QWidget* iParent);
    void showPopup() override;
};

class TComboBoxEditLink : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TComboBoxEditLink(QStringList iItems, QObject* iParent = nullptr);
    // The choices of an IStrings list, copied under its read lock.
    explicit TComboBoxEditLink(IStrings* iItems, QObject* iParent = nullptr);

    void SetItems(QStringList iItems) { fItems = std::move(iItems); }
    const QStringList& Items() const { return fItems; }

    QWidget* createEditor(QWidget* iParent, const QStyleOptionViewItem& iOption,
                          const QModelIndex& iIndex) const override;
    void setEditorData(QWidget* iEditor, const QModelIndex& iIndex) const override;
    void setModelData(QWidget* iEditor, QAbstractItemModel* iModel, const QModelIndex& iIndex) const override;
    void updateEditorGeometry(QWidget* iEditor, const QStyleOptionViewItem& iOption,
                              const QModelIndex& iIndex) const override;

protected:
    bool eventFilter(QObject* iObject, QEvent* iEvent) override;

private:
    QStringList fItems;
};

QStringList ToQStringList(IStrings* iItems);

}  // namespace korvandi
