/*
 * Edits a tree cell with a combo box: the delegate makes the box with its choices, fills it with
 * the cell's text and writes the text back to the model. Enter and Escape are caught by an event
 * filter on the box's line edit, which asks the view to commit or drop the edit.
 */
#include "gui/combo_box_edit_link.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

#include "gui/qt_text.h"

namespace korvandi {

// Gives an empty list for null. EndRead is called on the failure path too, so the list is not left
// locked when an item cannot be read.
QStringList ToQStringList(IStrings* iItems) {
    QStringList result;
    if (!iItems) return result;
    iItems->BeginRead();
    try {
        const int count = iItems->GetCount();
        result.reserve(count);
        for (int i = 0; i < count; ++i) result.append(Text(iItems->GetItem(i)));
    } catch (...) {
        iItems->EndRead();
        throw;
    }
    iItems->EndRead();
    return result;
}

TEditLinkComboBox::TEditLinkComboBox(QWidget* iParent) : QComboBox(iParent) {
    setEditable(true);
    // Typed text goes to the cell only and is not added to the choices.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(kVisibleRows);
    setFrame(false);
}

void TEditLinkComboBox::showPopup() {
    // The list is widened before it opens: the popup takes its width from the view.
    view()->setMinimumWidth(std::max(kListWidth, width()));
    QComboBox::showPopup();
}

// The choices are a copy, so later changes to the source list show only after SetItems, and then
// in editors made from then on.
TComboBoxEditLink::TComboBoxEditLink(QStringList iItems, QObject* iParent)
    : QStyledItemDelegate(iParent), fItems(std::move(iItems)) {}

TComboBoxEditLink::TComboBoxEditLink(IStrings* iItems, QObject* iParent)
    : TComboBoxEditLink(ToQStringList(iItems), iParent) {}

QWidget* TComboBoxEditLink::createEditor(QWidget* iParent, const QStyleOptionViewItem&,
                                         const QModelIndex&) const {
    auto* box = new TEditLinkComboBox(iParent);
    box->addItems(fItems);
    // Keys reach the line edit, not the box: Enter and Escape are taken there.
    box->lineEdit()->installEventFilter(const_cast<TComboBoxEditLink*>(this));
    return box;
}

void TComboBoxEditLink::setEditorData(QWidget* iEditor, const QModelIndex& iIndex) const {
    auto* box = qobject_cast<QComboBox*>(iEditor);
    if (!box) return QStyledItemDelegate::setEditorData(iEditor, iIndex);
    box->setEditText(iIndex.data(Qt::EditRole).toString());
}

void TComboBoxEditLink::setModelData(QWidget* iEditor, QAbstractItemModel* iModel,
                                     const QModelIndex& iIndex) const {
    auto* box = qobject_cast<QComboBox*>(iEditor);
    if (!box) return QStyledItemDelegate::setModelData(iEditor, iModel, iIndex);
    iModel->setData(iIndex, box->currentText(), Qt::EditRole);
}

void TComboBoxEditLink::updateEditorGeometry(QWidget* iEditor, const QStyleOptionViewItem& iOption,
                                             const QModelIndex&) const {
    // The box covers the whole cell, not just its text area.
    iEditor->setGeometry(iOption.rect);
}

bool TComboBoxEditLink::eventFilter(QObject* iObject, QEvent* iEvent) {
    auto* edit = qobject_cast<QLineEdit*>(iObject);
    auto* box = edit ? qobject_cast<TEditLinkComboBox*>(edit->parentWidget()) : nullptr;
    if (box) {
        // Other events of the line edit stop here, because the base filter would take the line
        // edit itself for the editor.
        if (iEvent->type() != QEvent::KeyPress) return false;
        switch (static_cast<QKeyEvent*>(iEvent)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // The commit comes first, as closing lets the view dispose of the box whose text
                // setModelData reads. Returning true keeps the key from acting further, such as
                // pressing a dialog's default button.
                emit commitData(box);
                emit closeEditor(box, QAbstractItemDelegate::NoHint);
                return true;
            case Qt::Key_Escape:
                emit closeEditor(box, QAbstractItemDelegate::RevertModelCache);
                return true;
            default:
                return false;
        }
    }
    return QStyledItemDelegate::eventFilter(iObject, iEvent);
}

}  // namespace korvandi
