#pragma once

// What a player window needs of the cue editor it opens while its player
// pre-listens: the editors are made through the factory's cue editor
// category (the on-air windows do not include the editing windows' headers)
// and bound to the loaded item and the player's PFL output through this.

#include "core/base/interfaced_object.h"

namespace korvandi {

class IPlaylistItem;
class ISourceControl;

class IPFLCueEditor {
public:
    virtual ~IPFLCueEditor() = default;
    // Binds the item and the PFL output; none and none detach them before
    // the editor goes.
    virtual void BindPFL(const TRef<IPlaylistItem>& iItem, const TRef<ISourceControl>& iControl) = 0;
};

} // namespace korvandi
