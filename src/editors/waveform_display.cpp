/*
 * Shows a playlist item's waveform, timeline and scroll bar, and lets the mouse edit its cue
 * points, cue data and volume envelope. Changes only mark the peak data or the bitmap as stale and
 * request a repaint; the next paint runs UpdateFrame, which reloads and redraws what is stale.
 * fZoom and fScroll define the mapping between time and pixel column that drawing, hit tests and
 * dragging share. A mouse action runs from MouseDown, which stores the hit, through MouseMove to
 * MouseUp, and envelope edits work on a copy until the button is released.
 */
#include "editors/waveform_display.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "core/base/main_thread.h"
#include "core/base/value_conversions.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/message_queue.h"
#include "gui/gui_exceptions.h"
#include "gui/progress_bar.h"
#include "platform/clock.h"
#include "platform/day_constants.h"
#include "playlist/item_helpers.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/envelope.h"

namespace korvandi {

void ShowHoverCursor(QWidget& ioWidget, TWaveformHitKind iKind) {
    switch (iKind) {
    case hkCueMarker:
    case hkCueDataMarker:
        ioWidget.setCursor(Qt::SplitHCursor);
        break;
    case hkEnvelopeLine:
        ioWidget.setCursor(Qt::SizeVerCursor);
        break;
    case hkEnvelopePoint:
        ioWidget.setCursor(Qt::SizeAllCursor);
        break;
    default:
        ioWidget.unsetCursor();
        break;
    }
}

// Each event zooms one step, whatever the size of its delta. A purely horizontal wheel event has a
// vertical delta of 0 and zooms nothing, but it is still accepted and so does not travel on to the
// parent widget.
void ZoomByWheel(QWheelEvent& iEvent, const std::function<void(int iX)>& iZoomIn,
                 const std::function<void(int iX)>& iZoomOut) {
    const int x = iEvent.position().toPoint().x();
    const int delta = iEvent.angleDelta().y();
    GuardGuiCall([&] {
        if (delta > 0)
            iZoomIn(x);
        else if (delta < 0)
            iZoomOut(x);
    });
    iEvent.accept();
}

// Measures the distance from the strip's middle as a share of half its height. With top 0 and
// height 200, y = 50 in the upper half gives 50 / 100 = 0.5, and y = 150 in the lower half gives
// the same. A pixel on the wrong side of the middle clamps to 0, and an empty strip returns early
// to avoid dividing by zero.
float PixelToLevel(const QRect& iStrip, int iY, bool iLowerHalf) {
    const int h = iStrip.height();
    const int mid = iStrip.top() + h / 2;
    const double half = h / 2.0;
    if (!(half > 0)) return LinearToDB(0);
    const double d = std::clamp<double>(iLowerHalf ? iY - mid : mid - iY, 0.0, half);
    return LinearToDB(static_cast<float>(d / half));
}

// The order of the checks is the priority: envelope points, envelope line, cue markers, cue data.
// The first mark within the tolerance wins. Fields of ioInfo are written only on a hit, so a
// caller can try again with a larger tolerance after false.
bool HitItemMarks(TWaveformHitInfo& ioInfo, IPlaylistItem& iItem, TWaveformOptions iOptions, const QRect& iStrip,
                  int iX, int iY, TTimeValue iTime, TTimeValue iDuration,
                  const std::function<int(TTimeValue)>& iToX, int iTolerance) {
    const int h = iStrip.height();
    const int mid = iStrip.top() + h / 2;
    const bool lower = iY >= mid;
    if (iOptions.Contains(woVolumeEnvelope))
        if (TRef<IEnvelope> envelope = iItem.GetVolumeEnvelope()) {
            for (int i = 0; i < envelope->GetCount(); ++i) {
                TRef<IEnvelopePoint> each = envelope->GetItem(i);
                // Only the column is compared, so an envelope point can be grabbed at any height
                // of the strip.
                const int distance = std::abs(iToX(each->GetPosition()) - iX);
                if (distance <= iTolerance) {
                    ioInfo.Kind = hkEnvelopePoint;
                    ioInfo.EnvelopePoint = each;
                    ioInfo.LowerHalf = lower;
                    ioInfo.GrabOffset = distance;
                    return true;
                }
            }
            // The envelope is mirrored about the middle, so both lines count. With height 200, top
            // 0 and a gain of 0.5 the level is 50, and the lines lie at y = 50 and y = 150. Gains
            // above 1 are clamped, which keeps the line inside the strip.
            const double gain = std::clamp<double>(DBToLinear(envelope->GetValueAtPosition(iTime, iDuration)), 0, 1);
            const int level = static_cast<int>(std::trunc(h / 2.0 * gain));
            if (std::abs(iY - (mid - level)) <= iTolerance || std::abs(iY - (mid + level)) <= iTolerance) {
                ioInfo.Kind = hkEnvelopeLine;
                ioInfo.LowerHalf = lower;
                return true;
            }
        }
    for (int t = 0; t < EnumCount<TCuePositionType>; ++t) {
        const auto type = static_cast<TCuePositionType>(t);
        const TTimeValue position = iItem.GetCuePosition(type);
        // A position of 0 or less means that the cue point is not set, so there is no marker to
        // hit.
        if (!(position > 0)) continue;
        const int distance = std::abs(iToX(position) - iX);
        if (distance <= iTolerance) {
            ioInfo.Kind = hkCueMarker;
            ioInfo.CueType = type;
            ioInfo.GrabOffset = distance;
            return true;
        }
    }
    if (iOptions.Contains(woCueData))
        if (TRef<ICueData> cueData = iItem.GetCueData())
            for (int i = 0; i < cueData->GetCount(); ++i) {
                TRef<ICueDataItem> entry = cueData->GetItem(i);
                if (!entry) continue;
                const int distance = std::abs(iToX(entry->GetPosition()) - iX);
                if (distance <= iTolerance) {
                    ioInfo.Kind = hkCueDataMarker;
                    ioInfo.CueDataItem = entry;
                    ioInfo.GrabOffset = distance;
                    return true;
                }
            }
    return false;
}

void TEnvelopeEdit::Clear() {
    Envelope.Reset();
    Point.Reset();
    Source.Reset();
}

// Puts a new point into a copy of the envelope, so the item stays as it is until Finish. Source
// stays null because the point has no counterpart in the item. Without an envelope, Envelope and
// Point stay null as well, and Drag and Finish then change nothing.
void TEnvelopeEdit::StartOnLine(IPlaylistItem& iItem, TTimeValue iTime, float iLevel) {
    Clear();
    TRef<IEnvelope> source = iItem.GetVolumeEnvelope();
    Envelope = source ? Supports<IEnvelope>(TRef<IInterface>(source->Clone(true))) : nullptr;
    if (Envelope) Point = Envelope->AddPoint(iTime, iLevel, std::string());
}

void TEnvelopeEdit::StartOnPoint(IPlaylistItem& iItem, const TRef<IEnvelopePoint>& iHit) {
    Clear();
    TRef<IEnvelope> source = iItem.GetVolumeEnvelope();
    if (!source) return;
    // The hit point is matched to its twin in the copy by index. Cloning and IndexOf share one
    // read bracket, because the index fits both lists only while the source does not change
    // between the two steps.
    TReadBracket read(*source);
    Envelope = Supports<IEnvelope>(TRef<IInterface>(source->Clone(true)));
    Source = iHit;
    const int index = source->IndexOf(TRef<IInterface>(Source));
    if (Envelope && index >= 0 && index < Envelope->GetCount())
        Point = Envelope->GetItem(index);
    else
        Clear();
}

// Moves the point inside the copied envelope. A pointer up to kEnvelopeSnapPixels outside the
// strip is pulled to its edge, so full level and silence are easy to reach; farther out, the point
// is taken off the copy. Point still holds it, so dragging back into the strip adds it again.
void TEnvelopeEdit::Drag(const QRect& iStrip, int iX, int iY, int iMaxX, bool iLowerHalf, TTimeValue iDuration,
                         const std::function<TTimeValue(int)>& iXToTime) {
    if (!Envelope || !Point) return;
    // The inner maximum keeps the upper bound at 0 or more when the display has no width, as
    // std::clamp needs ordered bounds.
    const int x = std::clamp(iX, 0, std::max(0, iMaxX));
    const int top = iStrip.top();
    const int last = iStrip.bottom();
    int y = iY;
    if (y < top && y >= top - kEnvelopeSnapPixels) y = top;
    if (y > last && y <= last + kEnvelopeSnapPixels) y = last;
    const int index = Envelope->IndexOf(TRef<IInterface>(Point));
    if (y >= top && y <= last) {
        if (index < 0) Envelope->Add(TRef<IInterface>(Point));
        Point->SetPosition(std::clamp(iXToTime(x), 0.0, iDuration));
        Point->SetValue(PixelToLevel(iStrip, y, iLowerHalf));
    } else if (index >= 0) {
        // Dragged off the top or the bottom: the point goes.
        Envelope->Delete(index);
    }
}

// Carries the outcome of a drag over to the item. A grabbed point that is still in the copy is
// assigned to Source, and one dragged off is removed from the item's envelope. A point begun on
// the line is added if it was kept and forgotten if it was not. Only this one point is written and
// never the whole copy, so the item's other points stay as they are. Without a move nothing is
// written.
TEnvelopeEdit::TResult TEnvelopeEdit::Finish(IPlaylistItem& iItem, TWaveformHitKind iKind, bool iMoved) {
    TResult result = erNothing;
    const bool kept = Envelope && Point && Envelope->IndexOf(TRef<IInterface>(Point)) >= 0;
    if (iMoved && Envelope && Point) {
        if (iKind == hkEnvelopePoint && Source) {
            if (!kept) {
                if (TRef<IEnvelope> envelope = iItem.GetVolumeEnvelope()) envelope->Remove(TRef<IInterface>(Source));
                result = erDeleted;
            } else {
                Source->Assign(TRef<IPersistentListItem>(Point));
                result = erMoved;
            }
        } else if (iKind == hkEnvelopeLine && kept) {
            if (TRef<IEnvelope> envelope = iItem.GetVolumeEnvelope()) {
                envelope->AddPoint(Point->GetPosition(), Point->GetValue(), std::string());
                result = erAdded;
            }
        }
    }
    Clear();
    return result;
}

namespace {

constexpr const char* kSkinCategory = "skin";
constexpr const char* kSkinSection = "Waveform";

} // namespace

const TClassInfo TDummyPeakAnalyzer::ClassInfo = TClassInfo::Of<TDummyPeakAnalyzer>("TDummyPeakAnalyzer");

// Stands in where no real analyzer can be had: a flat signal at 1.0. Returning true tells LoadData
// that the data are complete, so no busy marker appears.
bool TDummyPeakAnalyzer::GetData(TTimeValue, double, TSingleArray& ioData) {
    std::fill(ioData.begin(), ioData.end(), 1.0f);
    return true;
}

TWaveformDisplay::TWaveformDisplay(QWidget* iParent, TRef<IInstanceData> iInstance)
    : QWidget(iParent), fInstance(std::move(iInstance)), fScrollBar(new QScrollBar(Qt::Horizontal, this)) {
    // Qt no longer clears the background before a paint, so the images have to cover the widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, Qt reports moves only while a button is down, and MouseMove could not set
    // the hover cursor.
    setMouseTracking(true);
    if (fInstance) {
        fQueue = std::make_unique<TVCLMessageQueue>(fInstance, "TWaveformDisplay");
        fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleMessage(iMessage); });
        if (TRef<IConfiguration> config = fInstance->GetConfig())
            fSkin.LoadFromConfig(*config, kSkinCategory, "", {kSkinSection});
    }
    connect(fScrollBar, &QScrollBar::valueChanged, this,
            [this](int iValue) { GuardGuiCall([this, iValue] { ScrollTo(iValue); }); });
    // Comes after the skin is loaded, because the timeline's height is taken from the skin's font.
    UpdateLayout();
    UpdateScrollBar();
}

// The timers and the message handler capture this, so they are dropped before the members they
// use. Unsubscribing needs the queue, the item and the analyzer, so it comes before the queue is
// reset.
TWaveformDisplay::~TWaveformDisplay() {
    fPositionTimer.reset();
    fBusyTimer.reset();
    if (fQueue) {
        fQueue->Unsubscribe(fItem.Get());
        fQueue->Unsubscribe(fAnalyzer.Get());
    }
    fQueue.reset();
}

// ---- Item, options, zoom ------------------------------------------------------

void TWaveformDisplay::SetItem(const TRef<IPlaylistItem>& iItem) {
    // Setting the same item again keeps zoom, scroll position and analyzer.
    if (iItem.Get() == fItem.Get()) return;
    if (fQueue) fQueue->Unsubscribe(fItem.Get());
    // The analyzer was initialized with the old item. Dropping it makes LoadData create one for
    // the new item.
    ReleasePeakAnalyzer();
    SetBusyTimer(false);
    fBusy = false;
    fEdit.Clear();
    // Ends a drag begun on the old item: the coming MouseUp finds fDragging false and returns
    // without writing to the new one.
    fDragging = false;
    fPreviewPosition = -1;
    // LoadData only resizes fData, which keeps existing values, so the old item's peaks are zeroed
    // here.
    fData.assign(static_cast<size_t>(std::max(0, width())), 0.0f);
    fItem = iItem;
    if (fQueue) fQueue->Subscribe(fItem.Get());
    fScroll = 0;
    fZoom = 1;
    UpdateScrollBar();
    InvalidateData();
}

void TWaveformDisplay::SetOptions(TWaveformOptions iOptions) {
    if (iOptions == fOptions) return;
    fOptions = iOptions;
    UpdateScrollBar();
    UpdateLayout();
    // The layers' sizes may have changed, and the data follow the width.
    InvalidateData();
}

void TWaveformDisplay::SkinChanged() {
    UpdateLayout();
    InvalidateBitmap();
}

void TWaveformDisplay::LoadSkin(IConfiguration& iConfig, std::string_view iCategory, std::string_view iPrefix,
                                const std::vector<std::string>& iSections) {
    fSkin.LoadFromConfig(iConfig, iCategory, iPrefix, iSections);
    SkinChanged();
}

void TWaveformDisplay::SetPositionSource(std::function<TTimeValue()> iSource) {
    // The owner ticks: no timer of the display's own.
    fPositionTimer.reset();
    // An empty source must become an empty fOnGetPosition and not a wrapper round it: RenderBitmap
    // only tests whether the event is set, and calling an empty std::function throws.
    if (iSource)
        fOnGetPosition = [source = std::move(iSource)](TWaveformDisplay&) { return source(); };
    else
        fOnGetPosition = nullptr;
    InvalidateBitmap();
}

void TWaveformDisplay::SetOnGetPosition(TGetPositionEvent iEvent) {
    fOnGetPosition = std::move(iEvent);
    // Without a position to follow there is nothing to look at.
    if (fOnGetPosition && !fPositionTimer)
        fPositionTimer = MainThreadLoop().CreateWindow(
            [this] { GuardBackgroundGuiCall([this] { PositionTick(); }); }, kWaveformPositionTimerMs);
    else if (!fOnGetPosition)
        fPositionTimer.reset();
    InvalidateBitmap();
}

// Doubles the zoom and keeps the time under the anchor in place; a negative iX anchors at the
// middle. With width 1000, duration 100, no scroll and iX = 250, the time is 25. At zoom 2 it lies
// in column 500 of the full width, so the scroll becomes 500 - 250 = 250.
void TWaveformDisplay::ZoomIn(int iX) {
    if (!fItem || fZoom >= kMaxWaveformZoom) return;
    const int anchor = iX < 0 ? width() / 2 : std::clamp(iX, 0, std::max(0, width() - 1));
    // Read before fZoom changes, since the mapping depends on it.
    const TTimeValue t = XToPosition(anchor);
    fZoom *= 2;
    SetScrollPosition(PositionToX(t) + fScroll - anchor);
    UpdateScrollBar();
    InvalidateData();
}

void TWaveformDisplay::ZoomOut(int iX) {
    if (!fItem || fZoom <= 1) return;
    const int anchor = iX < 0 ? width() / 2 : std::clamp(iX, 0, std::max(0, width() - 1));
    const TTimeValue t = XToPosition(anchor);
    fZoom /= 2;
    // PositionToX has already subtracted fScroll, so it is added back to get the column in the
    // full zoomed width. Near either end the limits in SetScrollPosition win over the anchor, and
    // at zoom 1 the scroll is 0.
    SetScrollPosition(PositionToX(t) + fScroll - anchor);
    UpdateScrollBar();
    InvalidateData();
}

void TWaveformDisplay::ZoomOutFull() {
    if (!fItem || fZoom <= 1) return;
    fZoom = 1;
    fScroll = 0;
    UpdateScrollBar();
    InvalidateData();
}

// Keeps fScroll within the range that UpdateScrollBar gives the bar; the two formulas have to
// agree. With width 1000 and zoom 4 the range is 0 to 2999. The product is formed in 64 bits, and
// a width of 0 leaves only scroll 0.
void TWaveformDisplay::SetScrollPosition(int iPosition) {
    if (fZoom <= 1) {
        fScroll = 0;
        return;
    }
    const int64_t maximum = static_cast<int64_t>(fZoom - 1) * width() - 1;
    fScroll = static_cast<int>(std::clamp<int64_t>(iPosition, 0, std::max<int64_t>(0, maximum)));
}

// Handles moves of the bar. An unchanged value returns early, which spares a reload of the peaks.
void TWaveformDisplay::ScrollTo(int iValue) {
    const int maximum = fScrollBar->maximum();
    const int value = std::clamp(iValue, 0, std::max(0, maximum));
    if (value == fScroll) return;
    fScroll = value;
    InvalidateData();
}

void TWaveformDisplay::UpdateScrollBar() {
    if (!fOptions.Contains(woScrollbar)) {
        fScrollBar->hide();
        return;
    }
    // Without the block, setRange could clip the bar's old value and emit valueChanged, and
    // ScrollTo would overwrite fScroll before setValue is reached.
    const QSignalBlocker block(fScrollBar);
    const int maximum = fItem && fZoom > 1 ? std::max(0, (fZoom - 1) * width() - 1) : 0;
    fScrollBar->setRange(0, maximum);
    fScrollBar->setPageStep(std::max(1, width()));
    fScrollBar->setSingleStep(1);
    fScrollBar->setValue(maximum > 0 ? fScroll : 0);
    fScrollBar->show();
}

// Stacks waveform, timeline and scroll bar from top to bottom; the waveform takes the height that
// is left. With height 300, a bar of 16 and a timeline of 20 it gets 264. A resized image starts
// with undefined pixels, so callers must mark the bitmap or the data as stale.
void TWaveformDisplay::UpdateLayout() {
    const int w = std::max(0, width());
    const int scrollHeight = fOptions.Contains(woScrollbar) ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    const int timelineHeight =
        fOptions.Contains(woTimeline) ? QFontMetrics(fSkin.GetQFont(wfTimeline)).height() + 4 : 0;
    const int waveformHeight = std::max(0, height() - scrollHeight - timelineHeight);
    fWaveformRect = QRect(0, 0, w, waveformHeight);
    fTimelineRect = QRect(0, waveformHeight, w, timelineHeight);
    if (fWaveformImage.size() != fWaveformRect.size())
        fWaveformImage = QImage(fWaveformRect.size(), QImage::Format_RGB32);
    if (fTimelineImage.size() != fTimelineRect.size())
        fTimelineImage = QImage(fTimelineRect.size(), QImage::Format_RGB32);
    fScrollBar->setGeometry(0, std::max(0, height() - scrollHeight), w, scrollHeight);
}

// ---- Analyzer -----------------------------------------------------------------

void TWaveformDisplay::ReleasePeakAnalyzer() {
    if (!fAnalyzer) return;
    if (fQueue) fQueue->Unsubscribe(fAnalyzer.Get());
    fAnalyzer.Reset();
}

// Deletes the stored peaks before the analyzer is dropped, because the analyzer supplies the URL.
// The next paint then creates a new analyzer through LoadData. Without an analyzer there is
// nothing to reload, and without a cueing module the call throws.
void TWaveformDisplay::ReloadWaveform() {
    if (!fAnalyzer) return;
    TRef<IGraphicalCueingModule> cache =
        fInstance ? Supports<IGraphicalCueingModule>(FindModuleByInterface(*fInstance, IGraphicalCueingModule::IID, false))
                  : nullptr;
    if (!cache) throw Exception(kModuleNotFound);
    cache->DeletePeakData(fAnalyzer->GetURL());
    ReleasePeakAnalyzer();
    InvalidateData();
}

// Gives 0 for no item, an item that is not cueable or a negative duration. RenderBitmap then fills
// the timeline with the inactive color.
TTimeValue TWaveformDisplay::Duration() const {
    if (!fItem || !fItem->IsCueable()) return 0;
    return std::max<TTimeValue>(0, fItem->GetDuration());
}

// Fetches one peak value per pixel column for the visible part. The analyzer is created on the
// first load and kept until the item changes or the waveform is reloaded, so zooming and scrolling
// only ask it for new data.
void TWaveformDisplay::LoadData() {
    const int w = std::max(0, width());
    fData.resize(static_cast<size_t>(w), 0.0f);
    const TTimeValue duration = fItem ? fItem->GetDuration() : 0;
    if (fItem && w >= 1 && duration > 0) {
        if (!fAnalyzer) {
            if (TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(TRef<IInterface>(fItem));
                file && fInstance && fInstance->GetFactory()) {
                try {
                    IFactory& factory = *fInstance->GetFactory();
                    if (!factory.GetClasses(IPeakAnalyzer::IID).empty()) {
                        TRef<IPeakAnalyzer> analyzer =
                            Supports<IPeakAnalyzer>(factory.CreateObject(IPeakAnalyzer::IID, 0));
                        if (analyzer) {
                            // Heard before it starts, so its first announcement is not missed.
                            if (fQueue) fQueue->Subscribe(analyzer.Get());
                            // Stored before Initialize, so that the handler below can unsubscribe
                            // and release an analyzer that fails to start.
                            fAnalyzer = analyzer;
                            analyzer->Initialize(fItem);
                        }
                    }
                } catch (const std::exception&) {
                    ReleasePeakAnalyzer();
                }
            }
            // Reached when the item is no file, no analyzer class is registered or the start
            // failed.
            if (!fAnalyzer) fAnalyzer = CreateObject<TDummyPeakAnalyzer>(fInstance);
        }
        // With width 1000, zoom 2, scroll 250 and duration 100, the view starts at 12.5 and shows
        // 20 pixels per second.
        fViewStart = duration * fScroll / (static_cast<double>(w) * fZoom);
        fPixelsPerSecond = static_cast<double>(w) * fZoom / duration;
        // False means that the peaks are not complete yet. The display stays busy until a
        // kMsgDataReady message triggers another load.
        fBusy = !fAnalyzer->GetData(fViewStart, fPixelsPerSecond, fData);
    } else {
        fBusy = false;
        fViewStart = 0;
        fPixelsPerSecond = 0;
    }
    SetBusyTimer(fBusy);
    UpdateLayout();
    // UpdateLayout may have replaced the images. UpdateFrame tests this flag after LoadData, so
    // the redraw follows in the same call.
    fBitmapValid = false;
}

void TWaveformDisplay::SetBusyTimer(bool iOn) {
    // Leaves a running timer alone, so repeated loads while busy do not restart its interval.
    if (iOn == (fBusyTimer != nullptr)) return;
    if (iOn)
        fBusyTimer = MainThreadLoop().CreateWindow([this] { GuardBackgroundGuiCall([this] { BusyTick(); }); },
                                                   kWaveformBusyTimerMs);
    else
        fBusyTimer.reset();
}

void TWaveformDisplay::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    // A change of the item affects only the marks drawn over the peaks, so the bitmap is redrawn
    // without asking the analyzer again.
    if (fItem && iMessage->GetSender() == fItem->GetObjectID()) InvalidateBitmap();
    if (iMessage->GetMessageType() == kMsgDataReady) InvalidateData();
}

// ---- Rendering ----------------------------------------------------------------

void TWaveformDisplay::InvalidateData() {
    fDataValid = false;
    update();
}

void TWaveformDisplay::InvalidateBitmap() {
    fBitmapValid = false;
    update();
}

// Each flag is set before its work starts, so an invalidation raised during the work is not lost.
// It also means that a load that throws is not repeated at every paint.
bool TWaveformDisplay::UpdateFrame() {
    if (!fDataValid) {
        fDataValid = true;
        LoadData();
    }
    if (!fBitmapValid) {
        fBitmapValid = true;
        RenderBitmap();
    }
    return fBusy;
}

void TWaveformDisplay::RenderBitmap() {
    // Asked once, so the timeline and the waveform show the same moment. A value of -1 stands for
    // no position.
    const TTimeValue position = fOnGetPosition ? fOnGetPosition(*this) : -1;
    if (fOptions.Contains(woTimeline) && !fTimelineImage.isNull()) {
        if (Duration() > 0 && fPixelsPerSecond > 0)
            DrawTimeline(fTimelineImage, fSkin, fScroll, 0,
                         fOptions.Contains(woCurrentPositionLine) ? position : -1, fPixelsPerSecond);
        else
            FillImageRect(fTimelineImage, fTimelineImage.rect(), fSkin.GetColor(wcInactive));
    }
    if (!fWaveformImage.isNull()) {
        TWaveformDrawing drawing;
        drawing.Instance = fInstance.Get();
        drawing.Item = fItem;
        drawing.Data = &fData;
        // Null except during an envelope edit, when the copy being dragged is handed over for
        // drawing.
        drawing.Envelope = fEdit.Envelope;
        drawing.PreviewType = fPreviewType;
        drawing.PreviewPosition = fPreviewPosition;
        drawing.Focused = hasFocus();
        drawing.Position = position;
        drawing.PixelsPerSecond = fPixelsPerSecond;
        drawing.ViewStart = fViewStart;
        drawing.Options = fOptions;
        DrawWaveform(fWaveformImage, fWaveformImage.rect(), drawing, fSkin);
    }
    // Kept as a pixel column, because PositionTick and ShowsPositionAt only need to know whether
    // the line would move on screen.
    fLastDrawnPosition = PositionToX(position);
}

void TWaveformDisplay::paintEvent(QPaintEvent*) {
    GuardBackgroundGuiCall([this] {
        UpdateFrame();
        QPainter painter(this);
        if (fBusy && !fWaveformImage.isNull()) {
            // The busy marker goes onto a copy; drawn into fWaveformImage it would stay there, and
            // each phase would pile up on the last.
            fOverlayImage = fWaveformImage.copy();
            QPainter overlay(&fOverlayImage);
            // The phase follows the clock, so late paints do not slow the marker down. It turns
            // 1.5 times a second in 12 steps: a fraction of 0.5 gives phase 6.
            const double seconds = Now() * kSecondsPerDay * 1.5;
            const int phase = static_cast<int>(std::trunc((seconds - std::floor(seconds)) * 12)) % 12;
            DrawStutterMarker(overlay, fOverlayImage.rect().center(), fOverlayImage.height() / 8, phase);
            overlay.end();
            painter.drawImage(fWaveformRect.topLeft(), fOverlayImage);
        } else if (!fWaveformImage.isNull()) {
            painter.drawImage(fWaveformRect.topLeft(), fWaveformImage);
        }
        if (fTimelineRect.height() >= 1 && !fTimelineImage.isNull())
            painter.drawImage(fTimelineRect.topLeft(), fTimelineImage);
    });
}

void TWaveformDisplay::resizeEvent(QResizeEvent*) {
    GuardBackgroundGuiCall([this] {
        // The scroll limit depends on the width, so fScroll is brought into range before the bar
        // is updated from it.
        SetScrollPosition(fScroll);
        UpdateLayout();
        UpdateScrollBar();
        InvalidateData();
    });
}

void TWaveformDisplay::PositionTick() {
    // Redraws only when the position reaches another column: at 20 pixels per second that is about
    // 20 redraws a second, however often the timer fires.
    if (fOnGetPosition && PositionToX(fOnGetPosition(*this)) != fLastDrawnPosition) InvalidateBitmap();
}

bool TWaveformDisplay::ShowsPositionAt(TTimeValue iPosition) const {
    return fBitmapValid && PositionToX(iPosition) == fLastDrawnPosition;
}

void TWaveformDisplay::BusyTick() {
    // Leaves both flags alone, so the coming paint only draws the busy marker in its next phase.
    update();
}

void TWaveformDisplay::focusInEvent(QFocusEvent* iEvent) {
    QWidget::focusInEvent(iEvent);
    // RenderBitmap passes the focus state on to the drawing, so the finished bitmap no longer
    // fits.
    InvalidateBitmap();
}

void TWaveformDisplay::focusOutEvent(QFocusEvent* iEvent) {
    QWidget::focusOutEvent(iEvent);
    InvalidateBitmap();
}

// ---- Positions and hits ---------------------------------------------------------

int TWaveformDisplay::PositionToX(TTimeValue iTime) const {
    const TTimeValue duration = fItem ? fItem->GetDuration() : 0;
    if (!fItem || !(duration > 0)) return -1;
    // With width 1000, zoom 2, scroll 250 and duration 100, time 25 gives 500 - 250 = 250. Times
    // outside the view give columns below 0 or beyond the width.
    const double x = std::trunc(static_cast<double>(width()) * fZoom * iTime / duration - fScroll);
    // Converting a double beyond the range of int is undefined, so extreme values are limited
    // first.
    return static_cast<int>(std::clamp(x, -1.0e9, 1.0e9));
}

TTimeValue TWaveformDisplay::XToPosition(int iX) const {
    if (!fItem || width() <= 0) return 0;
    // The reverse of PositionToX. The result is not limited to the item, so the drag code clamps
    // it to 0 and the duration.
    return fItem->GetDuration() * (static_cast<double>(iX) + fScroll) / (static_cast<double>(width()) * fZoom);
}

// Checks the timeline first, then the marks, the edges and last the background. The coordinates
// are filled in even when nothing is hit, because MouseMove compares them to tell a click from a
// drag.
TWaveformHitInfo TWaveformDisplay::HitTest(int iX, int iY) const {
    TWaveformHitInfo info;
    info.ItemIndex = 0;
    info.X = iX;
    info.Y = iY;
    if (!fItem || !fItem->IsCueable() || !(fItem->GetDuration() > 0)) return info;
    TReadBracket read(*fItem);
    const TTimeValue duration = fItem->GetDuration();
    info.Time = XToPosition(iX);
    const QPoint point(iX, iY);
    if (fTimelineRect.contains(point)) {
        info.Kind = hkTimeline;
        return info;
    }
    if (!fWaveformRect.contains(point)) return info;
    const auto toX = [this](TTimeValue iTime) { return PositionToX(iTime); };
    // Tries exact hits on all marks before near ones. With an envelope point in column 101 and a
    // cue marker in column 100, a click at 100 takes the marker, although envelope points are
    // checked first.
    for (int tolerance = 0; tolerance <= 1; ++tolerance)
        if (HitItemMarks(info, *fItem, fOptions, fWaveformRect, iX, iY, info.Time, duration, toX, tolerance))
            return info;
    // The edges grab the cue points that are not set yet.
    if (fScroll == 0 && iX <= 1 && !(fItem->GetCuePosition(ptCueIn) > 0)) {
        info.Kind = hkCueMarker;
        info.CueType = ptCueIn;
        info.GrabOffset = iX;
        return info;
    }
    // Applies only while the item's end falls just past the last column, as at zoom 1. The last
    // two columns then offer the fade-out point if it is not set, and otherwise the cue-out point.
    if (iX >= width() - 2 && PositionToX(duration) == width()) {
        for (TCuePositionType type : {ptFadeOut, ptCueOut}) {
            if (fItem->GetCuePosition(type) > 0) continue;
            info.Kind = hkCueMarker;
            info.CueType = type;
            info.GrabOffset = width() - iX - 1;
            return info;
        }
    }
    info.Kind = hkBackground;
    info.Scroll = fScroll;
    return info;
}

// ---- Mouse --------------------------------------------------------------------

void TWaveformDisplay::mousePressEvent(QMouseEvent* iEvent) {
    if (iEvent->button() != Qt::LeftButton) return;
    const QPoint at = iEvent->position().toPoint();
    GuardGuiCall([this, at] { MouseDown(at.x(), at.y()); });
}

void TWaveformDisplay::mouseMoveEvent(QMouseEvent* iEvent) {
    const QPoint at = iEvent->position().toPoint();
    GuardGuiCall([this, at] { MouseMove(at.x(), at.y()); });
}

void TWaveformDisplay::mouseReleaseEvent(QMouseEvent* iEvent) {
    // Releasing another button during a drag must not end it.
    if (iEvent->button() != Qt::LeftButton) return;
    const QPoint at = iEvent->position().toPoint();
    GuardGuiCall([this, at] { MouseUp(at.x(), at.y()); });
}

void TWaveformDisplay::wheelEvent(QWheelEvent* iEvent) {
    ZoomByWheel(*iEvent, [this](int iX) { ZoomIn(iX); }, [this](int iX) { ZoomOut(iX); });
}

void TWaveformDisplay::MouseDown(int iX, int iY) {
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    // The hit stays fixed for the whole drag, so the grabbed mark does not change when the pointer
    // crosses others.
    fHitInfo = HitTest(iX, iY);
    fDragging = true;
    fMoved = false;
    switch (fHitInfo.Kind) {
    case hkCueMarker:
        // Without live update the item is left alone during the drag: the marker is shown at
        // fPreviewPosition, and MouseUp writes the result.
        if (!fOptions.Contains(woLiveUpdate)) {
            fPreviewPosition = fHitInfo.Time;
            fPreviewType = fHitInfo.CueType;
            InvalidateBitmap();
        }
        if (fOnCueMarkerClick) fOnCueMarkerClick(*this, fHitInfo.CueType);
        break;
    case hkCueDataMarker:
        if (fOnCueDataItemClick) fOnCueDataItemClick(*this, fHitInfo.CueDataItem);
        break;
    case hkEnvelopeLine:
        // fItem cannot be null here, since HitTest reports this kind only for an item with a
        // duration.
        fEdit.StartOnLine(*fItem, XToPosition(iX), PixelToLevel(fWaveformRect, iY, fHitInfo.LowerHalf));
        InvalidateBitmap();
        break;
    case hkEnvelopePoint:
        fEdit.StartOnPoint(*fItem, fHitInfo.EnvelopePoint);
        break;
    default:
        break;
    }
}

void TWaveformDisplay::MouseMove(int iX, int iY) {
    if (!fDragging) {
        ShowHoverCursor(*this, HitTest(iX, iY).Kind);
        return;
    }
    // An event at the spot of the press does not count as a move, so it stays a click. Once fMoved
    // is set, returning to that spot still counts as dragging.
    if (!fMoved && iX == fHitInfo.X && iY == fHitInfo.Y) return;
    fMoved = true;
    if (!fItem) return;
    const TTimeValue duration = std::max<TTimeValue>(0, fItem->GetDuration());
    switch (fHitInfo.Kind) {
    case hkBackground:
        // Keeps the grabbed time under the pointer. With width 1000, zoom 2, duration 100 and
        // scroll 250, a grab at column 400 holds time 32.5; moving to 300 gives 400 + 250 - 300 =
        // 350 as the new scroll.
        SetScrollPosition(PositionToX(fHitInfo.Time) + fScroll - iX);
        UpdateScrollBar();
        InvalidateData();
        break;
    case hkCueMarker: {
        // Off the waveform the cue point is cleared.
        const TTimeValue position = fWaveformRect.contains(iX, iY)
                                        ? std::clamp(XToPosition(iX + fHitInfo.GrabOffset), 0.0, duration)
                                        : 0.0;
        if (fOptions.Contains(woLiveUpdate)) {
            fItem->SetCuePosition(fHitInfo.CueType, position);
        } else {
            fPreviewPosition = position;
            InvalidateBitmap();
        }
        break;
    }
    case hkCueDataMarker:
        // Cue data entries have no preview: they move at once, whether live update is on or not.
        if (fHitInfo.CueDataItem)
            fHitInfo.CueDataItem->SetPosition(std::clamp(XToPosition(iX + fHitInfo.GrabOffset), 0.0, duration));
        break;
    case hkEnvelopeLine:
    case hkEnvelopePoint:
        // The edit may have failed to start, for instance because the point had gone from the
        // envelope.
        if (!fEdit.Envelope || !fEdit.Point) break;
        fEdit.Drag(fWaveformRect, iX + fHitInfo.GrabOffset, iY, width() - 1, fHitInfo.LowerHalf, duration,
                   [this](int iColumn) { return XToPosition(iColumn); });
        InvalidateBitmap();
        break;
    default:
        break;
    }
}

void TWaveformDisplay::MouseUp(int iX, int iY) {
    if (!fDragging) return;
    fDragging = false;
    unsetCursor();
    const TWaveformHitInfo hit = fHitInfo;
    // A preview of 0 also passes, which is how dragging off the waveform clears the cue point;
    // only -1 means that there is no preview.
    if (hit.Kind == hkCueMarker && fPreviewPosition >= 0) {
        const TTimeValue position = fPreviewPosition;
        // Reset before the item is changed, so a repaint caused by that change draws the item's
        // own marker and not the preview.
        fPreviewPosition = -1;
        // A click without a move leaves the cue point where it is.
        if (fMoved && fItem) fItem->SetCuePosition(fPreviewType, position);
        InvalidateData();
    }
    if (hit.Kind == hkEnvelopePoint || hit.Kind == hkEnvelopeLine) {
        if (fItem) fEdit.Finish(*fItem, hit.Kind, fMoved);
        // Finish clears the edit itself; this covers the case where there is no item to finish on.
        fEdit.Clear();
        InvalidateBitmap();
        return;
    }
    // Only a click without a move reports a position; a drag has already had its effect.
    if (fMoved || !fOnPositionClick || !fItem) return;
    switch (hit.Kind) {
    case hkBackground:
    case hkTimeline:
        fOnPositionClick(*this, XToPosition(iX));
        break;
    case hkCueMarker:
        // A click on a marker reports the marker's stored position and not the pointer's, so a
        // grab one pixel off still lands exactly on it.
        fOnPositionClick(*this, fItem->GetCuePosition(hit.CueType));
        break;
    case hkCueDataMarker:
        if (hit.CueDataItem) fOnPositionClick(*this, hit.CueDataItem->GetPosition());
        break;
    default:
        break;
    }
}

} // namespace korvandi
