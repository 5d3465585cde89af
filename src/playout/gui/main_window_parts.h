#pragma once

// What the parts of the on-air main window (its desktop commands, its
// commands and toolbar, its database windows) are handed by the window that
// owns them: the window as the parent of their actions, menus and dialogs,
// the window's toolbar and options, and the few window-wide passes they ask
// for.

#include <functional>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "core/base/interfaced_object.h"
#include "core/object/instance_data.h"
#include "gui/gui_options.h"

class QToolBar;

namespace korvandi {

class TPlaybackEngine;

struct TMainWindowLinks {
    QWidget* Window = nullptr;
    TRef<IInstanceData> Instance;
    // The engine the window made; it outlives the parts' use of it.
    TPlaybackEngine* Engine = nullptr;
    QToolBar* Toolbar = nullptr;
    TMainFormOptions Options;
    // The playlist windows, one per playlist (none where a playlist has none).
    const std::vector<QWidget*>* PlaylistForms = nullptr;
    // The cart wall window; none while it does not exist.
    std::function<QWidget*()> CartWall;
};

// An action of the window ("acSaveDesktop" ...) or a toolbar entry ("tbNew" ...) by name.
inline QAction* WindowCommand(const QWidget* iWindow, const char* iName) {
    return iWindow->findChild<QAction*>(iName);
}

// A pop-up menu of the window ("mnuOpen" ...) by name.
inline QMenu* WindowPopupMenu(const QWidget* iWindow, const char* iName) {
    return iWindow->findChild<QMenu*>(iName);
}

} // namespace korvandi
