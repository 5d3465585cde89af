/*
 * Keeps the hooks that make and list database windows and forwards to them; without the hook or
 * without a database the answers are false and null.
 */
#include "gui/database_window.h"

#include "gui/maker_slot.h"

namespace korvandi {

namespace {

TMakerSlot<TDatabaseWindowHooks>& Hooks() {
    static TMakerSlot<TDatabaseWindowHooks> hooks;
    return hooks;
}

} // namespace

void SetDatabaseWindowHooks(TDatabaseWindowHooks iHooks) {
    Hooks().Set(std::move(iHooks));
}

bool IsDatabaseWindowListed(const TRef<IDatabase>& iDatabase) {
    // Works on a copy, so the called function stays alive for the whole call.
    const TDatabaseWindowHooks hooks = Hooks().Get();
    return hooks.Listed && iDatabase && hooks.Listed(iDatabase);
}

QWidget* MakeDatabaseWindow(const TRef<IDatabase>& iDatabase, const TRef<IInstanceData>& iInstance) {
    const TDatabaseWindowHooks hooks = Hooks().Get();
    return hooks.Make && iDatabase ? hooks.Make(iDatabase, iInstance) : nullptr;
}

} // namespace korvandi
