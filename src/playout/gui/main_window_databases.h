#pragma once

// TMainWindowDatabases: the on-air main window's "Database" command. It keeps
// the list of the instance's own music databases that ask for the button,
// read again whenever the database list reports, and the database program's
// main window over each one opened in this process; "Database" toggles the
// window of the only one or drops down the menu of several.

#include <functional>
#include <utility>
#include <vector>

#include "core/contracts/database_contracts.h"
#include "playout/gui/main_window_parts.h"

namespace korvandi {

class TMainWindowDatabases {
public:
    // iShowCommand shows or hides the command and its toolbar entry;
    // iUpdateActionStates runs after a window was shown or hidden.
    TMainWindowDatabases(TMainWindowLinks iLinks, std::function<void(bool)> iShowCommand,
                         std::function<void()> iUpdateActionStates);
    ~TMainWindowDatabases();

    void UpdateDatabases();
    void ToggleDatabaseWindow(int iIndex);
    void DatabaseExecute();
    // The window of the listed database iIndex; none before it was opened.
    QWidget* DatabaseWindow(int iIndex) const;
    int Count() const { return static_cast<int>(fDatabases.size()); }
    // Frees the windows and forgets the list: before the instance shuts down
    // the connections under them.
    void Clear();

private:
    void FreeDatabaseWindows();

    TMainWindowLinks fLinks;
    std::function<void(bool)> fShowCommand;
    std::function<void()> fUpdateActionStates;
    std::vector<TRef<IDatabase>> fDatabases;
    // Each without parent (a taskbar button of its own), freed by the part.
    std::vector<std::pair<TRef<IDatabase>, QWidget*>> fDatabaseWindows;
};

} // namespace korvandi
