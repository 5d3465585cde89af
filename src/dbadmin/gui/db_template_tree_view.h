#pragma once

// The slots of an hour template as a list view: position, fixed time, kind,
// folder (or item), filters and the fixed and optional flags, fixed slots in
// light red and slots that are neither fixed nor optional in light green.
// From the manager level on, a click on the focused slot's "fixed?" or
// "optional?" cell toggles the flag and the folder of a random slot is chosen
// in place from a drop-down list of the database's folders, the category of a
// category slot from the category names.

#include <QStyledItemDelegate>

class QComboBox;

#include "database/korvandi_db.h"
#include "gui/persistent_list_tree_view.h"

namespace korvandi {

enum TDBTemplateColumn : int {
    tcPosition = 0,
    tcTime = 1,
    tcType = 2,
    tcFolder = 3,
    tcFilter = 4,
    tcFixed = 5,
    tcOptional = 6,
    tcColumnCount = 7
};

inline constexpr uint32_t kFixedSlotColor = 0xF5A9A9;    // RGB 245, 169, 169
inline constexpr uint32_t kRequiredSlotColor = 0xD0F5A9; // RGB 208, 245, 169

class TDBTemplateTreeView final : public TPersistentListTreeView {
    Q_OBJECT
public:
    // Reads the folders (with the unsorted entry) and the categories once.
    TDBTemplateTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance, IKorvandiDB& iDatabase);

    IKorvandiDB& Database() const { return fDatabase; }
    const TRef<IStrings>& Folders() const { return fFolders; }
    const TRef<IStrings>& Categories() const { return fCategories; }
    // Changes are allowed from the manager level on.
    bool CanChange() const { return fCanChange; }

    TRef<IDBTemplateItem> SlotOf(TListTreeNode* iNode);
    QString GetNodeText(TListTreeNode* iNode, int iColumn) override;
    QVariant GetNodeImage(TListTreeNode* iNode, int iColumn) override;
    bool CanEditNode(TListTreeNode* iNode, int iColumn) override;
    QAbstractItemDelegate* itemDelegateForIndex(const QModelIndex& iIndex) const override;
    // The background of a slot's row; invalid for the normal one.
    QColor RowColor(TListTreeNode* iNode);

    // Toggles "fixed?" or "optional?" of the focused slot.
    void ToggleFlag(int iColumn);
    // Ends an in-place edit under way, writing its choice.
    void FinishEdit();

protected:
    void mousePressEvent(QMouseEvent* iEvent) override;

private:
    IKorvandiDB& fDatabase;
    TRef<IStrings> fFolders;
    TRef<IStrings> fCategories;
    bool fCanChange;
    QAbstractItemDelegate* fCategoryLink = nullptr;
};

// Paints a slot's row colour and grid lines under the cell; shows the rows
// disabled below the manager level.
class TDBTemplateItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TDBTemplateItemDelegate(TDBTemplateTreeView& iView);
    void paint(QPainter* iPainter, const QStyleOptionViewItem& iOption, const QModelIndex& iIndex) const override;

protected:
    TDBTemplateTreeView& View() const { return fView; }

private:
    TDBTemplateTreeView& fView;
};

// The in-place editor of a cell: a drop-down list (at least 300 pixels wide)
// over the cell; Enter writes the choice into the slot, Escape cancels.
class TBaseDBTemplateItemEditLink : public TDBTemplateItemDelegate {
    Q_OBJECT
public:
    static constexpr int kDropDownWidth = 300;
    using TDBTemplateItemDelegate::TDBTemplateItemDelegate;

    QWidget* createEditor(QWidget* iParent, const QStyleOptionViewItem& iOption,
                          const QModelIndex& iIndex) const override;
    void setEditorData(QWidget* iEditor, const QModelIndex& iIndex) const override;
    void setModelData(QWidget* iEditor, QAbstractItemModel* iModel, const QModelIndex& iIndex) const override;
    void updateEditorGeometry(QWidget* iEditor, const QStyleOptionViewItem& iOption,
                              const QModelIndex& iIndex) const override;

protected:
    // Fills the list for the slot and selects its value.
    virtual void Fill(QComboBox& iCombo, IDBTemplateItem& iSlot) const = 0;
    // Writes the chosen entry into the slot.
    virtual void Write(QComboBox& iCombo, IDBTemplateItem& iSlot) const = 0;
};

// The folder of a random slot; nothing is written when no entry is chosen.
class TDBTemplateItemFolderEditLink final : public TBaseDBTemplateItemEditLink {
    Q_OBJECT
public:
    using TBaseDBTemplateItemEditLink::TBaseDBTemplateItemEditLink;

protected:
    void Fill(QComboBox& iCombo, IDBTemplateItem& iSlot) const override;
    void Write(QComboBox& iCombo, IDBTemplateItem& iSlot) const override;
};

class TDBTemplateItemCategoryEditLink final : public TBaseDBTemplateItemEditLink {
    Q_OBJECT
public:
    using TBaseDBTemplateItemEditLink::TBaseDBTemplateItemEditLink;

protected:
    void Fill(QComboBox& iCombo, IDBTemplateItem& iSlot) const override;
    void Write(QComboBox& iCombo, IDBTemplateItem& iSlot) const override;
};

} // namespace korvandi
