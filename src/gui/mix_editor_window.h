#pragma once

// The mix editor as the on-air windows reach it. The editing windows' library
// makes it (the on-air windows do not include that library's headers): it
// hands its maker over when it is registered, and a program without it has
// no mix editor.
//
// Everything here runs on the GUI thread.

#include <functional>

#include "core/base/interfaced_object.h"

class QWidget;

namespace korvandi {

class IInstanceData;
class IPlaylist;

class IMixEditorWindow {
public:
    virtual ~IMixEditorWindow() = default;
    // The window, owned by the owner it was made with.
    virtual QWidget* Widget() = 0;
    // Edits the transitions of the playlist's items from now on.
    virtual void SetPlaylist(const TRef<IPlaylist>& iPlaylist) = 0;
};

// Makes a hidden mix editor owned by iOwner.
using TMixEditorWindowMaker = std::function<IMixEditorWindow*(QWidget* iOwner, const TRef<IInstanceData>& iInstance)>;

// Called once, when the library that makes the mix editor is registered.
void SetMixEditorWindowMaker(TMixEditorWindowMaker iMaker);
// A new mix editor; null when no library makes one.
IMixEditorWindow* MakeMixEditorWindow(QWidget* iOwner, const TRef<IInstanceData>& iInstance);

} // namespace korvandi
