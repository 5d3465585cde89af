// The on-air window's "Database" command: the database program's main window
// over each of the instance's own music databases that asks for the button,
// opened in this process.

#include <QCursor>
#include <QMenu>
#include <QToolButton>
#include <QToolBar>

#include "core/instance/database_list.h"
#include "core/object/base_list.h"
#include "core/object/update_object.h"
#include "core/object/observable.h"
#include "gui/database_window.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"
#include "playout/gui/main_form.h"

namespace korvandi {

void TMainForm::UpdateDatabases() {
    fDatabases.clear();
    if (const TRef<IDatabaseList> list = fInstance->GetDatabases()) {
        TReadBracket read(*list);
        for (int i = 0; i < list->GetCount(); ++i)
            if (const TRef<IDatabase> database = list->GetItem(i); IsDatabaseWindowListed(database))
                fDatabases.push_back(database);
    }
    QMenu* menu = PopupMenu("mnuDatabases");
    QAction* command = Command("acDatabase");
    menu->clear();
    const auto showCommand = [this, command](bool iVisible) {
        command->setVisible(iVisible);
        // The toolbar entry has no skin key of its own: it follows the command.
        for (auto& [entry, visible] : fToolbarSkin)
            if (entry == Command("tbDatabase")) visible = iVisible;
        SyncToolbarEntries();
    };
    if (fDatabases.empty()) {
        FreeDatabaseWindows();
        showCommand(false);
        return;
    }
    showCommand(true);
    // A window whose database left the list goes with it.
    for (auto it = fDatabaseWindows.begin(); it != fDatabaseWindows.end();) {
        if (std::find(fDatabases.begin(), fDatabases.end(), it->first) == fDatabases.end()) {
            delete it->second;
            it = fDatabaseWindows.erase(it);
        } else {
            ++it;
        }
    }
    for (size_t i = 0; i < fDatabases.size(); ++i) {
        QAction* entry = menu->addAction(Text(fDatabases[i]->GetCaption()));
        entry->setCheckable(true);
        connect(entry, &QAction::triggered, this,
                [this, i] { GuardGuiCall([this, i] { ToggleDatabaseWindow(static_cast<int>(i)); }); });
    }
    // One database: a plain button that shows whether its window is up;
    // several: a drop-down button with the menu.
    QAction* entry = Command("tbDatabase");
    const bool several = fDatabases.size() > 1;
    entry->setMenu(several ? menu : nullptr);
    if (auto* button = qobject_cast<QToolButton*>(fToolbar->widgetForAction(entry)))
        button->setPopupMode(several ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    command->setCheckable(!several);
    if (several) command->setChecked(false);
    UpdateActionStates();
}

QWidget* TMainForm::DatabaseWindow(int iIndex) const {
    if (iIndex < 0 || iIndex >= static_cast<int>(fDatabases.size())) return nullptr;
    for (const auto& [database, window] : fDatabaseWindows)
        if (database == fDatabases[static_cast<size_t>(iIndex)]) return window;
    return nullptr;
}

void TMainForm::ToggleDatabaseWindow(int iIndex) {
    if (iIndex < 0 || iIndex >= static_cast<int>(fDatabases.size())) return;
    QWidget* window = DatabaseWindow(iIndex);
    if (!window) {
        window = MakeDatabaseWindow(fDatabases[static_cast<size_t>(iIndex)], fInstance);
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
    UpdateActionStates();
}

void TMainForm::DatabaseExecute() {
    if (fDatabases.size() == 1) {
        ToggleDatabaseWindow(0);
        return;
    }
    QMenu* menu = PopupMenu("mnuDatabases");
    QWidget* button = fToolbar->widgetForAction(Command("tbDatabase"));
    menu->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

void TMainForm::FreeDatabaseWindows() {
    for (auto& [database, window] : fDatabaseWindows)
        delete window;
    fDatabaseWindows.clear();
}

} // namespace korvandi
