// The main window's browser host: its making and freeing, and the items its
// panes hand over.

#include <QGuiApplication>

#include "playout/gui/browser_host.h"
#include "playout/gui/main_form.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/playback_engine.h"

namespace korvandi {

void TMainForm::CreateBrowserHost() {
    TBaseBrowserHostForm* host = korvandi::CreateBrowserHost(this, fInstance);
    // Set before PlaceBrowser, which takes no window argument.
    fBrowserHost = host;
    PlaceBrowser();
    host->SetOnAddPlaylist([this](QObject*, const TRef<IPlaylist>& iPlaylist, uint8_t iMode) {
        InsertBrowserPlaylist(iPlaylist, iMode);
    });
    host->show();
    fEngine->AddDesktopPlugin(TRef<IEngineDesktopPlugin>(host));
}

void TMainForm::DestroyBrowserHost() {
    auto* host = qobject_cast<TBaseBrowserHostForm*>(fBrowserHost);
    if (!host) return;
    // The engine lets go of the plug-in before the window is deleted, so it keeps no reference to
    // a freed object.
    fEngine->RemoveDesktopPlugin(TRef<IEngineDesktopPlugin>(host));
    delete host;
    fBrowserHost = nullptr;
}

void TMainForm::InsertBrowserPlaylist(const TRef<IPlaylist>& iPlaylist, uint8_t iMode) {
    if (!iPlaylist || fEngine->GetPlaybackControlCount() == 0) return;
    const TRef<IPlaybackControl> control = fEngine->GetPlaybackControl(0);
    auto* form = fPlaylistForms.empty() ? nullptr : qobject_cast<TPlaybackForm*>(fPlaylistForms[0]);
    // True only with a playlist window, a position and a non-null list; index and target are used
    // only then.
    auto insertionPoint = [form](int& oIndex, TRef<IBaseList>& oList) {
        return form && form->View().GetInsertPosition(oIndex, oList) && oList;
    };
    // Asks for the keys held right now, not those recorded with the last event Qt handled.
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    int index = 0;
    TRef<IBaseList> target;
    // Keys count in mode 0 only. Shift is tested first, so Shift with Ctrl inserts at the next
    // item.
    if (iMode == 0) {
        if (keys & Qt::ShiftModifier) {
            control->InsertList(control->GetNextIndex(), iPlaylist, true);
            return;
        }
        if ((keys & Qt::ControlModifier) && insertionPoint(index, target)) {
            target->InsertList(index, iPlaylist, true);
            return;
        }
        // Mode 0 without a usable key continues as mode 2: at the insertion point, or appended if
        // there is none.
        iMode = 2;
    }
    if (iMode == 1) {
        control->InsertList(control->GetNextIndex(), iPlaylist, true);
        return;
    }
    // Other modes, such as 3, skip this and append too.
    if (iMode == 2 && insertionPoint(index, target)) {
        target->InsertList(index, iPlaylist, true);
        return;
    }
    // Appended as a copy with its metadata.
    control->Append(iPlaylist->Clone(true), true);
}

} // namespace korvandi
