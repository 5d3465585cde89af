#pragma once

// What the waveform views share: the colour scheme with its fonts and line
// widths, the drawing of one item's waveform into a rectangle of an image,
// and the timeline under it. The peaks go in as scanline writes, one pass
// over the rows; only the few lines, polygons and texts on top are painted.

#include <QFont>
#include <QImage>
#include <QRect>

#include <array>
#include <string>
#include <vector>

#include "audio/tools/peak_analyzer.h"
#include "core/base/enums_item.h"
#include "core/config/configuration.h"
#include "gui/gui_options.h"

namespace korvandi {

class IEnvelope;
class IInstanceData;
class IPlaylistItem;

enum TWaveformColor : uint8_t {
    wcInactive,
    wcInactiveBorder,
    wcBackground,
    wcNormal,
    wcFocused,
    wcCue,
    wcPlayed,
    wcCueData,
    wcPosition,
    wcEnvelope,
    wcEnvelopeLine,
    wcEnvelopeBox,
    wcTimeline,
    wcTimelineBackground,
    wcTitle,
    wcTitleBackground,
};
template <> inline constexpr int EnumCount<TWaveformColor> = wcTitleBackground + 1;

enum TWaveformFont : uint8_t { wfCuePosition, wfTimeline, wfTitle };
template <> inline constexpr int EnumCount<TWaveformFont> = wfTitle + 1;

// The options a display starts with: position line, cue data with labels and
// positions, fade and volume envelopes, timeline, scroll bar.
inline constexpr TWaveformOptions kDefaultWaveformOptions = TWaveformOptions::FromMask(3060);

inline constexpr const char* kDataLengthMismatch = "Data array length does not match drawing rect size";

class TWaveformSkin {
public:
    TWaveformSkin();

    TColor GetColor(TWaveformColor iColor) const { return fColors[iColor]; }
    void SetColor(TWaveformColor iColor, TColor iValue) { fColors[iColor] = iValue; }
    const TFontDesc& GetFont(TWaveformFont iFont) const { return fFonts[iFont]; }
    QFont GetQFont(TWaveformFont iFont) const;
    int GetEnvelopeLineWidth() const { return fEnvelopeLineWidth; }
    int GetPositionLineWidth() const { return fPositionLineWidth; }

    // Keys: prefix + the colour's name + "Color" ("NormalColor"), prefix +
    // the font's name ("Timeline" for the "TimelineFont..." keys), prefix +
    // "EnvelopeLineWidth" and "PositionLineWidth"; the sections are searched
    // in the order given, the current values are the defaults.
    void LoadFromConfig(IConfiguration& iConfig, std::string_view iCategory, std::string_view iPrefix,
                        const std::vector<std::string>& iSections);

private:
    std::array<TColor, EnumCount<TWaveformColor>> fColors;
    std::array<TFontDesc, EnumCount<TWaveformFont>> fFonts;
    int fEnvelopeLineWidth = 2;
    int fPositionLineWidth = 2;
};

// What DrawWaveform draws of one item.
struct TWaveformDrawing {
    // The instance's global options and default fade duration; none: defaults.
    IInstanceData* Instance = nullptr;
    TRef<IPlaylistItem> Item;
    // One peak per column of the rectangle.
    const TSingleArray* Data = nullptr;
    // An envelope being edited, drawn instead of the item's.
    TRef<IEnvelope> Envelope;
    // A cue marker being dragged: its position replaces the item's; none when < 0.
    TCuePositionType PreviewType = ptCueIn;
    TTimeValue PreviewPosition = -1;
    bool Focused = false;
    // The play position in seconds; none when < 0.
    TTimeValue Position = -1;
    double PixelsPerSecond = 0;
    // The time at the rectangle's left edge.
    TTimeValue ViewStart = 0;
    TWaveformOptions Options = kDefaultWaveformOptions;
};

// Draws the item into iRect of iImage (a 32-bit image); nothing outside it.
// Raises kDataLengthMismatch when the data do not have one value per column.
void DrawWaveform(QImage& iImage, const QRect& iRect, const TWaveformDrawing& iDrawing,
                  const TWaveformSkin& iSkin);

// A label beside a marker's line: the marker's name at the top of the
// waveform or its time at the bottom.
struct TCueLabel {
    int LineX = 0;
    // The text's box.
    QSize Size;
    bool RightOfLine = false;
    // In rows counted up from the bottom, else down from the top.
    bool FromBottom = false;
    // Where it goes, set by PlaceCueLabels.
    QRect Rect;
};

// Places the labels inside iArea's rows so that none covers another, the
// leftmost line's first: a label stays beside its line in the first free
// row, else goes to the other side of its line in the first free row, and
// where every row is taken on both sides it moves right in its first row
// past those in its way.
void PlaceCueLabels(std::vector<TCueLabel>& ioLabels, const QRect& iArea);

// The step between timeline labels at a resolution, for labels iLabelWidth
// pixels wide: a whole number of hours, a divisor of 60 minutes or seconds,
// or a divisor of 1000 milliseconds.
TTimeValue TimelineStep(double iPixelsPerSecond, int iLabelWidth);

// The timeline of a view scrolled iScroll pixels, whose time 0 lies at
// iOrigin seconds, into the whole image; the play position (seconds) when >= 0.
void DrawTimeline(QImage& iImage, const TWaveformSkin& iSkin, int iScroll, TTimeValue iOrigin,
                  TTimeValue iPosition, double iPixelsPerSecond);

// Fills a rectangle of a 32-bit image row by row.
void FillImageRect(QImage& iImage, const QRect& iRect, TColor iColor);

} // namespace korvandi
