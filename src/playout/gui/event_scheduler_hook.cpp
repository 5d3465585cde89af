#include "playout/gui/event_scheduler_hook.h"

#include <utility>

namespace korvandi {

namespace {

// Written once at registration, before any window runs, and read on the GUI thread.
TEventSchedulerDialog& Dialog() {
    static TEventSchedulerDialog dialog;
    return dialog;
}

} // namespace

void InstallEventScheduler(TEventSchedulerDialog iDialog) {
    Dialog() = std::move(iDialog);
}

bool EventSchedulerInstalled() {
    return static_cast<bool>(Dialog());
}

bool ShowEventScheduler(QWidget* iOwner, int iPlaylist, const TRef<IEventList>& iList,
                        const TRef<IInstanceData>& iInstance) {
    if (!Dialog() || !iList) return false;
    Dialog()(iOwner, iPlaylist, iList, iInstance);
    return true;
}

} // namespace korvandi
