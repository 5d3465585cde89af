#pragma once

// The on-air playlist view for screen readers: the view is a list named
// after its playlist, each item row a list item named after its item's
// title. Underrun and region rows have no object. A row's object is made
// when a screen reader first asks for it and kept in the row's record; when
// the row goes the object answers as for a missing item.
//
//   QAccessible::installFactory(&CreatePlaybackTreeViewAccessible);

#include <memory>
#include <vector>

#include "gui/tree_view_accessible.h"

namespace korvandi {

class TPlaybackTreeView;

class TPlaybackTreeViewAccessible final : public TBaseTreeAccessible {
public:
    // Objects of rows that went kept alive for a screen reader still holding
    // them; older ones are freed when new objects are made.
    static constexpr size_t kKeptDetachedRows = 64;

    explicit TPlaybackTreeViewAccessible(TPlaybackTreeView* iView);
    // Frees the row objects it made.
    ~TPlaybackTreeViewAccessible() override;

    // "Playlist" while the engine has one playlist, else "Playlist <n>".
    QString text(QAccessible::Text iText) const override;
    // The object kept in an item row, made on first use; none for other rows.
    QAccessibleInterface* CreateItemAccessible(TListTreeNode* iNode) const override;

private:
    void FreeDetachedRows() const;

    QString fName;
    // The links of the row objects made, oldest first.
    mutable std::vector<std::shared_ptr<TAccessibleRowLink>> fRows;
};

class TPlaybackTreeViewItemAccessible final : public TBaseTreeItemAccessible {
public:
    TPlaybackTreeViewItemAccessible(TPlaybackTreeView* iView, std::shared_ptr<TAccessibleRowLink> iRow);

protected:
    // The item's title as the row shows it.
    QString Name(TListTreeNode* iNode) const override;
};

// The factory Qt asks for a widget's object: the view's for an on-air
// playlist view, none for other objects.
QAccessibleInterface* CreatePlaybackTreeViewAccessible(const QString& iClassName, QObject* iObject);

} // namespace korvandi
