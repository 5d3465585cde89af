/*
 * Gives screen readers their objects for the on-air playlist view. Qt hands the factory an object
 * and, for a playback view, gets a list object that makes row objects on request. A row's record
 * and fRows share one link per row object: the record finds the object again, while fRows lets it
 * outlive the row and be freed later. Freeing goes by the link's id, so a row object is registered
 * before its link enters fRows.
 */
#include "playout/gui/playback_tree_view_accessible.h"

#include <algorithm>

#include "core/base/translate.h"
#include "core/contracts/playout_contracts.h"
#include "gui/qt_text.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/gui/playback_view_parts.h"
#include "playout/playback_control.h"

namespace korvandi {

// ---- TPlaybackTreeViewAccessible -------------------------------------------

TPlaybackTreeViewAccessible::TPlaybackTreeViewAccessible(TPlaybackTreeView* iView)
    : TBaseTreeAccessible(iView, QAccessible::List) {
    // The engine's playlists are fixed while it runs.
    const TRef<IInstanceData> instance = iView->GetInstance();
    const TRef<IEngine> engine = instance ? instance->GetEngine() : nullptr;
    const TRef<IPlaybackControl> control = iView->GetPlaybackControl();
    if (engine && control && engine->GetPlaybackControlCount() > 1)
        fName = Text(playback_view::Fill(_("Playlist %d"), std::to_string(control->GetIndex() + 1)));
    else
        fName = Translated("Playlist");
}

TPlaybackTreeViewAccessible::~TPlaybackTreeViewAccessible() {
    // The lookup comes first because Qt may already have dropped the object, and the link holds
    // only its id.
    for (const auto& row : fRows)
        if (QAccessible::accessibleInterface(row->Id)) QAccessible::deleteAccessibleInterface(row->Id);
}

QString TPlaybackTreeViewAccessible::text(QAccessible::Text iText) const {
    if (iText == QAccessible::Name) return fName;
    return TBaseTreeAccessible::text(iText);
}

QAccessibleInterface* TPlaybackTreeViewAccessible::CreateItemAccessible(TListTreeNode* iNode) const {
    if (!iNode || iNode->Kind != kListNodeKind) return nullptr;
    auto* view = static_cast<TPlaybackTreeView*>(View());
    TAccessibleRowSlot& slot = view->DataOf(iNode).Accessible;
    // A link can outlast its object. When Qt no longer knows the id, the code goes on and
    // registers a new object.
    if (slot.Link())
        if (QAccessibleInterface* made = QAccessible::accessibleInterface(slot.Link()->Id)) return made;
    FreeDetachedRows();
    const std::shared_ptr<TAccessibleRowLink>& link = slot.LinkFor(iNode);
    auto* row = new TPlaybackTreeViewItemAccessible(view, link);
    link->Id = QAccessible::registerAccessibleInterface(row);
    fRows.push_back(link);
    return row;
}

void TPlaybackTreeViewAccessible::FreeDetachedRows() const {
    size_t detached = 0;
    for (const auto& row : fRows)
        if (!row->Node) ++detached;
    if (detached <= kKeptDetachedRows) return;
    size_t excess = detached - kKeptDetachedRows;
    // Links stand in the order they were made, so the excess is taken from the front. With 70
    // detached links the excess is 6: the first six go, 64 stay, and links of rows still in the
    // tree are passed over.
    std::erase_if(fRows, [&](const std::shared_ptr<TAccessibleRowLink>& iRow) {
        if (excess == 0 || iRow->Node) return false;
        --excess;
        if (QAccessible::accessibleInterface(iRow->Id)) QAccessible::deleteAccessibleInterface(iRow->Id);
        return true;
    });
}

// ---- TPlaybackTreeViewItemAccessible ---------------------------------------

TPlaybackTreeViewItemAccessible::TPlaybackTreeViewItemAccessible(TPlaybackTreeView* iView,
                                                                 std::shared_ptr<TAccessibleRowLink> iRow)
    : TBaseTreeItemAccessible(iView, std::move(iRow)) {}

QString TPlaybackTreeViewItemAccessible::Name(TListTreeNode* iNode) const {
    return Text(static_cast<TPlaybackTreeView*>(View())->DataOf(iNode).Copy.Title);
}

// ---- Factory ---------------------------------------------------------------

QAccessibleInterface* CreatePlaybackTreeViewAccessible(const QString&, QObject* iObject) {
    // The cast decides, not the class name, so classes derived from the view get the object too.
    auto* view = qobject_cast<TPlaybackTreeView*>(iObject);
    return view ? new TPlaybackTreeViewAccessible(view) : nullptr;
}

} // namespace korvandi
