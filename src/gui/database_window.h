#pragma once

// The database program's main window as the on-air program opens it in its
// own process, from its "Database" command. The database program's library
// makes it (the on-air windows do not include that library's headers): it
// hands its hooks over when it is registered; a program without it lists no
// databases there.
//
// Everything here runs on the GUI thread.

#include <functional>

#include "core/base/interface.h"

class QWidget;

namespace korvandi {

class IDatabase;
class IInstanceData;

struct TDatabaseWindowHooks {
    // Whether the database gets a window in the on-air program: an enabled
    // connection of the program's own music database that asks for the button.
    std::function<bool(const TRef<IDatabase>& iDatabase)> Listed;
    // A hidden window over the database, without parent: it has a taskbar
    // button of its own. The caller frees it.
    std::function<QWidget*(const TRef<IDatabase>& iDatabase, const TRef<IInstanceData>& iInstance)> Make;
};

// Called once, when the library that makes the window is registered.
void SetDatabaseWindowHooks(TDatabaseWindowHooks iHooks);
bool IsDatabaseWindowListed(const TRef<IDatabase>& iDatabase);
// A new window; null when no library makes one.
QWidget* MakeDatabaseWindow(const TRef<IDatabase>& iDatabase, const TRef<IInstanceData>& iInstance);

} // namespace korvandi
