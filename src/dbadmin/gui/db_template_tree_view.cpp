/*
 * Shows an hour template's slots in a list and lets permitted users change some of them in place.
 * The view asks the slot itself for texts, pictures and row colours on each request, and keeps
 * from its construction the folder and category lists and the permission to change. A row-painting
 * delegate serves the view, while the folder column gets a drop-down editor picked by slot kind.
 * An edit runs through createEditor, setEditorData with Fill, then setModelData with Write, which
 * stores the choice directly in the slot.
 */
#include "dbadmin/gui/db_template_tree_view.h"

#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "core/object/factory.h"
#include "core/object/base_list.h"
#include "dbadmin/gui/db_combo_fillers.h"
#include "dbadmin/gui/db_template_item_config_forms.h"
#include "dbadmin/hour_template_slots.h"
#include "gui/image_store.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

// Unpacks a 0xRRGGBB value byte by byte: for 0xD0F5A9 the shift by 16 leaves 0xD0, the red part.
// Bits above the lower 24 are masked away, so the colour is opaque.
QColor RGBColor(uint32_t iRGB) {
    return QColor((iRGB >> 16) & 0xFF, (iRGB >> 8) & 0xFF, iRGB & 0xFF);
}

// Built on the first call and then shared by all views, so callers may keep the reference. The
// position in the list is the numeric timing value.
const std::vector<QImage>& TimingImages() {
    static const std::vector<QImage> images = CreateTimingImageList(16);
    return images;
}

} // namespace

// --- TDBTemplateTreeView ---------------------------------------------------

TDBTemplateTreeView::TDBTemplateTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance, IKorvandiDB& iDatabase)
    : TPersistentListTreeView(iOwner, std::move(iInstance)),
      fDatabase(iDatabase),
      fFolders(iDatabase.GetFolders(true)),
      fCategories(iDatabase.GetPlaylistCategories()),
      fCanChange(iDatabase.GetUserLevel() >= ulManager) {
    setObjectName("TDBTemplateTreeView");
    // The captions must stay in the order of TDBTemplateColumn, because texts, widths and
    // delegates below are addressed by those numbers.
    Model().SetColumns({"#", Translated("Time"), Translated("Type"), Translated("Folder/Category"),
                        Translated("Filter"), Translated("fixed?"), Translated("optional?")});
    setColumnWidth(tcPosition, 30);
    // The widths given, or what the texts need in this font.
    const QFontMetrics metrics = fontMetrics();
    // Adds 32 pixels to the width of a sample time, with 80 as the lower limit: a 60 pixel text
    // gives 92, a 40 pixel text stays at 80.
    setColumnWidth(tcTime, std::max(80, 16 + 16 + metrics.horizontalAdvance(Text(FormatDateTime("tt", 0.99)))));
    int typeWidth = 150;
    // Measures the translated description of each slot class the factory offers, so the column
    // grows with the longest one.
    for (const TRef<IFactoryClass>& slotClass : GetInstance()->GetFactory()->GetClasses(IDBTemplateItem::IID))
        typeWidth = std::max(typeWidth, 16 + metrics.horizontalAdvance(Translated(slotClass->GetClassDescription().c_str())));
    setColumnWidth(tcType, typeWidth);
    setColumnWidth(tcFolder, 200);
    setColumnWidth(tcFilter, 150);
    setColumnWidth(tcFixed, 70);
    setColumnWidth(tcOptional, 70);
    // "Folder/Category" takes what the others leave.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(tcFolder, QHeaderView::Stretch);
    setRootIsDecorated(false);
    SetSelectionOptions({toFullRowSelect, toMultiSelect});
    // Qt's views don't take ownership of delegates. These are deleted with the view because their
    // constructor passes it on as the parent.
    setItemDelegate(new TDBTemplateItemDelegate(*this));
    setItemDelegateForColumn(tcFolder, new TDBTemplateItemFolderEditLink(*this));
    // Not installed for a column, since the folder column mixes slot kinds; itemDelegateForIndex
    // hands it out row by row.
    fCategoryLink = new TDBTemplateItemCategoryEditLink(*this);
    // Moving the focus onto an editable cell starts editing at once.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed);
    SetReadOnly(!fCanChange);
}

// Gives null for a null node as well as for an item that isn't a slot, so one test covers both, as
// in GetNodeText and RowColor.
TRef<IDBTemplateItem> TDBTemplateTreeView::SlotOf(TListTreeNode* iNode) {
    return iNode ? Supports<IDBTemplateItem>(GetNodeItem(iNode)) : nullptr;
}

QString TDBTemplateTreeView::GetNodeText(TListTreeNode* iNode, int iColumn) {
    TRef<IDBTemplateItem> slot = SlotOf(iNode);
    if (!slot) return {};
    switch (iColumn) {
    case tcPosition:
        // Row counts from zero, so the first slot shows 1.
        return QString::number(iNode->Row + 1);
    case tcTime:
        return Text(TemplateSlotTimeText(*slot));
    case tcType:
        return Text(TemplateSlotTypeText(*slot));
    case tcFolder:
        return Text(TemplateSlotFolderText(*slot, fFolders.Get(), fCategories.Get()));
    case tcFilter:
        return Text(TemplateSlotFilterText(*slot));
    case tcFixed:
        return slot->GetFixed() ? Translated("fixed") : QString();
    case tcOptional:
        return slot->GetOptional() ? Translated("optional") : QString();
    default:
        return {};
    }
}

QVariant TDBTemplateTreeView::GetNodeImage(TListTreeNode* iNode, int iColumn) {
    if (iColumn != tcTime) return {};
    TRef<IDBTemplateItem> slot = SlotOf(iNode);
    // The cast turns a negative timing into a huge number, so the single upper bound check below
    // rejects it too. The 0 for a missing slot is a placeholder that is never used as an index.
    const size_t timing = slot ? size_t(slot->GetTiming()) : 0;
    if (!slot || timing >= TimingImages().size()) return {};
    return QPixmap::fromImage(TimingImages()[timing]);
}

// Limits editing to the slot kinds that an edit link can write. Other kinds show their text in the
// same column but get no editor.
bool TDBTemplateTreeView::CanEditNode(TListTreeNode* iNode, int iColumn) {
    if (!fCanChange || iColumn != tcFolder) return false;
    TRef<IInterface> slot = GetNodeItem(iNode);
    return Supports<IRandomDBTemplateItem>(slot) || Supports<ICategoryDBTemplateItem>(slot);
}

QAbstractItemDelegate* TDBTemplateTreeView::itemDelegateForIndex(const QModelIndex& iIndex) const {
    // Category slots choose their category where random slots choose a folder.
    auto* self = const_cast<TDBTemplateTreeView*>(this);
    // Tested per row, ahead of the inherited lookup, which would otherwise give the folder link to
    // category slots as well.
    if (iIndex.column() == tcFolder && Supports<ICategoryDBTemplateItem>(self->SlotOf(self->Model().NodeOf(iIndex))))
        return fCategoryLink;
    return TPersistentListTreeView::itemDelegateForIndex(iIndex);
}

// The fixed flag is tested first, so a slot that is both fixed and optional gets the fixed colour.
// An optional slot that isn't fixed yields an invalid colour, which paint takes as leaving the
// background alone.
QColor TDBTemplateTreeView::RowColor(TListTreeNode* iNode) {
    TRef<IDBTemplateItem> slot = SlotOf(iNode);
    if (!slot) return {};
    if (slot->GetFixed()) return RGBColor(kFixedSlotColor);
    if (!slot->GetOptional()) return RGBColor(kRequiredSlotColor);
    return {};
}

// Acts on the focused slot alone, even when several rows are selected. Columns other than the two
// flags change nothing.
void TDBTemplateTreeView::ToggleFlag(int iColumn) {
    if (!fCanChange) return;
    TRef<IDBTemplateItem> slot = SlotOf(GetFocusedNode());
    if (!slot) return;
    if (iColumn == tcFixed) slot->SetFixed(!slot->GetFixed());
    if (iColumn == tcOptional) slot->SetOptional(!slot->GetOptional());
}

void TDBTemplateTreeView::FinishEdit() {
    if (state() != QAbstractItemView::EditingState) return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        // The commit has to come first, as closing the editor gives up the widget that holds the
        // choice. NoHint keeps Qt from moving on to another item's editor.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TDBTemplateTreeView::mousePressEvent(QMouseEvent* iEvent) {
    const QModelIndex index = indexAt(iEvent->position().toPoint());
    // Must be worked out before the inherited handler runs, since that moves the focus to the
    // clicked row. With row 3 focused, a click on row 5's flag just moves the focus there, and the
    // next click toggles it.
    const bool onFocused = index.isValid() && currentIndex().isValid() && index.row() == currentIndex().row() &&
                           index.parent() == currentIndex().parent();
    TPersistentListTreeView::mousePressEvent(iEvent);
    if (iEvent->button() == Qt::LeftButton && onFocused &&
        (index.column() == tcFixed || index.column() == tcOptional))
        ToggleFlag(index.column());
}

// --- TDBTemplateItemDelegate -----------------------------------------------

TDBTemplateItemDelegate::TDBTemplateItemDelegate(TDBTemplateTreeView& iView)
    : QStyledItemDelegate(&iView), fView(iView) {}

void TDBTemplateItemDelegate::paint(QPainter* iPainter, const QStyleOptionViewItem& iOption,
                                    const QModelIndex& iIndex) const {
    QStyleOptionViewItem option(iOption);
    const QColor color = fView.RowColor(fView.Model().NodeOf(iIndex));
    // Filled before the inherited painting so that text and selection end up on top of the row
    // colour.
    if (color.isValid()) iPainter->fillRect(option.rect, color);
    // Changes the look on the copied option and nothing else; editing is refused separately by
    // CanEditNode and ToggleFlag.
    if (!fView.CanChange()) option.state &= ~QStyle::State_Enabled;
    if (iIndex.column() == tcPosition) option.displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    if (iIndex.column() == tcFixed || iIndex.column() == tcOptional)
        option.displayAlignment = Qt::AlignCenter;
    QStyledItemDelegate::paint(iPainter, option, iIndex);
    // Grid lines in both directions.
    iPainter->save();
    iPainter->setPen(fView.palette().color(QPalette::Mid));
    // Draws just the bottom and right edges, as the neighbouring cells supply the other two.
    iPainter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    iPainter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    iPainter->restore();
}

// --- edit links ------------------------------------------------------------

QWidget* TBaseDBTemplateItemEditLink::createEditor(QWidget* iParent, const QStyleOptionViewItem&,
                                                   const QModelIndex&) const {
    // Left empty here; Qt calls setEditorData next, which fills it.
    auto* combo = new QComboBox(iParent);
    combo->setObjectName("cbEditLink");
    combo->setMaxVisibleItems(20);
    // Applies to the opened list, so long names stay readable although the box itself is kept to
    // the cell's size.
    combo->view()->setMinimumWidth(kDropDownWidth);
    return combo;
}

void TBaseDBTemplateItemEditLink::setEditorData(QWidget* iEditor, const QModelIndex& iIndex) const {
    auto* combo = qobject_cast<QComboBox*>(iEditor);
    TRef<IDBTemplateItem> slot = View().SlotOf(View().Model().NodeOf(iIndex));
    if (combo && slot) Fill(*combo, *slot);
}

void TBaseDBTemplateItemEditLink::setModelData(QWidget* iEditor, QAbstractItemModel*,
                                               const QModelIndex& iIndex) const {
    auto* combo = qobject_cast<QComboBox*>(iEditor);
    TListTreeNode* node = View().Model().NodeOf(iIndex);
    TRef<IDBTemplateItem> slot = View().SlotOf(node);
    if (!combo || !slot) return;
    // The slot is written directly, bypassing the model, so the model must be told afterwards for
    // the row to be redrawn. A non-null slot implies a non-null node, which makes the access to
    // its parent valid.
    Write(*combo, *slot);
    View().Model().RowsChanged(node->Parent, node->Row, node->Row);
}

void TBaseDBTemplateItemEditLink::updateEditorGeometry(QWidget* iEditor, const QStyleOptionViewItem& iOption,
                                                       const QModelIndex&) const {
    iEditor->setGeometry(iOption.rect);
}

void TDBTemplateItemFolderEditLink::Fill(QComboBox& iCombo, IDBTemplateItem& iSlot) const {
    auto* random = dynamic_cast<IRandomDBTemplateItem*>(&iSlot);
    // Qt may call setEditorData again for an open editor when data changes, so old entries are
    // removed first.
    iCombo.clear();
    if (IStrings* folders = View().Folders().Get()) FillFolderComboBox(*folders, iCombo, random ? random->GetFolder() : 0);
}

void TDBTemplateItemFolderEditLink::Write(QComboBox& iCombo, IDBTemplateItem& iSlot) const {
    auto* random = dynamic_cast<IRandomDBTemplateItem*>(&iSlot);
    // The folder number is the entry's data, not its position: a third entry carrying 17 writes
    // 17. Without the index check, an empty choice would convert to 0 and overwrite the folder.
    if (random && iCombo.currentIndex() >= 0) random->SetFolder(iCombo.currentData().toInt());
}

void TDBTemplateItemCategoryEditLink::Fill(QComboBox& iCombo, IDBTemplateItem& iSlot) const {
    auto* category = dynamic_cast<ICategoryDBTemplateItem*>(&iSlot);
    iCombo.clear();
    if (IStrings* categories = View().Categories().Get())
        FillComboBox(*categories, iCombo, category ? category->GetCategory() : 0);
}

void TDBTemplateItemCategoryEditLink::Write(QComboBox& iCombo, IDBTemplateItem& iSlot) const {
    auto* category = dynamic_cast<ICategoryDBTemplateItem*>(&iSlot);
    // Here the position itself is the category number, so choosing the third name writes 2. The
    // list must therefore keep the order of the category names.
    if (category && iCombo.currentIndex() >= 0) category->SetCategory(iCombo.currentIndex());
}

} // namespace korvandi
