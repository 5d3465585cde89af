#pragma once

// The item dialogs as the windows below the editing windows reach them: the
// item properties dialog (one item, optionally pre-listened) and mass edit
// (many items at once). The editing windows' library installs them when it
// registers; until then the functions do nothing and ItemDialogsInstalled
// answers false, so a window offering them keeps its entries hidden.
//
// Everything here runs on the GUI thread.

#include <functional>

#include "core/contracts/playlist_contracts.h"
#include "core/object/instance_data.h"

class QWidget;

namespace korvandi {

class IPlaylistItemMetadata;

// How an item properties dialog opens.
struct TItemDialogMode {
    // Start pre-listening when the dialog opens.
    bool StartPFL = false;
    // Pre-listen the item's last seconds instead of its start.
    bool EndMon = false;
    // OK and saving are refused.
    bool ReadOnly = false;
};

// What the editing windows install.
struct TItemDialogHooks {
    // Makes a non-modal item properties dialog for the item and shows it.
    std::function<void(QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem,
                       const TRef<IPlaylistItemMetadata>& iMetadata, const TItemDialogMode& iMode)>
        Show;
    // The dialog for the item, modal; true when closed with OK (the item then
    // holds what was edited).
    std::function<bool(QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem)>
        Execute;
    // Frees the first open dialog of the item; false when none was open.
    std::function<bool(const TRef<IPlaylistItem>& iItem)> Close;
    // The modal mass edit dialog over the items; true when closed with OK.
    std::function<bool(QWidget* iOwner, const TRef<IPlaylist>& iSelection, const TRef<IInstanceData>& iInstance)>
        MassEdit;
    // Makes a non-modal item properties dialog whose OK, once the item holds
    // the edited values, calls iOnSave; when that answers false the dialog
    // stays open. The dialog, which frees itself when it closes.
    std::function<QWidget*(QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem,
                           bool iReadOnly, std::function<bool()> iOnSave)>
        ShowEditor;
};

// Answers the hooks installed before (tests put them back).
TItemDialogHooks InstallItemDialogs(TItemDialogHooks iHooks);
bool ItemDialogsInstalled();

// The item properties dialog, shown without waiting.
void ShowItemProperties(QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem,
                        const TRef<IPlaylistItemMetadata>& iMetadata, bool iReadOnly = false);
// The same dialog, modal; true when it was closed with OK. False at once
// when no dialog is installed.
bool ExecuteItemProperties(QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem);
// The same dialog pre-listening the item at once: its last seconds when
// iOnAir (the item is on air), else from its start.
void ShowItemPropertiesEx(QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem,
                          bool iOnAir, const TRef<IPlaylistItemMetadata>& iMetadata);
// Closes the item's open properties dialog, if there is one.
void CloseItemProperties(const TRef<IPlaylistItem>& iItem);
// Closes the item's open properties dialog, or opens one as
// ShowItemPropertiesEx does when none is open.
void ToggleItemPropertiesPFL(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                             const TRef<IPlaylistItem>& iItem, bool iOnAir,
                             const TRef<IPlaylistItemMetadata>& iMetadata);
// A non-modal item properties dialog that hands the edited item to iOnSave
// on OK (false keeps the dialog open); the dialog, which frees itself when it
// closes, or null when no dialogs are installed.
QWidget* ShowItemEditor(QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IPlaylistItem>& iItem,
                        bool iReadOnly, std::function<bool()> iOnSave);
// The modal mass edit dialog over the selected items (the caller's items
// themselves); true when it was closed with OK.
bool ExecuteMassEdit(QWidget* iOwner, const TRef<IPlaylist>& iSelection, const TRef<IInstanceData>& iInstance);

} // namespace korvandi
