#pragma once

// The event scheduler dialog as the on-air windows reach it (the next-event
// box, the main window's Events command, a playlist view's EVENTS command).
// The dialog embeds the action list editor of the configuration windows, a
// library above this one, which installs it when it registers; until then
// EventSchedulerInstalled answers false and the windows keep their entries
// hidden.
//
// Everything here runs on the GUI thread.

#include <functional>

#include "core/contracts/playout_contracts.h"
#include "core/object/instance_data.h"

class QWidget;

namespace korvandi {

// Runs the modal scheduler over iList, whose actions run for playlist
// iPlaylist (from 0), and frees it when it closes.
using TEventSchedulerDialog = std::function<void(QWidget* iOwner, int iPlaylist, const TRef<IEventList>& iList,
                                                 const TRef<IInstanceData>& iInstance)>;

void InstallEventScheduler(TEventSchedulerDialog iDialog);
bool EventSchedulerInstalled();

// The scheduler over the playlist's event list; false, showing nothing,
// without a list or without the dialog.
bool ShowEventScheduler(QWidget* iOwner, int iPlaylist, const TRef<IEventList>& iList,
                        const TRef<IInstanceData>& iInstance);

} // namespace korvandi
