/*
 * Replaces three entries of the shared playlist makers by changing a copy and setting it back,
 * which leaves the other entries alone.
 */
#include "playout/playout_model.h"

#include "core/playlist_makers.h"
#include "playout/action_list.h"
#include "playout/event_list.h"

namespace korvandi {

void RegisterPlayoutModel() {
    TPlaylistMakers makers = PlaylistMakers();
    makers.CreateActionList = &CreateActionList;
    makers.CreateEventList = &CreateEventList;
    makers.CreateEventListItem = &CreateEventListItem;
    SetPlaylistMakers(std::move(makers));
}

} // namespace korvandi
