/*
 * Passes requests for item dialogs on to one shared set of callbacks, so callers need not know the
 * windows behind them. Each request first checks its callback and its item or selection, and does
 * nothing or answers false or null without them.
 */
#include "gui/item_dialogs.h"

#include <utility>

namespace korvandi {

namespace {

// Written once at registration, before any window runs, and read on the GUI thread.
TItemDialogHooks& Hooks() {
    // Made on first use, so installing works even during static initialisation.
    static TItemDialogHooks hooks;
    return hooks;
}

} // namespace

// Replaces the whole set: a callback left empty in iHooks turns its function off.
TItemDialogHooks InstallItemDialogs(TItemDialogHooks iHooks) {
    return std::exchange(Hooks(), std::move(iHooks));
}

bool ItemDialogsInstalled() {
    // Show alone stands for the set; the other callbacks are checked where they are used.
    return static_cast<bool>(Hooks().Show);
}

void ShowItemProperties(QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem,
                        const TRef<IPlaylistItemMetadata>& iMetadata, bool iReadOnly) {
    if (Hooks().Show && iItem) Hooks().Show(iOwner, iInstance, iItem, iMetadata, {.ReadOnly = iReadOnly});
}

bool ExecuteItemProperties(QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem) {
    return Hooks().Execute && iItem && Hooks().Execute(iOwner, iInstance, iItem);
}

void ShowItemPropertiesEx(QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem,
                          bool iOnAir, const TRef<IPlaylistItemMetadata>& iMetadata) {
    if (Hooks().Show && iItem)
        Hooks().Show(iOwner, iInstance, iItem, iMetadata, {.StartPFL = true, .EndMon = iOnAir});
}

void CloseItemProperties(const TRef<IPlaylistItem>& iItem) {
    if (Hooks().Close && iItem) Hooks().Close(iItem);
}

void ToggleItemPropertiesPFL(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                             const TRef<IPlaylistItem>& iItem, bool iOnAir,
                             const TRef<IPlaylistItemMetadata>& iMetadata) {
    // Close answers true when it closed a dialog, and the toggle is then complete. Without a Close
    // callback nothing opens either, since an open dialog could not be detected.
    if (!Hooks().Close || !iItem || Hooks().Close(iItem)) return;
    ShowItemPropertiesEx(iOwner, iInstance, iItem, iOnAir, iMetadata);
}

QWidget* ShowItemEditor(QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem,
                        bool iReadOnly, std::function<bool()> iOnSave) {
    if (!Hooks().ShowEditor || !iItem) return nullptr;
    return Hooks().ShowEditor(iOwner, iInstance, iItem, iReadOnly, std::move(iOnSave));
}

bool ExecuteMassEdit(QWidget* iOwner, const TRef<IPlaylist>& iSelection, const TRef<IInstanceData>& iInstance) {
    return Hooks().MassEdit && iSelection && Hooks().MassEdit(iOwner, iSelection, iInstance);
}

} // namespace korvandi
