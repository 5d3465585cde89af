/*
 * Turns the times of a playing item into a list of coloured rectangles and paints that list.
 * ReadProgressBarTimes copies the times from the item and its source, ProgressBarFillsInto turns
 * them into fills through FillBar, and DrawProgressBar paints the fills, directly or over an
 * off-screen image. Later fills cover earlier ones, so the order of the list is part of the
 * picture and both the painting and the comparison in ChangedProgressBarRect rely on it. The
 * colours come from defaults that configuration sections override key by key. The stutter marker
 * is drawn on its own and shares nothing with the bar.
 */
#include "gui/progress_bar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include "core/config/configuration.h"
#include "core/contracts/audio_contracts.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/instance_data.h"
#include "gui/colors.h"

namespace korvandi {

namespace {

// Ties a configuration key to the colour it fills through a pointer to member, so one loop can
// read all the colours.
struct TColorKey {
    const char* Key;
    TColor TProgressBarColors::*Field;
};

// A new colour needs a row here and a larger array size; a size without its row would leave an
// entry with a null key and a null member pointer.
constexpr std::array<TColorKey, 10> kColorKeys = {{
    {"ProgressBarIdleColor", &TProgressBarColors::Idle},
    {"ProgressBarBorderColor", &TProgressBarColors::Border},
    {"ProgressBarIdleBorderColor", &TProgressBarColors::IdleBorder},
    {"ProgressBarElapsedColor", &TProgressBarColors::Elapsed},
    {"ProgressBarRemainColor", &TProgressBarColors::Remain},
    {"ProgressBarOutroColor", &TProgressBarColors::Outro},
    {"ProgressBarRamp1Color", &TProgressBarColors::Ramp1},
    {"ProgressBarRamp2Color", &TProgressBarColors::Ramp2},
    {"ProgressBarRamp3Color", &TProgressBarColors::Ramp3},
    {"ProgressBarElapsedRampColor", &TProgressBarColors::ElapsedRamp},
}};

// The integer part of iValue, kept within [iLow, iHigh]; iLow for a value
// that is not a number (a zero span divided).
int TruncWithin(double iValue, int iLow, int iHigh) {
    // The tests are negated on purpose: NaN fails every comparison, so it returns here, where
    // iValue <= iLow would let it through to the cast. Both limits also keep the cast from a value
    // too large for an int.
    if (!(iValue > iLow)) return iLow;
    if (!(iValue < iHigh)) return iHigh;
    return static_cast<int>(std::trunc(iValue));
}

// The fills of a bar in its own coordinates (0, 0, width, height), right and
// bottom exclusive; every fill is kept inside the bar.
class TBarPainter {
public:
    TBarPainter(std::vector<TProgressBarFill>& oFills, int iWidth, int iHeight)
        : fFills(oFills), fWidth(iWidth), fHeight(iHeight) {}

    void Fill(int iLeft, int iTop, int iRight, int iBottom, TColor iColor) {
        // Clamping cuts what sticks out: in a bar 100 wide, a fill from 90 to 120 covers 90 to
        // 100.
        iLeft = std::clamp(iLeft, 0, fWidth);
        iRight = std::clamp(iRight, 0, fWidth);
        iTop = std::clamp(iTop, 0, fHeight);
        iBottom = std::clamp(iBottom, 0, fHeight);
        // Empty fills are dropped, so the number of fills varies with the times and the size;
        // ChangedProgressBarRect has a case for that.
        if (iRight <= iLeft || iBottom <= iTop) return;
        fFills.push_back({QRect(iLeft, iTop, iRight - iLeft, iBottom - iTop), iColor});
    }
    // A one-pixel outline in iPen filled with iBrush.
    void Frame(int iLeft, int iTop, int iRight, int iBottom, TColor iPen, TColor iBrush) {
        // Two fills, the inner over the outer. In a bar one or two pixels wide or high the inner
        // one is empty and only iPen shows.
        Fill(iLeft, iTop, iRight, iBottom, iPen);
        Fill(iLeft + 1, iTop + 1, iRight - 1, iBottom - 1, iBrush);
    }

private:
    std::vector<TProgressBarFill>& fFills;
    int fWidth;
    int fHeight;
};

// The times stay on the item's own time line; FillBar subtracts Start. In hook mode the bar runs
// from hook-in to hook-out, or to the duration when no hook-out is set, and with the fade option
// no further than the hook fade.
TProgressBarTimes ReadBarTimes(IPlaylistItem& iItem, IInstanceData* iInstance, IAudioSource& iSource,
                               bool iHookMode) {
    TProgressBarTimes times;
    times.Position = iSource.GetPosition();
    if (iHookMode) {
        times.Start = iItem.GetCuePosition(ptHookIn);
        const TTimeValue duration = iItem.GetDuration();
        const TTimeValue hookOut = iItem.GetCuePosition(ptHookOut);
        times.End = hookOut > 0 ? std::min(hookOut, duration) : duration;
        const TTimeValue hookFade = iItem.GetCuePosition(ptHookFade);
        if (iInstance && iInstance->GetOptions().Contains(goFadeOutEffectiveEnd) && hookFade > 0)
            times.End = std::min(times.End, hookFade);
    } else {
        times.Start = iItem.GetCuePosition(ptCueIn);
        times.End = iItem.GetEffectiveDisplayEnd();
    }
    // Read in both modes, because the ramp countdown starts from the cue-in even when Start is the
    // hook-in.
    times.CueIn = iItem.GetCuePosition(ptCueIn);
    const TTimeValue outro = iItem.GetCuePosition(ptOutro);
    // An unset outro becomes End, which FillBar takes as no outro to paint; a later one is cut to
    // End.
    times.Outro = outro > 0 ? std::min(outro, times.End) : times.End;
    times.Ramps = {iItem.GetCuePosition(ptRamp1), iItem.GetCuePosition(ptRamp2),
                   iItem.GetCuePosition(ptRamp3)};
    return times;
}

// Adds the ramp countdown first, if one is due, then the main bar below it or, without a ramp,
// over the whole height. Once the last ramp is passed, the main bar takes the full height again.
void FillBar(const TProgressBarTimes& iTimes, TProgressBarOptions iOptions, const TProgressBarColors& iColors,
              int iWidth, int iHeight, std::vector<TProgressBarFill>& oFills) {
    TBarPainter bar(oFills, iWidth, iHeight);
    const std::array<TColor, 3> rampColors = {iColors.Ramp1, iColors.Ramp2, iColors.Ramp3};
    const TTimeValue position = iTimes.Position;
    bool drawMain = true;
    int mainTop = 0;

    if (iOptions.Contains(pboRamp)) {
        const bool nearest = iOptions.Contains(pboNearestRamp);
        TTimeValue rampEnd = 0;
        TTimeValue lastRamp = iTimes.CueIn;
        int nextRamp = -1;
        for (int i = 0; i < 3; ++i) {
            const TTimeValue ramp = iTimes.Ramps[i];
            if (ramp <= 0) continue;
            if (nearest) {
                // Looks for the smallest ramp still ahead, whatever the order of the ramps. With
                // ramps 5, 10 and 20, cue-in 0 and position 7.5, rampEnd is 10, nextRamp 1 and
                // lastRamp 5; without the nearest option rampEnd is 20.
                if (ramp > position && (nextRamp < 0 || ramp < rampEnd)) {
                    rampEnd = ramp;
                    nextRamp = i;
                }
                if (ramp > iTimes.CueIn && ramp <= position && ramp > lastRamp) lastRamp = ramp;
            } else if (ramp > rampEnd) {
                rampEnd = ramp;
            }
        }
        rampEnd = std::min(rampEnd, iTimes.End);
        // A ramp that is passed, or not beyond Start, shows no countdown. The test also ensures
        // that rampEnd can be divided by and that nextRamp is a valid index below.
        if (rampEnd > 0 && rampEnd > position && rampEnd > iTimes.Start && (!nearest || nextRamp >= 0)) {
            int rampBottom = iHeight;
            if (iOptions.Contains(pboSplit)) {
                // The two halves share one row, so a single border line separates them: a height
                // of 20 gives ramp rows 0 to 10 and a main bar from row 10.
                rampBottom = iHeight / 2 + 1;
                mainTop = rampBottom - 1;
            } else {
                drawMain = false;
            }
            // The inside starts in the elapsed colour; the fills below cover only the part still
            // to come, from its left edge to the right border.
            bar.Frame(0, 0, iWidth, rampBottom, iColors.Border, iColors.ElapsedRamp);
            const int innerTop = 1, innerRight = iWidth - 1, innerBottom = rampBottom - 1;
            if (nearest) {
                // Counts from the last ramp passed (or the cue-in) to the next one.
                const TTimeValue span = rampEnd - lastRamp;
                // With width 102, lastRamp 5, rampEnd 10 and position 7.5, x is 50: columns 1 to
                // 50 stay elapsed and the ramp colour starts at 51. A position before lastRamp
                // gives 0.
                const int x =
                    span > 0 ? TruncWithin((position - lastRamp) / span * (iWidth - 2), 0, iWidth) : 0;
                bar.Fill(x + 1, innerTop, innerRight, innerBottom, rampColors[nextRamp]);
            } else {
                // Each ramp's colour covers the stretch up to that ramp.
                const auto scale = [&](TTimeValue iTime) {
                    // The added 1 steps over the left border. A time at or past rampEnd gives
                    // iWidth + 1, and Fill drops what would start there.
                    return TruncWithin(std::min(iTime, rampEnd) / rampEnd * iWidth, 0, iWidth) + 1;
                };
                int fillStart = scale(position);
                TTimeValue previous = iTimes.CueIn;
                for (int i = 0; i < 3; ++i) {
                    const TTimeValue ramp = iTimes.Ramps[i];
                    // Skips ramps that are unset or not later than the one before: 5, 3, 20 paints
                    // the first and the third.
                    if (ramp <= 0 || ramp <= previous) continue;
                    // Each fill reaches the right border and the next ramp covers its tail. Width
                    // 100, ramps 5, 10 and 20, position 2.5: the colours start at columns 13, 26
                    // and 51.
                    bar.Fill(fillStart, innerTop, innerRight, innerBottom, rampColors[i]);
                    // For a ramp already passed the start stays at the position, so the next
                    // colour covers this one completely.
                    fillStart = scale(std::max(position, ramp));
                    previous = ramp;
                }
            }
        }
    }

    if (!drawMain) return;
    bar.Frame(0, mainTop, iWidth, iHeight, iColors.Border, iColors.Elapsed);
    const int innerLeft = 1, innerTop = mainTop + 1, innerRight = iWidth - 1, innerBottom = iHeight - 1;
    const int innerWidth = innerRight - innerLeft;
    // Remain covers the whole inside first; outro and then elapsed go over it, so the played part
    // also hides an outro that has begun.
    bar.Fill(innerLeft, innerTop, innerRight, innerBottom, iColors.Remain);
    // From here on times count from Start. Start 10, End 50, Outro 40 and Position 20 give 40, 30
    // and 10; with width 102 the outro colour starts at column 76 and the elapsed colour covers
    // columns 1 to 25.
    const TTimeValue end = iTimes.End - iTimes.Start;
    if (!(end > 0)) return; // a zero or reversed span shows only the remaining colour
    const TTimeValue outro = iTimes.Outro - iTimes.Start;
    const TTimeValue played = position - iTimes.Start;
    // Nothing is painted for an outro at the end; one before Start counts as 0 and colours the
    // whole inside.
    if (outro < end)
        bar.Fill(innerLeft + TruncWithin(std::max<TTimeValue>(outro, 0) / end * innerWidth, 0, innerWidth),
                 innerTop, innerRight, innerBottom, iColors.Outro);
    if (played > 0)
        bar.Fill(innerLeft, innerTop,
                 innerLeft + TruncWithin(std::min(played, end) / end * innerWidth, 0, innerWidth),
                 innerBottom, iColors.Elapsed);
}

void FillAll(const std::vector<TProgressBarFill>& iFills, QPainter& iPainter) {
    for (const TProgressBarFill& fill : iFills)
        iPainter.fillRect(fill.Rect, ToQColor(fill.Color));
}

} // namespace

void ReadProgressBarColorsFromSection(IConfiguration& iConfig, std::string_view iCategory,
                                      std::string_view iSection, TProgressBarColors& ioColors) {
    // The current colour is passed as the default, which is what lets sections be applied one over
    // the other.
    for (const TColorKey& entry : kColorKeys)
        ioColors.*entry.Field = iConfig.ReadColor(iCategory, iSection, entry.Key, ioColors.*entry.Field);
}

TProgressBarColors ReadProgressBarColors(IConfiguration& iConfig, std::string_view iCategory,
                                         const std::vector<std::string>& iSections,
                                         const TProgressBarColors& iDefaults) {
    TProgressBarColors colors = iDefaults;
    for (const std::string& section : iSections)
        ReadProgressBarColorsFromSection(iConfig, iCategory, section, colors);
    return colors;
}

std::optional<TProgressBarTimes> ReadProgressBarTimes(const TRef<IPlaylistItem>& iItem, IInstanceData* iInstance,
                                                      const TRef<IAudioSource>& iSource, bool iHookMode) {
    // ReadBarTimes takes references, so the null tests have to come first.
    if (!iItem || !iItem->IsCueable() || !iSource || !iSource->IsCueable()) return std::nullopt;
    return ReadBarTimes(*iItem, iInstance, *iSource, iHookMode);
}

void ProgressBarFillsInto(const std::optional<TProgressBarTimes>& iTimes, TProgressBarOptions iOptions,
                          const TProgressBarColors& iColors, QSize iSize, std::vector<TProgressBarFill>& oFills) {
    // Cleared before the size test, so a bar without area leaves no fills of an earlier pass
    // behind.
    oFills.clear();
    const int width = iSize.width(), height = iSize.height();
    if (width <= 0 || height <= 0) return;
    if (!iTimes) {
        TBarPainter(oFills, width, height).Frame(0, 0, width, height, iColors.IdleBorder, iColors.Idle);
        return;
    }
    FillBar(*iTimes, iOptions, iColors, width, height, oFills);
}

std::vector<TProgressBarFill> ProgressBarFills(const std::optional<TProgressBarTimes>& iTimes,
                                               TProgressBarOptions iOptions, const TProgressBarColors& iColors,
                                               QSize iSize) {
    std::vector<TProgressBarFill> fills;
    ProgressBarFillsInto(iTimes, iOptions, iColors, iSize, fills);
    return fills;
}

std::vector<TProgressBarFill> ProgressBarFills(const TRef<IPlaylistItem>& iItem, IInstanceData* iInstance,
                                               const TRef<IAudioSource>& iSource, bool iHookMode,
                                               TProgressBarOptions iOptions, const TProgressBarColors& iColors,
                                               QSize iSize) {
    return ProgressBarFills(ReadProgressBarTimes(iItem, iInstance, iSource, iHookMode), iOptions, iColors, iSize);
}

void DrawProgressBar(const TRef<IPlaylistItem>& iItem, IInstanceData* iInstance,
                     const TRef<IAudioSource>& iSource, bool iUseBitmap, bool iHookMode,
                     TProgressBarOptions iOptions, const TProgressBarColors& iColors, const QRect& iRect,
                     QPainter& iCanvas) {
    DrawProgressBar(ReadProgressBarTimes(iItem, iInstance, iSource, iHookMode), iUseBitmap, iOptions, iColors,
                    iRect, iCanvas);
}

void DrawProgressBar(const std::optional<TProgressBarTimes>& iTimes, bool iUseBitmap, TProgressBarOptions iOptions,
                     const TProgressBarColors& iColors, const QRect& iRect, QPainter& iCanvas) {
    if (iRect.width() <= 0 || iRect.height() <= 0) return;
    const std::vector<TProgressBarFill> fills = ProgressBarFills(iTimes, iOptions, iColors, iRect.size());
    // An idle bar is painted directly even with iUseBitmap. The new image has undefined pixels,
    // which is fine only because the frames of a playing bar cover its whole area.
    if (iUseBitmap && iTimes) {
        QImage bitmap(iRect.size(), QImage::Format_RGB32);
        {
            // The inner block ends this painter before the image is copied.
            QPainter painter(&bitmap);
            FillAll(fills, painter);
        }
        iCanvas.drawImage(iRect.topLeft(), bitmap);
    } else {
        DrawProgressBar(fills, iRect, iCanvas);
    }
}

void DrawProgressBar(const std::vector<TProgressBarFill>& iFills, const QRect& iRect, QPainter& iCanvas) {
    iCanvas.save();
    // Fills count from the bar's corner, so the origin is moved there; save and restore keep the
    // shift from the caller's later painting. Nothing clips here, so the fills must fit iRect.
    iCanvas.translate(iRect.topLeft());
    FillAll(iFills, iCanvas);
    iCanvas.restore();
}

QRect ChangedProgressBarRect(const std::vector<TProgressBarFill>& iShown,
                             const std::vector<TProgressBarFill>& iNext) {
    QRect changed;
    // With different counts, equal indexes no longer mean equal parts of the bar, so everything
    // either bar covers is taken.
    if (iShown.size() != iNext.size()) {
        for (const auto* fills : {&iShown, &iNext})
            for (const TProgressBarFill& fill : *fills)
                changed |= fill.Rect;
        return changed;
    }
    for (size_t i = 0; i < iShown.size(); ++i) {
        const TProgressBarFill& shown = iShown[i];
        const TProgressBarFill& next = iNext[i];
        // An elapsed fill growing from columns 1 to 25 to columns 1 to 26 yields only column 26.
        // Where the same index holds different colours, both rectangles count in full.
        if (shown == next) continue;
        // A fill of the same colour that grew or shrank changes only the
        // pixels it covers in one of the two bars, not in both.
        changed |= shown.Color == next.Color
                       ? (QRegion(shown.Rect) ^ QRegion(next.Rect)).boundingRect()
                       : shown.Rect | next.Rect;
    }
    return changed;
}

void DrawStutterMarker(QPainter& iCanvas, QPoint iCentre, int iSize, int iPhase) {
    iCanvas.save();
    iCanvas.setRenderHint(QPainter::Antialiasing, false);
    iCanvas.setBrush(Qt::SolidPattern);
    for (int i = 0; i < 12; ++i) {
        // The added 12 keeps k within 0 to 11 for a negative phase too: phase -1 and spoke 0 give
        // 11.
        const int k = ((iPhase % 12) + i + 12) % 12;
        // Greys run from 32 for k = 0 to 164 for k = 11.
        const int grey = k * 12 + 32;
        iCanvas.setPen(QPen(QColor(grey, grey, grey), std::max(1, iSize / 6), Qt::SolidLine, Qt::RoundCap));
        // Spoke 0 points right and, as y grows downwards, the following ones go counterclockwise.
        // A phase one higher gives each shade to the spoke before, so the pattern turns clockwise.
        const double angle = (12 - i) / 12.0 * 2 * std::numbers::pi;
        // lround rounds halves away from zero, so opposite spokes stay symmetric around the
        // centre, which a plain cast after the addition would not ensure.
        const auto at = [&](double iDistance) {
            return QPoint(iCentre.x() + static_cast<int>(std::lround(std::cos(angle) * iDistance)),
                          iCentre.y() + static_cast<int>(std::lround(std::sin(angle) * iDistance)));
        };
        iCanvas.drawLine(at(iSize / 2.0), at(iSize));
    }
    iCanvas.restore();
}

TProgressBarColors DefaultOnAirProgressBarColors() {
    // A system colour number and not an RGB value, so it needs ToQColor before painting, as
    // FillAll does.
    constexpr TColor clBtnFace = clSystemColor | 15;
    constexpr TColor clGray = 0x808080;
    TProgressBarColors colors;
    colors.Idle = clBtnFace;
    colors.Border = 0;
    colors.IdleBorder = clGray;
    colors.Elapsed = clGray;
    // The low byte is red and the high one blue: 0x0066FF below is red 255, green 102, blue 0, an
    // orange.
    colors.Remain = 0x00FF00;
    colors.Outro = 0x008000;
    colors.Ramp1 = 0x0000FF;
    colors.Ramp2 = 0x0066FF;
    colors.Ramp3 = 0x00FFFF;
    colors.ElapsedRamp = clGray;
    return colors;
}

} // namespace korvandi
