#pragma once

// The progress bar of a playing item (elapsed, remaining, outro and the ramp
// countdown) in the colours of the skin, and the spinning marker of the
// stutter cue mode. The on-air windows call these from their paint handlers.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>

#include "core/base/interface.h"
#include "core/base/time_value.h"
#include "core/base/value_conversions.h"
#include "gui/progress_bar_options.h"

class QPainter;

namespace korvandi {

class IAudioSource;
class IConfiguration;
class IInstanceData;
class IPlaylistItem;

struct TProgressBarColors {
    TColor Idle = 0;
    TColor Border = 0;
    TColor IdleBorder = 0;
    TColor Elapsed = 0;
    TColor Remain = 0;
    TColor Outro = 0;
    TColor Ramp1 = 0;
    TColor Ramp2 = 0;
    TColor Ramp3 = 0;
    TColor ElapsedRamp = 0;
};

// The on-air windows' progress bar colours before a skin changes them: button
// face when idle, black and grey borders, grey elapsed, lime remaining, green
// outro, red, orange and yellow ramps.
TProgressBarColors DefaultOnAirProgressBarColors();

// Each colour from the key "ProgressBar" + its name + "Color" of the section;
// a key the section lacks keeps the colour in ioColors.
void ReadProgressBarColorsFromSection(IConfiguration& iConfig, std::string_view iCategory,
                                      std::string_view iSection, TProgressBarColors& ioColors);
// iDefaults with the sections applied in order: a later section overrides the keys it holds.
TProgressBarColors ReadProgressBarColors(IConfiguration& iConfig, std::string_view iCategory,
                                         const std::vector<std::string>& iSections,
                                         const TProgressBarColors& iDefaults);

// What the bar of an item playing from a source shows, read from both.
struct TProgressBarTimes {
    TTimeValue Position = 0;
    TTimeValue Start = 0;
    TTimeValue End = 0;
    TTimeValue CueIn = 0;
    TTimeValue Outro = 0;
    std::array<TTimeValue, 3> Ramps{};

    bool operator==(const TProgressBarTimes&) const = default;
};

// The times of iItem playing from iSource, under their own locks; none
// without a cueable item and a cueable source (the bar is then idle).
// iInstance gives the global options (none when null).
std::optional<TProgressBarTimes> ReadProgressBarTimes(const TRef<IPlaylistItem>& iItem, IInstanceData* iInstance,
                                                      const TRef<IAudioSource>& iSource, bool iHookMode);

// Paints the bar from times read before: a window that copies what it shows
// paints from its copy and takes no lock.
void DrawProgressBar(const std::optional<TProgressBarTimes>& iTimes, bool iUseBitmap, TProgressBarOptions iOptions,
                     const TProgressBarColors& iColors, const QRect& iRect, QPainter& iCanvas);

// One rectangle of a bar, in the bar's own coordinates, and its colour.
struct TProgressBarFill {
    QRect Rect;
    TColor Color = 0;
    bool operator==(const TProgressBarFill&) const = default;
};

// The rectangles DrawProgressBar fills, in order, for a bar of iSize: two bars
// with the same fills look the same, so a window compares them to learn
// whether its bar needs painting.
std::vector<TProgressBarFill> ProgressBarFills(const std::optional<TProgressBarTimes>& iTimes,
                                               TProgressBarOptions iOptions, const TProgressBarColors& iColors,
                                               QSize iSize);
// The same into oFills, whose room is reused: a pass that only compares
// allocates nothing.
void ProgressBarFillsInto(const std::optional<TProgressBarTimes>& iTimes, TProgressBarOptions iOptions,
                          const TProgressBarColors& iColors, QSize iSize, std::vector<TProgressBarFill>& oFills);
// Paints fills that ProgressBarFills made for the size of iRect into iRect.
void DrawProgressBar(const std::vector<TProgressBarFill>& iFills, const QRect& iRect, QPainter& iCanvas);
// The part of a bar that looks different when its fills go from iShown to
// iNext: the bounds of the fills that differ (of all fills when their number
// differs); empty when the bar looks the same. Fills are painted in order, so
// a pixel outside every changed fill keeps its colour.
QRect ChangedProgressBarRect(const std::vector<TProgressBarFill>& iShown,
                             const std::vector<TProgressBarFill>& iNext);
std::vector<TProgressBarFill> ProgressBarFills(const TRef<IPlaylistItem>& iItem, IInstanceData* iInstance,
                                               const TRef<IAudioSource>& iSource, bool iHookMode,
                                               TProgressBarOptions iOptions, const TProgressBarColors& iColors,
                                               QSize iSize);

// Paints the bar of iItem playing from iSource into iRect. Without a cueable
// item and a cueable source the bar is idle (a framed Idle rectangle). With
// iUseBitmap the bar is composed off-screen and copied in one step. iInstance
// gives the global options (none when null). Nothing is painted outside iRect.
void DrawProgressBar(const TRef<IPlaylistItem>& iItem, IInstanceData* iInstance,
                     const TRef<IAudioSource>& iSource, bool iUseBitmap, bool iHookMode,
                     TProgressBarOptions iOptions, const TProgressBarColors& iColors, const QRect& iRect,
                     QPainter& iCanvas);

// Twelve grey spokes around iCentre from iSize / 2 to iSize pixels out;
// advancing iPhase turns the pattern.
void DrawStutterMarker(QPainter& iCanvas, QPoint iCentre, int iSize, int iPhase);

} // namespace korvandi
