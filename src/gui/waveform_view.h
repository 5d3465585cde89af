#pragma once

// The waveform view the on-air windows embed. The editing windows' library
// makes it (the on-air windows do not include that library's headers): it
// hands its maker over when it is registered, and a program without it has
// no waveform view.

#include <functional>

#include "core/base/interfaced_object.h"

class QWidget;

namespace korvandi {

class IInstanceData;
class IPlaylistItem;

class IWaveformView {
public:
    virtual ~IWaveformView() = default;
    // The view's widget, owned by the parent it was made with.
    virtual QWidget* Widget() = 0;
    // Shows the item's waveform; none shows nothing.
    virtual void SetItem(const TRef<IPlaylistItem>& iItem) = 0;
};

// Makes a view as a child of iParent.
using TWaveformViewMaker = std::function<IWaveformView*(QWidget* iParent, const TRef<IInstanceData>& iInstance)>;

// Called once, when the library that makes the views is registered.
void SetWaveformViewMaker(TWaveformViewMaker iMaker);
// A new view owned by iParent; null when no library makes them.
IWaveformView* MakeWaveformView(QWidget* iParent, const TRef<IInstanceData>& iInstance);

} // namespace korvandi
