/*
 * Turns the instance's database list into the state of one toolbar command and a set of windows
 * made on demand. UpdateDatabases rebuilds the list and the pop-up menu together, so the positions
 * held by the menu entries match the list, and drops windows whose database is gone. Clicks arrive
 * by position at ToggleDatabaseWindow, which finds the window by its database or makes it. The
 * actions and the menu must exist beforehand, because they are looked up by name.
 */
#include "playout/gui/main_window_databases.h"

#include <algorithm>

#include <QCursor>
#include <QMenu>
#include <QToolButton>
#include <QToolBar>

#include "core/instance/database_list.h"
#include "core/object/base_list.h"
#include "core/object/observable.h"
#include "core/object/update_object.h"
#include "gui/database_window.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"

namespace korvandi {

TMainWindowDatabases::TMainWindowDatabases(TMainWindowLinks iLinks, std::function<void(bool)> iShowCommand,
                                           std::function<void()> iUpdateActionStates)
    : fLinks(std::move(iLinks)), fShowCommand(std::move(iShowCommand)),
      fUpdateActionStates(std::move(iUpdateActionStates)) {}

TMainWindowDatabases::~TMainWindowDatabases() {
    FreeDatabaseWindows();
}

void TMainWindowDatabases::UpdateDatabases() {
    fDatabases.clear();
    // An absent database list counts as an empty one. The read bracket covers only this scan and
    // ends before menus and windows are touched.
    if (const TRef<IDatabaseList> list = fLinks.Instance->GetDatabases()) {
        TReadBracket read(*list);
        for (int i = 0; i < list->GetCount(); ++i)
            if (const TRef<IDatabase> database = list->GetItem(i); IsDatabaseWindowListed(database))
                fDatabases.push_back(database);
    }
    QMenu* menu = WindowPopupMenu(fLinks.Window, "mnuDatabases");
    QAction* command = WindowCommand(fLinks.Window, "acDatabase");
    menu->clear();
    if (fDatabases.empty()) {
        FreeDatabaseWindows();
        fShowCommand(false);
        return;
    }
    fShowCommand(true);
    // A window whose database left the list goes with it.
    for (auto it = fDatabaseWindows.begin(); it != fDatabaseWindows.end();) {
        if (std::find(fDatabases.begin(), fDatabases.end(), it->first) == fDatabases.end()) {
            // The window goes before its pair, so the pair's reference to the database outlasts
            // the window over it.
            delete it->second;
            it = fDatabaseWindows.erase(it);
        } else {
            ++it;
        }
    }
    for (size_t i = 0; i < fDatabases.size(); ++i) {
        QAction* entry = menu->addAction(Text(fDatabases[i]->GetCaption()));
        entry->setCheckable(true);
        // The entry holds a position, not a database. That works because menu->clear() above
        // removes the old entries whenever the list is read again.
        QObject::connect(entry, &QAction::triggered, fLinks.Window, [this, i] {
            GuardGuiCall([this, i] { ToggleDatabaseWindow(static_cast<int>(i)); });
        });
    }
    // One database: a plain button that shows whether its window is up;
    // several: a drop-down button with the menu.
    QAction* entry = WindowCommand(fLinks.Window, "tbDatabase");
    const bool several = fDatabases.size() > 1;
    entry->setMenu(several ? menu : nullptr);
    if (auto* button = qobject_cast<QToolButton*>(fLinks.Toolbar->widgetForAction(entry)))
        button->setPopupMode(several ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    command->setCheckable(!several);
    if (several) command->setChecked(false);
    fUpdateActionStates();
}

// Windows are matched by database because positions shift: with A and B listed and a window over
// B, index 1 finds it; once A has left, index 0 finds that same window.
QWidget* TMainWindowDatabases::DatabaseWindow(int iIndex) const {
    if (iIndex < 0 || iIndex >= static_cast<int>(fDatabases.size())) return nullptr;
    for (const auto& [database, window] : fDatabaseWindows)
        if (database == fDatabases[static_cast<size_t>(iIndex)]) return window;
    return nullptr;
}

void TMainWindowDatabases::ToggleDatabaseWindow(int iIndex) {
    // Clear empties the list but not the menu, so an entry still there can deliver a position past
    // the end.
    if (iIndex < 0 || iIndex >= static_cast<int>(fDatabases.size())) return;
    QWidget* window = DatabaseWindow(iIndex);
    if (!window) {
        window = MakeDatabaseWindow(fDatabases[static_cast<size_t>(iIndex)], fLinks.Instance);
        if (!window) return;
        fDatabaseWindows.emplace_back(fDatabases[static_cast<size_t>(iIndex)], window);
    }
    if (window->isVisible()) {
        window->hide();
    } else {
        window->show();
        window->raise();
        window->activateWindow();
    }
    fUpdateActionStates();
}

void TMainWindowDatabases::DatabaseExecute() {
    if (fDatabases.size() == 1) {
        ToggleDatabaseWindow(0);
        return;
    }
    QMenu* menu = WindowPopupMenu(fLinks.Window, "mnuDatabases");
    QWidget* button = fLinks.Toolbar->widgetForAction(WindowCommand(fLinks.Window, "tbDatabase"));
    // popup returns at once; the chosen entry's own handler toggles the window. Without a toolbar
    // button the menu opens at the mouse pointer.
    menu->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

void TMainWindowDatabases::Clear() {
    FreeDatabaseWindows();
    fDatabases.clear();
}

void TMainWindowDatabases::FreeDatabaseWindows() {
    for (auto& [database, window] : fDatabaseWindows)
        delete window;
    // Emptying the vector keeps a second call, as from the destructor after Clear, from deleting
    // the windows twice.
    fDatabaseWindows.clear();
}

} // namespace korvandi
