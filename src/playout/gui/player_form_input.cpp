// The player window's input: the transport buttons' actions, presses on the
// window, the context menu, and drags of the loaded item out of the window
// and of items and files into it.

#include "playout/gui/player_form.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include "core/base/translate.h"
#include "core/object/factory.h"
#include "gui/clipboard.h"
#include "gui/gui_exceptions.h"
#include "gui/item_dialogs.h"
#include "gui/qt_text.h"
#include "playlist/playlist_item_metadata.h"
#include "playout/gui/playlist_drop_target.h"
#include "playout/player_control.h"

namespace korvandi {

// ---- Drag panel -------------------------------------------------------------

TPlayerDragPanel::TPlayerDragPanel(QWidget* iParent, const TRef<IPlayerControl>& iPlayer,
                                   const TRef<IInstanceData>& iInstance)
    : QWidget(iParent), fPlayer(iPlayer), fInstance(iInstance) {
    setObjectName("pnlDrag");
    // Hidden from the start: the panel has nothing to show and serves WindowPress as the source
    // and data supplier of a drag.
    hide();
}

bool TPlayerDragPanel::SupportsDragData(const TGUID& iGUID) {
    return iGUID == IPlaylist::IID && fPlayer->GetItem();
}

// Builds a new playlist with the loaded item on each call. The item may have gone since
// SupportsDragData was asked; the playlist is then empty, and CanDrop turns down an empty one.
TRef<IInterface> TPlayerDragPanel::GetDragData(const TGUID& iGUID) {
    if (iGUID != IPlaylist::IID) throw Exception("Invalid data type");
    TRef<IPlaylist> playlist = fInstance->GetFactory()->CreatePlaylist();
    TRef<IPlaylistItem> item;
    {
        TReadBracket read(*fPlayer);
        item = fPlayer->GetItem();
    }
    if (item) playlist->Add(item);
    return playlist;
}

void TBasePlayerForm::ExecuteButton(TPlayerButton iButton) {
    // Covers the whole action, so that for Loop and Hook reading the options, changing one and
    // writing them back are not split by another change.
    TUpdateBracket bracket(*fPlayer);
    switch (iButton) {
    case btnStart:
        fPlayer->ExecutePlayerCommand(pcStart);
        break;
    case btnStop:
        fPlayer->ExecutePlayerCommand(pcStop);
        break;
    case btnPause:
        fPlayer->ExecutePlayerCommand(pcPause);
        break;
    case btnClose:
        fPlayer->ExecutePlayerCommand(pcClose);
        break;
    case btnPFL:
        fPlayer->ExecutePlayerCommand(pcPFLOnOff);
        break;
    case btnLoop:
    case btnHook: {
        // Both buttons are switches: with poLoopAudio set, btnLoop takes it out, the next press
        // puts it back, and the other options stay as they were.
        const TPlayerControlOption option = iButton == btnLoop ? poLoopAudio : poHookMode;
        TPlayerControlOptions options = fPlayer->GetOptions();
        if (options.Contains(option))
            options.Exclude(option);
        else
            options.Include(option);
        fPlayer->SetOptions(options);
        break;
    }
    case btnFadeOut:
        fPlayer->ExecutePlayerCommand(pcFadeOut);
        break;
    case btnPrevious:
        fPlayer->ExecutePlayerCommand(pcPrevious);
        break;
    case btnNext:
        fPlayer->ExecutePlayerCommand(pcNext);
        break;
    case btnReset:
        fPlayer->ExecutePlayerCommand(pcReset);
        break;
    case btnJump:
        break;
    }
}

// A click command takes the press for itself. Shift gets round it, so the item can still be
// dragged from a window that has one; with pcNone a plain press starts the drag.
void TBasePlayerForm::WindowPress(Qt::KeyboardModifiers iModifiers) {
    if (fClickCommand != pcNone && !(iModifiers & Qt::ShiftModifier)) {
        fPlayer->ExecutePlayerCommand(fClickCommand);
        return;
    }
    if (!fPlayerOptions.Contains(poDragging) || !fPlayer->GetItem()) return;
    // Not deleted here: Qt disposes of the drag object and its mime data after the drag. exec
    // returns only when the drag has ended, so the press handler waits that long.
    auto* drag = new QDrag(fDragPanel);
    drag->setMimeData(new TDragSourceMimeData(fDragPanel, fDragPanel));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void TBasePlayerForm::mousePressEvent(QMouseEvent* iEvent) {
    if (iEvent->button() != Qt::LeftButton) return TBaseInstanceForm::mousePressEvent(iEvent);
    GuardGuiCall([&] { WindowPress(iEvent->modifiers()); });
    iEvent->accept();
}

TRef<IPlaylistItemMetadata> TBasePlayerForm::LoadedItemMetadata() {
    return nullptr;
}

// The item is taken when the menu is built and held by the slots, so a dialog opens for the item
// the menu was shown for, even if the player has loaded another by then. Whether it is playing is
// asked only at the click.
void TBasePlayerForm::AddItemDialogEntries(QMenu& iMenu) {
    // The item dialogs come with the editing windows.
    if (!ItemDialogsInstalled()) return;
    const TRef<IPlaylistItem> item = fPlayer->GetItem();
    QAction* pfl = iMenu.addAction(Text(_("PFL")));
    pfl->setObjectName("miPFL");
    pfl->setEnabled(item != nullptr);
    connect(pfl, &QAction::triggered, this, GuardedSlot([this, item](bool) {
                ShowItemPropertiesEx(this, Instance(), item, fPlayer->GetState() == psPlaying, LoadedItemMetadata());
            }));
    QAction* properties = iMenu.addAction(Text(_("Properties")));
    properties->setObjectName("miProperties");
    properties->setEnabled(item != nullptr);
    connect(properties, &QAction::triggered, this, GuardedSlot([this, item](bool) {
                ShowItemProperties(this, Instance(), item, LoadedItemMetadata());
            }));
    iMenu.addSeparator();
}

void TBasePlayerForm::contextMenuEvent(QContextMenuEvent* iEvent) {
    QMenu menu(this);
    // Only the filling is guarded here; the menu runs outside, and the entries added above bring
    // their own guarded slots.
    GuardGuiCall([&] {
        AddItemDialogEntries(menu);
        FillContextMenu(menu);
    });
    if (!menu.isEmpty()) menu.exec(iEvent->globalPos());
    iEvent->accept();
}

// Decides whether a drag may be dropped and keeps its playlist for Drop. The earlier result is
// cleared first, so a refused drag leaves nothing behind from the one before. Only the first item
// is put to CanOpen, even if the playlist holds more.
bool TBasePlayerForm::CanDrop(const QMimeData& iData) {
    fDraggedPlaylist.Reset();
    fDragAccepted = false;
    IDragDataProvider* provider = DragDataProviderOf(&iData);
    if (!provider || !provider->SupportsDragData(IPlaylist::IID) || !AcceptsDragSource(*provider))
        return false;
    TRef<IPlaylist> playlist = Supports<IPlaylist>(provider->GetDragData(IPlaylist::IID));
    if (!playlist || playlist->GetCount() < 1) return false;
    bool accept = true;
    fPlayer->CanOpen(playlist->GetItem(0), accept);
    if (accept) fDraggedPlaylist = playlist;
    fDragAccepted = accept;
    return accept;
}

// Uses the answer found when the drag came in, and asks CanDrop only if there is none. The
// modifiers are stored before LoadDroppedPlaylist runs, so they are there for it to read.
void TBasePlayerForm::Drop(const QMimeData& iData, Qt::KeyboardModifiers iModifiers) {
    if (!fDragAccepted && !CanDrop(iData)) return;
    fDropModifiers = iModifiers;
    // The playlist is moved out and the drag state cleared before loading, so the next drag starts
    // fresh even if loading throws.
    const TRef<IPlaylist> playlist = std::move(fDraggedPlaylist);
    fDraggedPlaylist.Reset();
    fDragAccepted = false;
    if (playlist && playlist->GetCount() > 0) LoadDroppedPlaylist(playlist);
}

void TBasePlayerForm::showEvent(QShowEvent* iEvent) {
    TBaseInstanceForm::showEvent(iEvent);
    // The drop target is made once; later showings keep the first.
    if (fDropTarget) return;
    // Files and items of another copy of the program, from the first showing on.
    fDropTarget = new TPlaylistDropTarget(this, Instance());
    fDropTarget->SetOnDragOver(
        [this](TPlaylistDropTarget&, const TRef<IPlaylistItem>& iItem, bool& ioAccept) {
            // Starts from true, as in CanDrop, and leaves the refusal to CanOpen.
            ioAccept = true;
            fPlayer->CanOpen(iItem, ioAccept);
        });
    fDropTarget->SetOnDrop(
        [this](TPlaylistDropTarget&, const TRef<IPlaylistItem>& iItem) { fPlayer->Open(iItem, nullptr); });
}

void TBasePlayerForm::dragEnterEvent(QDragEnterEvent* iEvent) {
    // Stays false if CanDrop does not finish, so a failed check refuses the drag.
    bool accept = false;
    GuardGuiCall([&] { accept = CanDrop(*iEvent->mimeData()); });
    if (accept) {
        iEvent->setDropAction(Qt::CopyAction);
        iEvent->accept();
    } else {
        iEvent->ignore();
    }
}

// Answers from the result of dragEnterEvent. Asking CanDrop again would build a new playlist on
// every move of the mouse.
void TBasePlayerForm::dragMoveEvent(QDragMoveEvent* iEvent) {
    if (fDragAccepted) {
        iEvent->setDropAction(Qt::CopyAction);
        iEvent->accept();
    } else {
        iEvent->ignore();
    }
}

void TBasePlayerForm::dragLeaveEvent(QDragLeaveEvent* iEvent) {
    fDraggedPlaylist.Reset();
    fDragAccepted = false;
    iEvent->accept();
}

void TBasePlayerForm::dropEvent(QDropEvent* iEvent) {
    GuardGuiCall([&] { Drop(*iEvent->mimeData(), iEvent->modifiers()); });
    // The window's own drags also allow a move; reporting a copy tells the source that its item
    // was not taken away.
    iEvent->setDropAction(Qt::CopyAction);
    iEvent->accept();
}

} // namespace korvandi
