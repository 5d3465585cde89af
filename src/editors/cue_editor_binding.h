#pragma once

// What a cue editor form offers the windows that host it: the item property
// page "Cue Editor" makes the first cue editor class of kCueEditorCategory
// through the factory and talks to the form through this interface, which
// the cue editor forms implement beside their form base.

#include <functional>

#include "core/contracts/playlist_contracts.h"

namespace korvandi {

class ISourceControl;

class ICueEditorBinding {
public:
    virtual ~ICueEditorBinding() = default;
    // Binds the item (none unbinds) and forgets the source control.
    virtual void SetItem(const TRef<IPlaylistItem>& iItem) = 0;
    virtual void SetSourceControl(const TRef<ISourceControl>& iSourceControl) = 0;
    // Asked when a transport action needs a source control and none is bound;
    // the answer is bound as by SetSourceControl.
    virtual void SetOnWantSourceControl(std::function<TRef<ISourceControl>()> iHandler) = 0;
    // Forgets the position kept while no source control is bound.
    virtual void ResetPosition() = 0;
};

} // namespace korvandi
