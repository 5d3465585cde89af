#pragma once

// What screen readers see of a list tree view: the view as one accessible
// object whose children are its top-level rows, and one accessible object per
// row. Qt hands the view's object out through a factory (QAccessible::
// installFactory) and keeps the row objects in its cache under their ids.
//
// A row object reaches its row through a link the row holds too; when the
// row goes (or is filled anew) it clears the link, and the object answers as
// for a missing row from then on (invalid, no name, no place) instead of
// reading freed memory. Everything runs on the GUI thread.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <memory>

namespace korvandi {

class TBaseListTreeView;
struct TListTreeNode;

// Where the list tree views' focus and selection events go: Qt's
// accessibility (which passes them on only while a screen reader listens),
// or another receiver set in its place; returns the one before.
using TAccessibleEventReceiver = void (*)(QAccessibleEvent* iEvent);
TAccessibleEventReceiver SetAccessibleEventReceiver(TAccessibleEventReceiver iReceiver);
void TellScreenReaders(QAccessibleEvent* iEvent);

// The row an accessible object stands for; Node is none once the row went.
struct TAccessibleRowLink {
    TListTreeNode* Node = nullptr;
    // The object's id in Qt's cache (0: none made yet).
    QAccessible::Id Id = 0;
};

// Kept in a row's record: clears the link when the row goes.
class TAccessibleRowSlot {
public:
    TAccessibleRowSlot() = default;
    ~TAccessibleRowSlot() { Detach(); }
    TAccessibleRowSlot(const TAccessibleRowSlot&) = delete;
    TAccessibleRowSlot& operator=(const TAccessibleRowSlot&) = delete;

    const std::shared_ptr<TAccessibleRowLink>& Link() const { return fLink; }
    // The link for iNode, made on first use.
    const std::shared_ptr<TAccessibleRowLink>& LinkFor(TListTreeNode* iNode);
    void Detach();

private:
    std::shared_ptr<TAccessibleRowLink> fLink;
};

// The whole view: its children are the top-level rows in tree order.
class TBaseTreeAccessible : public QAccessibleWidget {
public:
    // The view tells its focus and selection changes to the object it has.
    TBaseTreeAccessible(TBaseListTreeView* iView, QAccessible::Role iRole);
    ~TBaseTreeAccessible() override;

    TBaseListTreeView* View() const;
    // The row's object, none for a row that has none.
    virtual QAccessibleInterface* CreateItemAccessible(TListTreeNode* iNode) const = 0;

    int childCount() const override;
    // iIndex from 0; none outside the top-level rows.
    QAccessibleInterface* child(int iIndex) const override;
    int indexOfChild(const QAccessibleInterface* iChild) const override;
    // The row at the point (screen coordinates), none elsewhere.
    QAccessibleInterface* childAt(int iX, int iY) const override;
    // The focused row's object while the view has the keyboard focus.
    QAccessibleInterface* focusChild() const override;
    // Focusable and read-only, focused with the keyboard focus.
    QAccessible::State state() const override;
};

// One row.
class TBaseTreeItemAccessible : public QAccessibleInterface {
public:
    TBaseTreeItemAccessible(TBaseListTreeView* iView, std::shared_ptr<TAccessibleRowLink> iRow);

    // False once the row or the view went.
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    // Name: Name(); nothing for a missing row.
    QString text(QAccessible::Text iText) const override;
    void setText(QAccessible::Text, const QString&) override {}
    // The row's full width in screen coordinates; empty for a missing or hidden row.
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    // Selectable, focusable, multi-selectable in a view that selects several
    // rows, focused and selected as the row is; only invalid for a missing row.
    QAccessible::State state() const override;

    // The row, none once it went.
    TListTreeNode* Node() const;
    TBaseListTreeView* View() const;

protected:
    // The row's text in the first column.
    virtual QString Name(TListTreeNode* iNode) const;

private:
    QPointer<TBaseListTreeView> fView;
    std::shared_ptr<TAccessibleRowLink> fRow;
};

} // namespace korvandi
