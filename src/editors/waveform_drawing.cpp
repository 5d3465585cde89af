/*
 * Paints one item's peaks, envelope, cue markers and a time scale into QImages, with colours,
 * fonts and line widths taken from a TWaveformSkin. DrawWaveform works in layers: blocks and peak
 * columns go straight into the scan lines, then a QPainter adds the envelope, play position and
 * cue lines. Labels are only collected while the lines are drawn, then arranged by PlaceCueLabels
 * and painted last. DrawTimeline is independent of that path and gets its tick spacing from
 * TimelineStep. Both images need 32-bit pixels, because scan lines are written as QRgb.
 */
#include "editors/waveform_drawing.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/item_time.h"
#include "core/base/time_value.h"
#include "core/base/value_conversions.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/base_list.h"
#include "core/object/instance_data.h"
#include "gui/colors.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/envelope.h"
#include "playout/gui/button_skin.h"

namespace korvandi {

namespace {

// Indexed by TWaveformColor, so the order has to follow that enum; the assert below checks only
// the count. LoadFromConfig builds its keys as prefix, name, "Color".
constexpr const char* kColorNames[] = {
    "Inactive", "InactiveBorder", "Background", "Normal",       "Focused",      "Cue",
    "Played",   "CueData",        "Position",   "Envelope",     "EnvelopeLine", "EnvelopeBox",
    "Timeline", "TimelineBackground", "Title",  "TitleBackground"};
static_assert(std::size(kColorNames) == EnumCount<TWaveformColor>);
constexpr const char* kFontNames[] = {"CuePosition", "Timeline", "Title"};

// Red sits in the lowest byte, so RGB(192, 0, 0) is 0x0000C0. QRgb keeps blue there, which is why
// colours pass through ToPixel before they reach a scan line.
constexpr TColor RGB(int iRed, int iGreen, int iBlue) {
    return static_cast<TColor>(iRed | (iGreen << 8) | (iBlue << 16));
}

QRgb ToPixel(TColor iColor) {
    return ToQColor(iColor).rgb();
}

// Each of red, green and blue divided by 3.
QRgb Dimmed(QRgb iPixel) {
    // Integer division: a green of 176 becomes 58. qRgb sets the alpha to opaque again.
    return qRgb(qRed(iPixel) / 3, qGreen(iPixel) / 3, qBlue(iPixel) / 3);
}

// Labels right of their line for these types, left of it for the others.
bool LabelRightOfLine(TCuePositionType iType) {
    switch (iType) {
    case ptCueIn:
    case ptRamp1:
    case ptRamp2:
    case ptRamp3:
    case ptHookFade:
    case ptHookOut:
        return true;
    default:
        return false;
    }
}

constexpr const char* kMarkerTimePattern = "hh:n!n:ss.zzz";

// Pixel rows [From, To) of one column drawn in one colour.
struct TSpan {
    // Equal values make an empty span, so a default TSpan draws nothing.
    int From = 0;
    int To = 0;
};

} // namespace

TWaveformSkin::TWaveformSkin() {
    // In the order of TWaveformColor: the fourth entry is the normal waveform, the fifth the
    // focused one.
    fColors = {RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(0, 128, 0),
               RGB(0, 176, 0),     RGB(32, 32, 32),    RGB(32, 32, 32),    RGB(255, 255, 255),
               RGB(192, 192, 192), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 255, 255),
               RGB(255, 255, 255), RGB(0, 0, 0),       RGB(255, 255, 255), RGB(0, 0, 0)};
    fFonts[wfCuePosition] = {"Arial", 8, 0, 0};
    fFonts[wfTimeline] = {"Arial", 6, 0, RGB(192, 192, 192)};
    fFonts[wfTitle] = {"Arial", 8, 0, RGB(255, 255, 255)};
}

QFont TWaveformSkin::GetQFont(TWaveformFont iFont) const {
    return ToQFont(fFonts[iFont]);
}

// Each read is handed the value now held, so a second call starts from the result of the first and
// not from the constructor's values.
void TWaveformSkin::LoadFromConfig(IConfiguration& iConfig, std::string_view iCategory, std::string_view iPrefix,
                                   const std::vector<std::string>& iSections) {
    const std::string prefix(iPrefix);
    for (int c = 0; c < EnumCount<TWaveformColor>; ++c)
        fColors[c] = iConfig.ReadColorEx(iCategory, iSections, prefix + kColorNames[c] + "Color", fColors[c]);
    for (int f = 0; f < EnumCount<TWaveformFont>; ++f)
        iConfig.ReadFontEx(iCategory, iSections, prefix + kFontNames[f], fFonts[f]);
    fEnvelopeLineWidth = iConfig.ReadIntegerEx(iCategory, iSections, prefix + "EnvelopeLineWidth", fEnvelopeLineWidth);
    fPositionLineWidth = iConfig.ReadIntegerEx(iCategory, iSections, prefix + "PositionLineWidth", fPositionLineWidth);
}

void FillImageRect(QImage& iImage, const QRect& iRect, TColor iColor) {
    // Clipping comes first because the loop below writes through raw pointers; a rectangle partly
    // or wholly outside the image is therefore allowed.
    const QRect area = iRect.intersected(iImage.rect());
    if (area.isEmpty()) return;
    const QRgb pixel = ToPixel(iColor);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(iImage.scanLine(y));
        // QRect::right() is the last column inside, while std::fill stops before its end, hence
        // the + 1.
        std::fill(line + area.left(), line + area.right() + 1, pixel);
    }
}

// Expects iDrawing.Data to be set and to hold one peak per column of iRect; another length throws
// before a pixel changes. iRect must lie within the image, as the peak loop writes its rows
// unclipped. Without a cueable item, a duration or a usable scale, only the inactive block is
// drawn.
void DrawWaveform(QImage& iImage, const QRect& iRect, const TWaveformDrawing& iDrawing,
                  const TWaveformSkin& iSkin) {
    const TSingleArray& data = *iDrawing.Data;
    if (static_cast<int64_t>(data.size()) != iRect.width()) throw Exception(kDataLengthMismatch);
    FillImageRect(iImage, iRect, iSkin.GetColor(wcInactive));
    const TRef<IPlaylistItem>& item = iDrawing.Item;
    if (!item || !item->IsCueable() || iRect.isEmpty()) return;
    const double pps = iDrawing.PixelsPerSecond;
    // Lives until the function returns, so all reads of cues, envelope and cue data below fall
    // within one bracket.
    TReadBracket read(*item);
    const TTimeValue duration = item->GetDuration();
    // A negative length is as empty as none.
    if (!(duration > 0) || !(pps > 0) || !std::isfinite(pps)) return;

    const TTimeValue viewStart = iDrawing.ViewStart;
    // Far outside the rectangle a coordinate only has to stay outside it.
    const auto timeToX = [&](TTimeValue t) {
        // The clamp precedes the cast because converting a double beyond int's range is undefined;
        // 1e8 also leaves room to add iRect.left(). With viewStart 10 and 50 pixels per second,
        // 12.5 s gives column 125, counted from the left of iRect.
        return static_cast<int>(std::clamp(std::trunc((t - viewStart) * pps), -1.0e8, 1.0e8));
    };
    const auto xToTime = [&](int x) { return x / pps + viewStart; };

    const TWaveformOptions options = iDrawing.Options;
    // A supplied envelope replaces the item's own for both the gain and the curve, so an edit
    // shows before it is written to the item.
    TRef<IEnvelope> envelope = iDrawing.Envelope ? iDrawing.Envelope : item->GetVolumeEnvelope();

    TCuePositionArray cues{};
    for (int t = 0; t < EnumCount<TCuePositionType>; ++t)
        cues[t] = item->GetCuePosition(static_cast<TCuePositionType>(t));
    // Replaces the cue in the local copy only. It has to happen before fadeStart and fadeEnd are
    // derived, so that the fade follows a dragged marker. Zero is a valid preview; negative means
    // none.
    if (iDrawing.PreviewPosition >= 0) cues[iDrawing.PreviewType] = iDrawing.PreviewPosition;
    TFadeEndSettings fadeSettings;
    if (iDrawing.Instance) {
        fadeSettings.FadeOutToCueOut = iDrawing.Instance->GetOptions().Contains(goFadeOutToCueOut);
        fadeSettings.DefaultFadeDuration = iDrawing.Instance->GetDefaultFadeDuration();
    }
    const TTimeValue fadeStart = cues[ptFadeOut];
    const TTimeValue fadeEnd = ComputeItemTimeValue(fadeSettings, cues, duration, item->GetFadeDuration());
    const float amplification = item->GetAmplification();

    // The item's part of the rectangle, over its full height.
    const int left = std::max(timeToX(0) + iRect.left(), iRect.left());
    // One past the last column. A 5 s item at 50 pixels per second, viewed from 0 in a 400 pixel
    // rectangle, ends at column 250; the other 150 columns stay inactive.
    const int right = std::min(timeToX(duration) + iRect.left(), iRect.right() + 1);
    if (right <= left) return;
    const QRect itemRect(left, iRect.top(), right - left, iRect.height());
    FillImageRect(iImage, itemRect, iSkin.GetColor(wcBackground));
    const int top = itemRect.top();
    const int h = itemRect.height();
    const int mid = top + h / 2;
    const int bottom = itemRect.bottom() + 1;

    // One dimmed span (the peak before its gain) and one full span per column.
    const int columns = itemRect.width();
    // Spans are worked out by column but painted by row, so each scan line is walked once from
    // left to right.
    std::vector<TSpan> dim(static_cast<size_t>(columns)), full(static_cast<size_t>(columns));
    std::vector<QRgb> colors(static_cast<size_t>(columns));
    const QRgb cueColor = ToPixel(iSkin.GetColor(wcCue));
    const QRgb playedColor = ToPixel(iSkin.GetColor(wcPlayed));
    const QRgb activeColor = ToPixel(iSkin.GetColor(iDrawing.Focused ? wcFocused : wcNormal));
    const bool playedShown = options.Contains(woCurrentPositionColor) && iDrawing.Position > 0;
    // Rows covered by a level p, mirrored about the middle. With h 100, p 0.5 gives rows 25 to 74
    // below top. Silence still gets the middle row through mid + 1, and a level above 1 after gain
    // is cut to the full height.
    const auto span = [&](double p) {
        const int from = top + static_cast<int>(std::trunc((1 - p) * h / 2));
        const int to = std::max(top + static_cast<int>(std::trunc((1 + p) * h / 2)), mid + 1);
        return TSpan{std::clamp(from, top, bottom), std::clamp(to, top, bottom)};
    };
    for (int c = 0; c < columns; ++c) {
        // Two indexes run here: c counts from the item's first visible column, x from the left of
        // iRect, which is how the peaks are indexed.
        const int x = left - iRect.left() + c;
        const TTimeValue t = xToTime(x);
        const double p = std::clamp<double>(data[static_cast<size_t>(x)], 0.0, 1.0);
        // Decibels add where linear factors would multiply: -6 from the item and -6 from the
        // envelope give a gain of about 0.25.
        double gain = options.Contains(woVolumeEnvelope) && envelope
                          ? DBToLinear(amplification + envelope->GetValueAtPosition(t, duration))
                          : DBToLinear(amplification);
        // The fade is linear: from 10 s to 14 s, the gain at 11 s is multiplied by 0.75. Testing t
        // >= fadeEnd first also keeps a fade of no length from dividing by zero. A fade start of 0
        // means no fade.
        if (fadeStart > 0 && t >= fadeStart)
            gain = t >= fadeEnd ? 0 : gain * (1 - (t - fadeStart) / (fadeEnd - fadeStart));
        QRgb color = activeColor;
        // Being outside the cue-in to cue-out range wins over having been played. A cue-out of 0
        // counts as not set.
        if (t < cues[ptCueIn] || (cues[ptCueOut] > 0 && t >= cues[ptCueOut]))
            color = cueColor;
        else if (playedShown && t < iDrawing.Position)
            color = playedColor;
        colors[static_cast<size_t>(c)] = color;
        full[static_cast<size_t>(c)] = span(p * gain);
        // Needed only when the gain lowers the peak. A peak of 0.8 at gain 0.5 is bright up to 0.4
        // and dimmed from there to 0.8.
        dim[static_cast<size_t>(c)] = gain < 1 ? span(p) : TSpan{};
    }
    for (int y = top; y < bottom; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(iImage.scanLine(y)) + left;
        for (int c = 0; c < columns; ++c) {
            const TSpan& f = full[static_cast<size_t>(c)];
            if (y >= f.From && y < f.To) {
                line[c] = colors[static_cast<size_t>(c)];
            } else {
                // Reached only outside the full span, so the bright part wins; rows in neither
                // span keep the background.
                const TSpan& d = dim[static_cast<size_t>(c)];
                if (y >= d.From && y < d.To) line[c] = Dimmed(colors[static_cast<size_t>(c)]);
            }
        }
    }

    QPainter painter(&iImage);
    // Comes out as iRect, since the item's part lies inside it. Lines for times out of view are
    // cut off here.
    painter.setClipRect(itemRect.united(iRect).intersected(iRect));
    const auto x = [&](TTimeValue t) { return timeToX(t) + iRect.left(); };

    if (options.Contains(woVolumeEnvelope) && envelope) {
        TTimeValueArray positions;
        TSingleArray values;
        envelope->GetSortedPoints(positions, values);
        // Distance from the middle in rows: with h 100, 0 dB gives 50 and -6 dB gives 25. Levels
        // above 0 dB stay on the edge.
        const auto level = [&](float iDB) {
            return static_cast<int>(std::trunc(h / 2.0 * std::clamp<double>(DBToLinear(iDB), 0.0, 1.0)));
        };
        QPolygon upper, lower;
        // Both curves start at 0 dB at time 0 and end at 0 dB at the duration, so an envelope
        // without points is a flat line along each edge.
        upper << QPoint(x(0), mid - level(0));
        lower << QPoint(x(0), mid + level(0));
        for (size_t i = 0; i < positions.size(); ++i) {
            upper << QPoint(x(positions[i]), mid - level(values[i]));
            lower << QPoint(x(positions[i]), mid + level(values[i]));
        }
        upper << QPoint(x(duration), mid - level(0));
        lower << QPoint(x(duration), mid + level(0));
        painter.setPen(QPen(ToQColor(iSkin.GetColor(wcEnvelopeLine)), iSkin.GetEnvelopeLineWidth()));
        painter.setBrush(ToQColor(iSkin.GetColor(wcEnvelope)));
        // drawPolygon joins the last point to the first along the 0 dB edge, so the brush fills
        // the area between that edge and the curve.
        painter.drawPolygon(upper);
        painter.drawPolygon(lower);
        const QColor box = ToQColor(iSkin.GetColor(wcEnvelopeBox));
        for (size_t i = 0; i < positions.size(); ++i) {
            const int px = x(positions[i]);
            const int l = level(values[i]);
            // Both corners are inclusive, giving a box 4 columns wide and 5 rows high.
            painter.fillRect(QRect(QPoint(px - 1, mid - l - 2), QPoint(px + 2, mid - l + 2)), box);
            painter.fillRect(QRect(QPoint(px - 1, mid + l - 2), QPoint(px + 2, mid + l + 2)), box);
        }
    }

    // Position 0 draws a line although it colours nothing as played; a negative position draws
    // none.
    if (options.Contains(woCurrentPositionLine) && iDrawing.Position >= 0) {
        const int width = std::max(1, iSkin.GetPositionLineWidth());
        const int px = x(iDrawing.Position);
        painter.fillRect(QRect(px - width / 2, top, width, h - 1), ToQColor(iSkin.GetColor(wcPosition)));
    }

    // Everything from here on depends on woCueData, including the fade lines and all labels.
    if (!options.Contains(woCueData)) return;
    painter.setFont(iSkin.GetQFont(wfCuePosition));
    painter.setBrush(Qt::NoBrush);
    const QFontMetrics metrics(painter.font());
    // The lines first, then their labels, placed together so none covers another.
    std::vector<TCueLabel> labels;
    // Entry i belongs to labels[i], which relies on PlaceCueLabels leaving the order of its vector
    // alone.
    std::vector<std::pair<QString, QColor>> texts;
    const auto label = [&](int iX, const std::string& iText, bool iRight, bool iBottom, const QColor& iColor) {
        const QString text = QString::fromStdString(iText);
        labels.push_back({iX, QSize(metrics.horizontalAdvance(text), metrics.height()), iRight, iBottom, {}});
        texts.emplace_back(text, iColor);
    };
    // Names line up from the top edge and times from the bottom edge, so the two kinds start in
    // different rows.
    const auto addLabels = [&](int iX, const std::string& iName, TTimeValue iTime, bool iRight, const QColor& iColor) {
        if (options.Contains(woCueDataLabel)) label(iX, iName, iRight, false, iColor);
        if (options.Contains(woCueDataPosition))
            label(iX, FormatTimeValue(kMarkerTimePattern, true, iTime), iRight, true, iColor);
    };
    for (int t = 0; t < EnumCount<TCuePositionType>; ++t) {
        const auto type = static_cast<TCuePositionType>(t);
        // A cue at 0 or below counts as not set and gets no line. Cue data entries further down
        // have no such test.
        if (!(cues[t] > 0)) continue;
        const QColor color = ToQColor(GetCuePositionColor(GetCuePositionCategory(type)));
        painter.setPen(QPen(color, 1));
        const int px = x(cues[t]);
        painter.drawLine(px, top, px, bottom - 1);
        // Two lines run from the top and bottom of the fade start and meet at the middle row at
        // fadeEnd.
        if (type == ptFadeOut && options.Contains(woFadeEnvelope)) {
            const int endX = x(fadeEnd);
            painter.drawLine(px, top, endX, top + h / 2);
            painter.drawLine(endX, top + h / 2, px, bottom - 1);
        }
        addLabels(px, CuePositionTypeToDisplayName(type), cues[t], LabelRightOfLine(type), color);
    }
    if (TRef<ICueData> cueData = item->GetCueData()) {
        const QColor color = ToQColor(iSkin.GetColor(wcCueData));
        painter.setPen(QPen(color, 1));
        for (int i = 0; i < cueData->GetCount(); ++i) {
            TRef<ICueDataItem> entry = cueData->GetItem(i);
            if (!entry) continue;
            const TTimeValue position = entry->GetPosition();
            const int px = x(position);
            painter.drawLine(px, top, px, bottom - 1);
            addLabels(px, entry->GetParameters(), position, true, color);
        }
    }
    // The rows lie inside the item's part; the bottom row ends a pixel above its edge.
    PlaceCueLabels(labels, QRect(QPoint(iRect.left(), top), QPoint(iRect.right(), bottom - 2)));
    // Each label on a box of the background, so that a line or the waveform
    // running through it does not cross its letters.
    QColor labelBack = ToQColor(iSkin.GetColor(wcBackground));
    // Alpha 208 of 255 lets what lies beneath show faintly through the box.
    labelBack.setAlpha(208);
    for (size_t i = 0; i < labels.size(); ++i) {
        painter.fillRect(labels[i].Rect.adjusted(-1, 0, 1, 0), labelBack);
        painter.setPen(QPen(texts[i].second, 1));
        // drawText takes the baseline, not the top of the text, hence the added ascent.
        painter.drawText(QPoint(labels[i].Rect.left(), labels[i].Rect.top() + metrics.ascent()), texts[i].first);
    }
}

// Greedy, from the leftmost line to the right: a label once placed is not moved again. Only each
// Rect is written; sorting is done on indexes. iArea limits the rows, not the columns.
void PlaceCueLabels(std::vector<TCueLabel>& ioLabels, const QRect& iArea) {
    std::vector<size_t> order(ioLabels.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Stable, so labels on the same column are placed in the order they were added.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return ioLabels[a].LineX < ioLabels[b].LineX; });
    std::vector<QRect> placed;
    // Two pixels between labels side by side.
    const auto blocker = [&](const QRect& iRect) -> const QRect* {
        for (const QRect& other : placed)
            if (iRect.intersects(other.adjusted(-2, 0, 2, 0))) return &other;
        return nullptr;
    };
    for (const size_t i : order) {
        TCueLabel& label = ioLabels[i];
        const int height = std::max(1, label.Size.height());
        // At least one row, even when the area is lower than a label; 98 rows with labels 14 high
        // give 7.
        const int rows = std::max(1, iArea.height() / height);
        const auto at = [&](bool iRight, int iRow) {
            const int left = iRight ? label.LineX + 4 : label.LineX - 4 - label.Size.width();
            // Row 0 touches the label's own edge and higher rows move inwards. For an area whose
            // last row is 97 and a height of 14, bottom row 0 starts at 84.
            const int y = label.FromBottom ? iArea.bottom() + 1 - height * (iRow + 1) : iArea.top() + height * iRow;
            return QRect(QPoint(left, y), label.Size);
        };
        std::optional<QRect> spot;
        // Every row on the preferred side is tried before the other side; once spot is set, the
        // inner loop no longer runs.
        for (const bool right : {label.RightOfLine, !label.RightOfLine})
            for (int row = 0; row < rows && !spot; ++row)
                if (const QRect rect = at(right, row); !blocker(rect)) spot = rect;
        if (!spot) {
            QRect rect = at(label.RightOfLine, 0);
            // Each step puts the label just past the 2 pixel margin of the one in its way. It only
            // moves right and the placed labels are finite, so the loop ends.
            while (const QRect* other = blocker(rect))
                rect.moveLeft(other->right() + 3);
            spot = rect;
        }
        label.Rect = *spot;
        placed.push_back(*spot);
    }
}

// Seconds between ticks, leaving at least one and a half label widths each. At 12 pixels per
// second and 60 pixel labels s is 7.5, rounded up to 8 and then to 10, the next divisor of 60.
// iPixelsPerSecond must be above 0, which DrawTimeline checks first.
TTimeValue TimelineStep(double iPixelsPerSecond, int iLabelWidth) {
    const double s = 1.5 * iLabelWidth / iPixelsPerSecond;
    // The smallest divisor of whole that is not below i, so ticks also fall on each full minute,
    // hour or second. It stops at whole at the latest, which divides itself.
    const auto divisor = [](int64_t i, int64_t whole) {
        i = std::max<int64_t>(i, 1);
        while (i <= whole && whole % i != 0)
            ++i;
        return i;
    };
    // Whole hours need no divisor: 8000 s becomes 3 hours.
    if (s >= 3600) return std::ceil(s / 3600) * 3600;
    if (s >= 60) return static_cast<double>(divisor(static_cast<int64_t>(std::ceil(s / 60)), 60) * 60);
    if (s >= 1) return static_cast<double>(divisor(static_cast<int64_t>(std::ceil(s)), 60));
    return static_cast<double>(divisor(static_cast<int64_t>(std::ceil(s * 1000)), 1000)) / 1000;
}

// iOrigin is the time from the strip's start to the zero of its labels, so earlier ticks read as
// negative. iPosition counts from the strip's start instead, which is why iOrigin is absent from
// its column.
void DrawTimeline(QImage& iImage, const TWaveformSkin& iSkin, int iScroll, TTimeValue iOrigin,
                  TTimeValue iPosition, double iPixelsPerSecond) {
    if (iImage.isNull()) return;
    FillImageRect(iImage, iImage.rect(), iSkin.GetColor(wcTimelineBackground));
    if (!(iPixelsPerSecond > 0) || !std::isfinite(iPixelsPerSecond)) return;
    QPainter painter(&iImage);
    painter.setFont(iSkin.GetQFont(wfTimeline));
    const QFontMetrics metrics(painter.font());
    const QColor color = ToQColor(iSkin.GetColor(wcTimeline));
    painter.setPen(QPen(color, 1));
    // Measured with milliseconds even if the labels end up without them, because the pattern
    // depends on the step and the step on this width.
    const int labelWidth =
        std::max(1, metrics.horizontalAdvance(iOrigin > 0 ? "-00:00:00.000" : "00:00:00.000"));
    const TTimeValue step = TimelineStep(iPixelsPerSecond, labelWidth);
    const char* pattern = step >= 1 ? "hh:n!n:ss" : "hh:n!n:ss.zzz";
    const int width = iImage.width();
    // With scroll 500, 50 pixels per second and origin 4, a 400 pixel strip shows 6 s to 14 s.
    const TTimeValue t0 = iScroll / iPixelsPerSecond - iOrigin;
    const TTimeValue t1 = (width + iScroll) / iPixelsPerSecond - iOrigin;
    // Starts a step early because trunc rounds negative values up; ticks before t0 are skipped in
    // the loop. With t0 -5 and step 2 it begins at -6 and first draws -4.
    const int64_t first = static_cast<int64_t>(std::trunc((t0 - step) / step));
    for (int64_t k = first;; ++k) {
        // Whole multiples of the step, so that labels do not drift.
        const TTimeValue tick = static_cast<double>(k) * step;
        if (!(tick < t1)) break;
        if (tick < t0) continue;
        const int x = static_cast<int>(std::trunc(iPixelsPerSecond * (tick + iOrigin) - iScroll));
        painter.drawLine(x, 0, x, 3);
        // The sign is put in front by hand, and the formatter gets the absolute time.
        const QString text = QString::fromStdString((tick < 0 ? "-" : "") +
                                                    FormatTimeValue(pattern, true, std::abs(tick)));
        // Centred under its tick, but kept whole inside the strip at either edge.
        const int textWidth = metrics.horizontalAdvance(text);
        // In a 400 pixel strip, a 50 pixel label for column 390 moves from 365 to 350. The outer
        // max makes a label wider than the strip start at 0.
        const int left = std::max(0, std::min(x - textWidth / 2, width - textWidth));
        painter.drawText(QPoint(left, 4 + metrics.ascent()), text);
    }
    if (iPosition >= 0) {
        const int x = static_cast<int>(std::trunc(iPixelsPerSecond * iPosition - iScroll));
        painter.fillRect(QRect(x - 1, 0, 2, iImage.height()), ToQColor(iSkin.GetColor(wcPosition)));
    }
}

} // namespace korvandi
