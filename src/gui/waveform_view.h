#pragma once

// The waveform view the on-air windows embed. The editing windows' library
// makes it (the on-air windows do not include that library's headers): it
// hands its maker over when it is registered, and a program without it has
// no waveform view.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/interfaced_object.h"
#include "core/base/time_value.h"
#include "gui/gui_options.h"

class QWidget;

namespace korvandi {

class IConfiguration;
class IInstanceData;
class IPlaylistItem;

class IWaveformView {
public:
    virtual ~IWaveformView() = default;
    // The view's widget, owned by the parent it was made with.
    virtual QWidget* Widget() = 0;
    // Shows the item's waveform; none shows nothing.
    virtual void SetItem(const TRef<IPlaylistItem>& iItem) = 0;
    // What the view draws besides the peaks (woVisible is its owner's).
    virtual void SetOptions(TWaveformOptions iOptions) = 0;
    // Colours, fonts and line widths from the keys iPrefix + "NormalColor",
    // ..., the sections searched in the order given.
    virtual void LoadSkin(IConfiguration& iConfig, std::string_view iCategory, std::string_view iPrefix,
                          const std::vector<std::string>& iSections) = 0;
    // The play position the view shows, in seconds (< 0: none). The view asks
    // it when it draws and on PositionTick, which its owner calls while the
    // position moves; none shows no position.
    virtual void SetPositionSource(std::function<TTimeValue()> iSource) = 0;
    // Redraws when the position moved by a pixel.
    virtual void PositionTick() = 0;
    // Whether the position's cursor stands where it would stand at iPosition
    // (no redraw would follow).
    virtual bool ShowsPositionAt(TTimeValue iPosition) const = 0;
};

// Makes a view as a child of iParent.
using TWaveformViewMaker = std::function<IWaveformView*(QWidget* iParent, const TRef<IInstanceData>& iInstance)>;

// Called once, when the library that makes the views is registered.
void SetWaveformViewMaker(TWaveformViewMaker iMaker);
// A new view owned by iParent; null when no library makes them.
IWaveformView* MakeWaveformView(QWidget* iParent, const TRef<IInstanceData>& iInstance);

} // namespace korvandi
