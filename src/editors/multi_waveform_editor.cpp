/*
 * Shows the items of a playlist as waveform strips stacked on one shared time axis, and lets the
 * user drag cue points, envelope points and the overlap between neighbours. Recalculate derives
 * each strip's start from the cue points. The Invalidate methods just clear flags and request a
 * repaint; painting runs through Frame and UpdateFrame, which redo what is flagged. A cue drag
 * that is not live sits in the strip's preview fields, which Recalculate prefers to the stored
 * cue, until release writes it to the item. Messages from the playlist, items and analyzers arrive
 * through the editor's queue and end in the same flags.
 */
#include "editors/multi_waveform_editor.h"

#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include <fmt/printf.h>

#include "core/base/item_time.h"
#include "core/base/main_thread.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/message_queue.h"
#include "editors/cue_editor_base.h"
#include "gui/colors.h"
#include "gui/drag_data.h"
#include "gui/gui_exceptions.h"
#include "gui/progress_bar.h"
#include "gui/qt_text.h"
#include "platform/clock.h"
#include "platform/day_constants.h"
#include "playlist/items/playlist_item.h"
#include "playlist/playlist.h"

namespace korvandi {

namespace {

constexpr const char* kStripSkinCategory = "skin";
constexpr const char* kStripSkinSection = "Waveform";
constexpr const char* kCannotHandleItem = "Cannot handle item %s";
// Ramps are numbered from 1 and mapped to consecutive cue types starting at ptRamp1. Raising the
// count needs that many consecutive types.
constexpr int kRampCount = 3;
constexpr float kRampDipLevel = -6.0f;
// The volume rise is centred on the ramp point: for a ramp at 8 s it runs from 7.75 s to 8.25 s.
constexpr TTimeValue kRampHalfRise = 0.25;

QRgb Black() {
    return qRgb(0, 0, 0);
}

// The pattern is translated first and filled afterwards, so a translation must keep its single %s.
std::string Described(const char* iPattern, TCuePositionType iType) {
    return fmt::sprintf(_(iPattern), CuePositionTypeToDisplayName(iType));
}

} // namespace

TMultiWaveformEditor::TMultiWaveformEditor(QWidget* iParent, TRef<IInstanceData> iInstance)
    : QWidget(iParent), fInstance(std::move(iInstance)), fScrollBar(new QScrollBar(Qt::Horizontal, this)),
      fPopupMenu(new QMenu(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    // Tracking delivers mouse moves without a pressed button, which MouseMove needs to show the
    // hover cursor.
    setMouseTracking(true);
    setAcceptDrops(true);
    // Without an instance there is no queue and no configured skin; the editor then works without
    // messages, and the other uses of fQueue test it first.
    if (fInstance) {
        fQueue = std::make_unique<TVCLMessageQueue>(fInstance, "TMultiWaveformEditor");
        fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleMessage(iMessage); });
        if (TRef<IConfiguration> config = fInstance->GetConfig())
            fSkin.LoadFromConfig(*config, kStripSkinCategory, "", {kStripSkinSection});
    }
    for (int ramp = 1; ramp <= kRampCount; ++ramp) {
        QAction* action = fPopupMenu->addAction(QString::fromStdString(fmt::sprintf(_("Ramp %d overlay"), ramp)));
        action->setData(ramp);
        connect(action, &QAction::triggered, this,
                GuardedSlot([this, ramp](bool) { RampOverlay(fRightHitInfo.ItemIndex, ramp); }));
    }
    // The right-button handlers store fRightHitInfo before the menu pops up, so the entries are
    // enabled for the strip under the pointer, and triggering one acts on that same strip.
    connect(fPopupMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction* action : fPopupMenu->actions())
            action->setEnabled(fRightHitInfo.Kind == hkBackground &&
                               CanRampOverlay(fRightHitInfo.ItemIndex, action->data().toInt()));
    });
    connect(fScrollBar, &QScrollBar::valueChanged, this,
            [this](int iValue) { GuardGuiCall([this, iValue] { ScrollTo(iValue); }); });
    // With no playlist yet, one second fills the width. The lower bound of 1 keeps the scale above
    // zero while the widget has no width.
    fPixelsPerSecond = std::max(1, width());
    UpdateLayout();
    UpdateScrollBar();
    fPositionTimer = MainThreadLoop().CreateWindow(
        [this] { GuardBackgroundGuiCall([this] { PositionTick(); }); }, kWaveformPositionTimerMs);
}

TMultiWaveformEditor::~TMultiWaveformEditor() {
    // The timers go first so that no tick meets a half-dismantled editor. The subscriptions are
    // then undone while the queue still exists.
    fPositionTimer.reset();
    fBusyTimer.reset();
    ClearItems();
    if (fQueue && fPlaylist) fQueue->Unsubscribe(fPlaylist.Get());
    fQueue.reset();
}

// ---- Playlist -----------------------------------------------------------------

void TMultiWaveformEditor::ClearItems() {
    // The unsubscribing is done while the infos still hold their items and analyzers; clearing the
    // vector drops those references.
    for (const auto& info : fInfos)
        if (fQueue) {
            fQueue->Unsubscribe(info->Item.Get());
            fQueue->Unsubscribe(info->Analyzer.Get());
        }
    fInfos.clear();
    // The focus is dropped here without calling fOnFocusedItemChange, unlike in SetFocusedItem.
    fFocusedItem = -1;
    fDragging = false;
    SetBusyTimer(false);
}

void TMultiWaveformEditor::BuildItems() {
    ClearItems();
    if (!fPlaylist) return;
    // The read bracket spans the whole loop, so the count and the indexes refer to the same state
    // of the list.
    TReadBracket read(*fPlaylist);
    for (int i = 0; i < fPlaylist->GetCount(); ++i) {
        TRef<IPlaylistItem> item = fPlaylist->GetItem(i);
        if (!item) continue;
        // Loading is all or nothing: one item that cannot be cued removes the strips built so far
        // and throws. SyncItems, by contrast, leaves such items out.
        if (!item->IsCueable()) {
            const std::string title = item->GetTitle();
            ClearItems();
            throw Exception(fmt::sprintf(_(kCannotHandleItem), title));
        }
        auto info = std::make_unique<TWaveformInfo>();
        info->Item = item;
        // Only the item is subscribed here. Its analyzer is created and subscribed when
        // LoadItemData first needs peaks.
        if (fQueue) fQueue->Subscribe(item.Get());
        fInfos.push_back(std::move(info));
    }
}

// Brings the strips in line with a changed playlist. fPlaylist must be set; HandleMessage has
// checked that before calling.
void TMultiWaveformEditor::SyncItems() {
    std::vector<TRef<IPlaylistItem>> items;
    {
        TReadBracket read(*fPlaylist);
        for (int i = 0; i < fPlaylist->GetCount(); ++i)
            if (TRef<IPlaylistItem> item = fPlaylist->GetItem(i); item && item->IsCueable()) items.push_back(item);
    }
    // With both end iterators given, std::equal also returns false when the lengths differ. Items
    // are compared by identity, so a change inside an item does not count here.
    const bool same = std::equal(items.begin(), items.end(), fInfos.begin(), fInfos.end(),
                                 [](const TRef<IPlaylistItem>& iItem, const std::unique_ptr<TWaveformInfo>& iInfo) {
                                     return iItem.Get() == iInfo->Item.Get();
                                 });
    if (same) return;
    // Items came, went or moved: the strips follow the list, each keeping its peaks.
    const TRef<IPlaylistItem> focused = fFocusedItem >= 0 && fFocusedItem < GetCount()
                                            ? fInfos[static_cast<size_t>(fFocusedItem)]->Item
                                            : nullptr;
    std::vector<std::unique_ptr<TWaveformInfo>> infos;
    for (const TRef<IPlaylistItem>& item : items) {
        // Infos already taken over are null after the move, hence the test. If an item is listed
        // twice and had one strip, the first occurrence takes it and the second gets a new one.
        auto kept = std::find_if(fInfos.begin(), fInfos.end(), [&](const std::unique_ptr<TWaveformInfo>& iInfo) {
            return iInfo && iInfo->Item.Get() == item.Get();
        });
        if (kept != fInfos.end()) {
            // The whole info moves, so the analyzer made for the item and its subscriptions stay
            // in use.
            infos.push_back(std::move(*kept));
            continue;
        }
        auto info = std::make_unique<TWaveformInfo>();
        info->Item = item;
        if (fQueue) fQueue->Subscribe(item.Get());
        infos.push_back(std::move(info));
    }
    // What has not been moved out belongs to items no longer matched, so their subscriptions end
    // here.
    for (const auto& left : fInfos)
        if (left && fQueue) {
            fQueue->Unsubscribe(left->Item.Get());
            fQueue->Unsubscribe(left->Analyzer.Get());
        }
    fInfos = std::move(infos);
    // A drag refers to its strip by index, which may now mean another item, so it is abandoned.
    fDragging = false;
    int index = -1;
    for (int i = 0; i < GetCount(); ++i)
        if (focused && fInfos[static_cast<size_t>(i)]->Item.Get() == focused.Get()) index = i;
    const bool focusChanged = index != fFocusedItem;
    fFocusedItem = index;
    // The order matters: the start times give the total duration, which limits the scroll
    // position, which the scroll bar then shows.
    Recalculate();
    UpdateLayout();
    SetScrollPosition(fScroll);
    UpdateScrollBar();
    InvalidateAll();
    for (const auto& info : fInfos)
        info->BitmapValid = false;
    // The callback comes last, when the strips, the layout and the focus agree again.
    if (focusChanged && fOnFocusedItemChange) fOnFocusedItemChange(*this);
}

void TMultiWaveformEditor::SetPlaylist(const TRef<IPlaylist>& iPlaylist) {
    // Setting the same playlist again does nothing, so zoom and scroll position are kept.
    if (iPlaylist.Get() == fPlaylist.Get()) return;
    if (fQueue && fPlaylist) fQueue->Unsubscribe(fPlaylist.Get());
    ClearItems();
    fPlaylist = iPlaylist;
    if (fQueue && fPlaylist) fQueue->Subscribe(fPlaylist.Get());
    try {
        BuildItems();
    } catch (...) {
        // BuildItems has already removed the strips. Dropping the playlist too leaves the editor
        // empty instead of attached to a list it cannot show, and the caller still gets the
        // exception.
        if (fQueue && fPlaylist) fQueue->Unsubscribe(fPlaylist.Get());
        fPlaylist.Reset();
        Recalculate();
        InvalidateAll();
        throw;
    }
    Recalculate();
    fScroll = 0;
    // Fits the whole playlist into the view: 300 s in 600 pixels gives 2 pixels per second. A list
    // without length falls back to one second across the width.
    fPixelsPerSecond = fTotalDuration > 0 ? width() / fTotalDuration : std::max(1, width());
    UpdateLayout();
    UpdateScrollBar();
    InvalidateAll();
}

// Chains the items on the time axis. sum is the time at which the previous item hands over, and an
// item starts its own cue-in earlier than that. If item 0 hands over at 190 s and item 1 has a
// cue-in of 5 s, item 1 starts at 185 s, so that its cue-in falls on 190 s. The first item starts
// at 0 whatever its cue-in.
void TMultiWaveformEditor::Recalculate() {
    TTimeValue sum = 0;
    for (size_t i = 0; i < fInfos.size(); ++i) {
        TWaveformInfo& info = *fInfos[i];
        TCuePositionArray cues{};
        TTimeValue duration = 0;
        {
            TReadBracket read(*info.Item);
            duration = std::max<TTimeValue>(0, info.Item->GetDuration());
            for (int t = 0; t < EnumCount<TCuePositionType>; ++t)
                cues[t] = info.Item->GetCuePosition(static_cast<TCuePositionType>(t));
        }
        // A preview stands in for the stored cue, so neighbours move during a drag. A negative
        // position means no preview, while 0 previews a cleared cue.
        if (info.PreviewPosition >= 0) cues[info.PreviewType] = info.PreviewPosition;
        if (i > 0) sum -= cues[ptCueIn];
        // The view start of the peaks depends on Start, so a moved strip needs new data. Strips
        // that stay put keep theirs, which keeps a drag cheap.
        if (sum != info.Start) {
            info.Start = sum;
            info.DataValid = false;
            info.BitmapValid = false;
            fTitlesValid = false;
            update();
        }
        TTimeValue handOver = duration;
        // The earliest of cue-out, start-next, fade-out and the duration is the hand-over. A cue
        // that is not set, or lies before the cue-in, is ignored.
        for (TCuePositionType type : {ptCueOut, ptStartNext, ptFadeOut})
            if (cues[type] > 0 && cues[type] >= cues[ptCueIn]) handOver = std::min(handOver, cues[type]);
        sum += handOver;
    }
    // The last item counts with its full duration, not up to its hand-over, so what lies behind
    // its cue-out can still be scrolled to.
    fTotalDuration = fInfos.empty() ? 0 : fInfos.back()->Start + std::max<TTimeValue>(0, fInfos.back()->Item->GetDuration());
}

// ---- Options, zoom, scroll ------------------------------------------------------

void TMultiWaveformEditor::SetOptions(TWaveformOptions iOptions) {
    if (iOptions == fOptions) return;
    fOptions = iOptions;
    UpdateLayout();
    UpdateScrollBar();
    InvalidateAll();
}

void TMultiWaveformEditor::SkinChanged() {
    // The heights of the title and timeline bars come from the skin's fonts, so a new skin needs a
    // new layout as well as a repaint.
    UpdateLayout();
    InvalidateAll();
}

void TMultiWaveformEditor::SetFocusedItem(int iIndex) {
    if (iIndex == fFocusedItem) return;
    const int old = fFocusedItem;
    fFocusedItem = iIndex;
    // Both strips change their look. InvalidateStrip ignores an index out of range, so -1 for no
    // focus is fine on either side.
    InvalidateStrip(old);
    InvalidateStrip(iIndex);
    if (fOnFocusedItemChange) fOnFocusedItemChange(*this);
}

void TMultiWaveformEditor::ZoomIn(int iX) {
    // Zooming stops before the doubled content width would reach the pixel limit.
    if (!(fPixelsPerSecond * fTotalDuration * 2 < kMaxMultiWaveformPixels)) return;
    // A negative iX zooms around the middle of the view; otherwise the time under iX keeps its
    // place.
    const int anchor = iX < 0 ? width() / 2 : std::clamp(iX, 0, std::max(0, width() - 1));
    const TTimeValue t = XToTime(anchor);
    fPixelsPerSecond *= 2;
    // TimeToX subtracts the old scroll position, so it is added back to get the absolute pixel. At
    // 10 pixels per second, scroll 0 and anchor 100, the time is 10 s; doubled, it lies at pixel
    // 200, so scroll 100 puts it back at 100.
    SetScrollPosition(TimeToX(t) + fScroll - anchor);
    InvalidateAll();
    UpdateScrollBar();
}

void TMultiWaveformEditor::ZoomOut(int iX) {
    const int anchor = iX < 0 ? width() / 2 : std::clamp(iX, 0, std::max(0, width() - 1));
    const TTimeValue t = XToTime(anchor);
    fPixelsPerSecond /= 2;
    // The anchor works as in ZoomIn, but once the whole playlist fits, SetScrollPosition moves the
    // view to 0 and the anchor no longer holds.
    SetScrollPosition(TimeToX(t) + fScroll - anchor);
    InvalidateAll();
    UpdateScrollBar();
}

void TMultiWaveformEditor::ZoomOutFull() {
    fPixelsPerSecond = fTotalDuration > 0 ? width() / fTotalDuration : std::max(1, width());
    fScroll = 0;
    InvalidateAll();
    UpdateScrollBar();
}

// Sets the position within its limits and nothing more: callers invalidate the strips and update
// the scroll bar themselves.
void TMultiWaveformEditor::SetScrollPosition(int iPosition) {
    if (!(fPixelsPerSecond > 0) || width() / fPixelsPerSecond >= fTotalDuration) {
        fScroll = 0;
        return;
    }
    // The view may scroll until just the last pixel of the content is left at its left edge: 1000
    // pixels of content allow positions 0 to 999.
    const double last = std::round(fPixelsPerSecond * fTotalDuration) - 1;
    fScroll = static_cast<int>(std::clamp<double>(iPosition, 0.0, std::clamp(last, 0.0, kMaxMultiWaveformPixels)));
}

void TMultiWaveformEditor::ScrollTo(int iValue) {
    // Called when the user moves the bar. The value is not written back to the bar, and an
    // unchanged one causes no repaint.
    const int value = std::clamp(iValue, 0, std::max(0, fScrollBar->maximum()));
    if (value == fScroll) return;
    fScroll = value;
    InvalidateAll();
}

void TMultiWaveformEditor::UpdateScrollBar() {
    if (!fOptions.Contains(woScrollbar)) {
        fScrollBar->hide();
        return;
    }
    // Without the blocker, setRange and setValue would come back through ScrollTo while the zoom
    // or the layout is still being changed.
    const QSignalBlocker block(fScrollBar);
    const double range = std::round(fPixelsPerSecond * fTotalDuration);
    if (range > width()) {
        // The maximum is the full content width, not less one page, because the view may scroll
        // past the point where the end becomes visible.
        fScrollBar->setRange(0, static_cast<int>(std::min(range, kMaxMultiWaveformPixels)));
        fScrollBar->setPageStep(std::max(1, width()));
        fScrollBar->setValue(fScroll);
    } else {
        fScrollBar->setRange(0, 0);
        fScrollBar->setValue(0);
    }
    fScrollBar->show();
}

int TMultiWaveformEditor::TimeToX(TTimeValue iTime) const {
    // The result is relative to the left edge of the view and cut towards zero, so -0.5 and 0.5
    // both give 0. The clamp keeps the conversion to int defined for times far outside the view.
    const double x = std::trunc(fPixelsPerSecond * iTime - fScroll);
    return static_cast<int>(std::clamp(x, -1.0e9, 1.0e9));
}

TTimeValue TMultiWaveformEditor::XToTime(int iX) const {
    // The inverse of TimeToX up to its truncation. Without a valid scale the answer is 0 instead
    // of a division by zero.
    if (!(fPixelsPerSecond > 0)) return 0;
    return (static_cast<double>(iX) + fScroll) / fPixelsPerSecond;
}

// ---- Layout and rendering -------------------------------------------------------

void TMultiWaveformEditor::UpdateLayout() {
    // Stacks titles, strips, timeline and scroll bar from the top down, with one-pixel gaps that
    // Frame fills in black. For a usable height of 300, titles of 20 and a timeline of 19, the
    // strips share 259 pixels from 21 on. Two strips get 128 and 130 pixels, and the timeline
    // begins at 281.
    const int w = std::max(0, width());
    const int scrollHeight = fOptions.Contains(woScrollbar) ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    fUsableHeight = std::max(0, height() - scrollHeight);
    const int timeline =
        fOptions.Contains(woTimeline) ? QFontMetrics(fSkin.GetQFont(wfTimeline)).boundingRect("0").height() + 4 : 0;
    const int titles =
        fOptions.Contains(woTitles) ? QFontMetrics(fSkin.GetQFont(wfTitle)).boundingRect("0").height() + 4 : 0;
    fTimelineRect = QRect(0, std::max(0, fUsableHeight - timeline), w, timeline);
    fTitlesRect = QRect(0, 0, w, titles);
    const int first = titles > 0 ? titles + 1 : 0;
    const int shared = std::max(0, fUsableHeight - timeline - 1 - first);
    const int n = static_cast<int>(fInfos.size());
    int top = first;
    for (int i = 0; i < n; ++i) {
        // The last strip takes what integer division left over, so the stack ends just above the
        // gap before the timeline.
        const int h = i < n - 1 ? std::max(0, shared / n - 1) : std::max(0, first + shared - top);
        fInfos[static_cast<size_t>(i)]->StripRect = QRect(0, top, w, h);
        top += h + 1;
    }
    // A newly sized image holds undefined pixels until it is rendered, so callers that change the
    // size must invalidate everything afterwards.
    if (fTitlesImage.size() != fTitlesRect.size()) fTitlesImage = QImage(fTitlesRect.size(), QImage::Format_RGB32);
    if (fTimelineImage.size() != fTimelineRect.size())
        fTimelineImage = QImage(fTimelineRect.size(), QImage::Format_RGB32);
    fScrollBar->setGeometry(0, fUsableHeight, w, scrollHeight);
}

void TMultiWaveformEditor::InvalidateAll() {
    fTitlesValid = false;
    fTimelineValid = false;
    // Clearing DataValid is enough for the strips, because LoadItemData clears BitmapValid in its
    // turn.
    for (const auto& info : fInfos)
        info->DataValid = false;
    update();
}

// Redraws the strip from the peaks it already has. Use InvalidateData when the peaks themselves
// are out of date.
void TMultiWaveformEditor::InvalidateStrip(int iIndex) {
    if (iIndex < 0 || iIndex >= GetCount()) return;
    fInfos[static_cast<size_t>(iIndex)]->BitmapValid = false;
    update();
}

void TMultiWaveformEditor::InvalidateData(int iIndex) {
    if (iIndex < 0 || iIndex >= GetCount()) return;
    fInfos[static_cast<size_t>(iIndex)]->DataValid = false;
    update();
}

void TMultiWaveformEditor::LoadItemData(int iIndex) {
    TWaveformInfo& info = *fInfos[static_cast<size_t>(iIndex)];
    // One value per pixel column of the view. The zeros stand for silence where the analyzer has
    // nothing to give yet.
    info.Data.assign(static_cast<size_t>(std::max(0, width())), 0.0f);
    info.BitmapValid = false;
    info.Busy = false;
    // The analyzer is made at the first need and kept across zooming and scrolling. Only file
    // items get a real one.
    if (!info.Analyzer) {
        if (TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(TRef<IInterface>(info.Item));
            file && fInstance && fInstance->GetFactory()) {
            try {
                IFactory& factory = *fInstance->GetFactory();
                if (!factory.GetClasses(IPeakAnalyzer::IID).empty())
                    if (TRef<IPeakAnalyzer> analyzer =
                            Supports<IPeakAnalyzer>(factory.CreateObject(IPeakAnalyzer::IID, 0))) {
                        // Subscribed before Initialize, so a data-ready message sent during that
                        // call is not missed.
                        if (fQueue) fQueue->Subscribe(analyzer.Get());
                        // Stored before Initialize as well, so that the handler below can find it
                        // and undo the subscription if the call throws.
                        info.Analyzer = analyzer;
                        analyzer->Initialize(info.Item);
                    }
            } catch (const std::exception&) {
                if (fQueue) fQueue->Unsubscribe(info.Analyzer.Get());
                info.Analyzer.Reset();
            }
        }
        // Other items, and files whose analyzer could not be set up, get the dummy, so the request
        // for data below needs no special case.
        if (!info.Analyzer) info.Analyzer = CreateObject<TDummyPeakAnalyzer>(fInstance);
    }
    if (!(fPixelsPerSecond > 0) || info.Data.empty()) return;
    // The left edge of the view in the item's own time, negative when the item begins further
    // right. Scroll 100 at 10 pixels per second is 10 s, so an item starting at 25 s gets -15 s.
    info.ViewStart = fScroll / fPixelsPerSecond - info.Start;
    // A false answer means the peaks are not complete. The strip counts as busy until the
    // analyzer's data-ready message makes it load again.
    info.Busy = !info.Analyzer->GetData(info.ViewStart, fPixelsPerSecond, info.Data);
}

TTimeValue TMultiWaveformEditor::Position() {
    // -1 means there is no playback position.
    return fOnGetPosition ? fOnGetPosition(*this) : -1;
}

void TMultiWaveformEditor::RenderItem(int iIndex) {
    TWaveformInfo& info = *fInfos[static_cast<size_t>(iIndex)];
    const QSize size = info.StripRect.size();
    if (info.Bitmap.size() != size) info.Bitmap = QImage(size, QImage::Format_RGB32);
    const TTimeValue duration = std::max<TTimeValue>(0, info.Item->GetDuration());
    // This rectangle is in widget coordinates and may reach beyond the view. HitTest and
    // dragMoveEvent use it, so it is as current as the last rendering.
    info.ItemRect = QRect(QPoint(TimeToX(info.Start), info.StripRect.top()),
                          QPoint(TimeToX(info.Start + duration) + 1, info.StripRect.bottom()));
    if (info.Bitmap.isNull()) return;
    const TTimeValue position = Position();
    TWaveformDrawing drawing;
    drawing.Instance = fInstance.Get();
    drawing.Item = info.Item;
    drawing.Data = &info.Data;
    drawing.Envelope = info.Edit.Envelope;
    drawing.PreviewType = info.PreviewType;
    drawing.PreviewPosition = info.PreviewPosition;
    drawing.Focused = hasFocus() && iIndex == fFocusedItem;
    // The playback position is converted from playlist time to the item's own time.
    drawing.Position = position >= 0 ? position - info.Start : -1;
    drawing.PixelsPerSecond = fPixelsPerSecond;
    drawing.ViewStart = info.ViewStart;
    drawing.Options = fOptions;
    DrawWaveform(info.Bitmap, info.Bitmap.rect(), drawing, fSkin);
}

void TMultiWaveformEditor::RenderTitles() {
    if (fTitlesImage.isNull()) return;
    FillImageRect(fTitlesImage, fTitlesImage.rect(), fSkin.GetColor(wcTitleBackground));
    QPainter painter(&fTitlesImage);
    painter.setFont(fSkin.GetQFont(wfTitle));
    painter.setPen(ToQColor(fSkin.GetColor(wcTitle)));
    const int w = width();
    for (size_t i = 0; i < fInfos.size(); ++i) {
        const TWaveformInfo& info = *fInfos[i];
        const int from = TimeToX(info.Start);
        const int end = TimeToX(info.Start + std::max<TTimeValue>(0, info.Item->GetDuration()));
        if (end < 0 || from >= w) continue;
        // The title of an item that began left of the view sticks to the edge, so it stays
        // readable while scrolling.
        const int left = std::max(from, 0);
        // A title ends 4 pixels before the next item starts: from -50 with the next item at 200,
        // it gets columns 0 to 196. The last title may run to the right edge.
        const int right = i + 1 == fInfos.size() ? w : std::min(w, TimeToX(fInfos[i + 1]->Start) - 4);
        if (right <= left) continue;
        const QRect rect(left, 0, right - left, fTitlesImage.height());
        painter.setClipRect(rect);
        painter.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(info.Item->GetTitle()));
    }
}

bool TMultiWaveformEditor::UpdateFrame() {
    bool busy = false;
    if (fOptions.Contains(woTitles) && !fTitlesValid) {
        fTitlesValid = true;
        RenderTitles();
    }
    for (int i = 0; i < GetCount(); ++i) {
        TWaveformInfo& info = *fInfos[static_cast<size_t>(i)];
        // Data comes before the bitmap, since loading clears BitmapValid and so forces the redraw
        // just below. The flags are set before the work, so a strip whose loading throws is not
        // tried again at each paint but only after the next invalidation.
        if (!info.DataValid) {
            info.DataValid = true;
            LoadItemData(i);
        }
        if (!info.BitmapValid) {
            info.BitmapValid = true;
            RenderItem(i);
        }
        busy = busy || info.Busy;
    }
    if (fOptions.Contains(woTimeline) && !fTimelineValid) {
        fTimelineValid = true;
        const TTimeValue position = fOptions.Contains(woCurrentPositionLine) ? Position() : -1;
        DrawTimeline(fTimelineImage, fSkin, fScroll, fInfos.empty() ? 0 : fInfos.front()->Item->GetCuePosition(ptCueIn),
                     position, fPixelsPerSecond);
    }
    // PositionTick compares against this column to see whether the position line has moved.
    fLastDrawnPosition = TimeToX(Position());
    // The busy timer runs only while at least one strip waits for peaks.
    SetBusyTimer(busy);
    return busy;
}

QImage TMultiWaveformEditor::Frame() {
    // The size is at least 1 by 1, because a null image cannot be painted on. The area of the
    // scroll bar is left out, as that is a widget of its own.
    QImage frame(QSize(std::max(1, width()), std::max(1, fUsableHeight)), QImage::Format_RGB32);
    UpdateFrame();
    QPainter painter(&frame);
    if (fOptions.Contains(woTitles) && !fTitlesImage.isNull()) {
        painter.drawImage(fTitlesRect.topLeft(), fTitlesImage);
        painter.fillRect(QRect(0, fTitlesRect.bottom() + 1, width(), 1), Black());
    }
    // Without strips nothing else would paint the middle, and the new image starts with undefined
    // pixels.
    if (fInfos.empty()) {
        const int top = fOptions.Contains(woTitles) ? fTitlesRect.bottom() + 2 : 0;
        painter.fillRect(QRect(0, top, width(), std::max(0, fTimelineRect.top() - top)),
                         ToQColor(fSkin.GetColor(wcInactive)));
    }
    // The clock counts in days, so this makes 1.5 turns per second in 12 steps: half a turn gives
    // phase 6. The phase follows from the time alone, so late ticks do not slow the marker down.
    const int phase = static_cast<int>(std::trunc(std::fmod(Now() * kSecondsPerDay * 1.5, 1.0) * 12)) % 12;
    for (const auto& info : fInfos) {
        if (info->Bitmap.isNull()) continue;
        if (info->Busy) {
            // The marker is drawn on a copy, which keeps the cached bitmap free of it for the next
            // phase.
            fOverlayImage = info->Bitmap.copy();
            QPainter overlay(&fOverlayImage);
            DrawStutterMarker(overlay, fOverlayImage.rect().center(), fOverlayImage.height() / 8, phase);
            // The painter has to finish before the image it draws on is used as a source.
            overlay.end();
            painter.drawImage(info->StripRect.topLeft(), fOverlayImage);
        } else {
            painter.drawImage(info->StripRect.topLeft(), info->Bitmap);
        }
        painter.fillRect(QRect(0, info->StripRect.bottom() + 1, width(), 1), Black());
    }
    if (fOptions.Contains(woTimeline) && !fTimelineImage.isNull())
        painter.drawImage(fTimelineRect.topLeft(), fTimelineImage);
    return frame;
}

void TMultiWaveformEditor::paintEvent(QPaintEvent*) {
    GuardBackgroundGuiCall([this] {
        // The frame is completed off screen before a painter is opened on the widget.
        const QImage frame = Frame();
        QPainter painter(this);
        painter.drawImage(0, 0, frame);
    });
}

void TMultiWaveformEditor::resizeEvent(QResizeEvent* iEvent) {
    const int old = iEvent->oldSize().width();
    GuardBackgroundGuiCall([this, old] {
        // The scale follows the width, so the same span of time stays visible: going from 800 to
        // 1000 pixels turns 10 pixels per second into 12.5. The first real size, or one after zero
        // width, fits the whole playlist instead.
        if (fSized && old > 0)
            fPixelsPerSecond = static_cast<double>(width()) / old * fPixelsPerSecond;
        else
            fPixelsPerSecond = fTotalDuration > 0 ? width() / fTotalDuration : std::max(1, width());
        fSized = width() > 0;
        SetScrollPosition(fScroll);
        UpdateLayout();
        UpdateScrollBar();
        InvalidateAll();
    });
}

void TMultiWaveformEditor::SetBusyTimer(bool iOn) {
    // UpdateFrame calls this at each paint, so a timer already in the wanted state is left alone;
    // making a new one each time would keep restarting its interval.
    if (iOn == (fBusyTimer != nullptr)) return;
    if (iOn)
        fBusyTimer = MainThreadLoop().CreateWindow([this] { GuardBackgroundGuiCall([this] { BusyTick(); }); },
                                                   kWaveformBusyTimerMs);
    else
        fBusyTimer.reset();
}

void TMultiWaveformEditor::PositionTick() {
    // A repaint is worth it only when the position falls on another pixel column than the one last
    // drawn.
    if (!fOnGetPosition || TimeToX(Position()) == fLastDrawnPosition) return;
    // Only the bitmaps are dropped. The peaks do not depend on the playback position and are kept.
    for (int i = 0; i < GetCount(); ++i)
        fInfos[static_cast<size_t>(i)]->BitmapValid = false;
    fTitlesValid = false;
    fTimelineValid = false;
    update();
}

void TMultiWaveformEditor::BusyTick() {
    // No flag is cleared: the cached bitmaps are reused and just the marker gets a new phase.
    update();
}

void TMultiWaveformEditor::focusInEvent(QFocusEvent* iEvent) {
    QWidget::focusInEvent(iEvent);
    // The focused strip is drawn differently while the widget has the keyboard focus, so gaining
    // the focus redraws it, as losing it does.
    InvalidateStrip(fFocusedItem);
}

void TMultiWaveformEditor::focusOutEvent(QFocusEvent* iEvent) {
    QWidget::focusOutEvent(iEvent);
    InvalidateStrip(fFocusedItem);
}

void TMultiWaveformEditor::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    GuardBackgroundGuiCall([&] {
        const TObjectID sender = iMessage->GetSender();
        const std::string type = iMessage->GetMessageType();
        if (fPlaylist && sender == fPlaylist->GetObjectID()) {
            // A changed item may have a new title, duration or cue points, so besides its own
            // strip the starts of those after it are worked out again.
            if (type == kMsgPlaylistListItemChange && iMessage->GetDataCount() > 0) {
                const auto id = static_cast<TObjectID>(iMessage->GetData(0).AsInteger());
                for (int i = 0; i < GetCount(); ++i)
                    if (fInfos[static_cast<size_t>(i)]->Item->GetObjectID() == id) {
                        InvalidateStrip(i);
                        fTitlesValid = false;
                    }
                Recalculate();
                UpdateScrollBar();
            } else if (type == kMsgPlaylistChange) {
                SyncItems();
            }
            return;
        }
        for (int i = 0; i < GetCount(); ++i) {
            TWaveformInfo& info = *fInfos[static_cast<size_t>(i)];
            // The loop goes on after a match, because an item can be listed more than once. A
            // message from an item just redraws its strip; new peaks are fetched only on the
            // analyzer's data-ready message.
            if (sender == info.Item->GetObjectID()) InvalidateStrip(i);
            if (info.Analyzer && sender == info.Analyzer->GetObjectID() && type == kMsgDataReady)
                InvalidateData(i);
        }
    });
}

// ---- Hits ---------------------------------------------------------------------

TWaveformHitInfo TMultiWaveformEditor::HitTest(int iX, int iY) const {
    TWaveformHitInfo info;
    info.X = iX;
    info.Y = iY;
    info.Time = XToTime(iX);
    const QPoint point(iX, iY);
    // The timeline is tested first, then the item under the point, then its marks, its edges and
    // finally its background. Outside an item the index stays negative.
    if (fOptions.Contains(woTimeline) && fTimelineRect.contains(point)) {
        info.Kind = hkTimeline;
        return info;
    }
    for (int i = 0; i < GetCount(); ++i)
        if (fInfos[static_cast<size_t>(i)]->ItemRect.contains(point)) {
            info.ItemIndex = i;
            break;
        }
    if (info.ItemIndex < 0) return info;
    const TWaveformInfo& hit = *fInfos[static_cast<size_t>(info.ItemIndex)];
    const TRef<IPlaylistItem>& item = hit.Item;
    TReadBracket read(*item);
    const TTimeValue duration = std::max<TTimeValue>(0, item->GetDuration());
    const auto x = [&](TTimeValue t) { return TimeToX(hit.Start + t); };
    // An exact hit on a mark wins over one that is a pixel away, so marks close together can still
    // be told apart.
    for (int tolerance = 0; tolerance <= 1; ++tolerance) {
        if (HitItemMarks(info, *item, fOptions, hit.StripRect, iX, iY, info.Time - hit.Start, duration, x, tolerance))
            return info;
        // The item's edges grab the cue points that are not set yet.
        if (x(0) == iX - tolerance && !(item->GetCuePosition(ptCueIn) > 0)) {
            info.Kind = hkCueMarker;
            info.CueType = ptCueIn;
            info.GrabOffset = tolerance;
            return info;
        }
        if (x(duration) == iX + tolerance)
            for (TCuePositionType type : {ptFadeOut, ptCueOut}) {
                if (item->GetCuePosition(type) > 0) continue;
                info.Kind = hkCueMarker;
                info.CueType = type;
                info.GrabOffset = tolerance;
                return info;
            }
    }
    info.Kind = hkBackground;
    info.Scroll = fScroll;
    return info;
}

// ---- Mouse and keys -------------------------------------------------------------

void TMultiWaveformEditor::UndoPoint(const std::string& iDescription) {
    if (fOnUndoPoint) fOnUndoPoint(*this, iDescription);
}

void TMultiWaveformEditor::mousePressEvent(QMouseEvent* iEvent) {
    const QPoint at = iEvent->position().toPoint();
    if (iEvent->button() == Qt::RightButton) {
        // The press only records the hit; the menu opens on release, which tests again because the
        // pointer may have moved.
        GuardGuiCall([this, at] { fRightHitInfo = HitTest(at.x(), at.y()); });
        return;
    }
    if (iEvent->button() != Qt::LeftButton) return;
    GuardGuiCall([this, at] { MouseDown(at.x(), at.y()); });
}

void TMultiWaveformEditor::mouseMoveEvent(QMouseEvent* iEvent) {
    const QPoint at = iEvent->position().toPoint();
    const Qt::KeyboardModifiers modifiers = iEvent->modifiers();
    GuardGuiCall([this, at, modifiers] { MouseMove(at.x(), at.y(), modifiers); });
}

void TMultiWaveformEditor::mouseReleaseEvent(QMouseEvent* iEvent) {
    const QPoint at = iEvent->position().toPoint();
    if (iEvent->button() == Qt::RightButton) {
        GuardGuiCall([this, at] {
            fRightHitInfo = HitTest(at.x(), at.y());
            fPopupMenu->popup(mapToGlobal(at));
        });
        return;
    }
    if (iEvent->button() != Qt::LeftButton) return;
    GuardGuiCall([this, at] { MouseUp(at.x(), at.y()); });
}

void TMultiWaveformEditor::mouseDoubleClickEvent(QMouseEvent* iEvent) {
    if (iEvent->button() != Qt::LeftButton || !fOnPositionClick) return;
    const QPoint at = iEvent->position().toPoint();
    GuardGuiCall([this, at] {
        // Qt sends this event in place of the second press, so no drag begins and the release that
        // follows finds fDragging false.
        const TWaveformHitInfo hit = HitTest(at.x(), at.y());
        const TTimeValue start =
            hit.ItemIndex >= 0 ? fInfos[static_cast<size_t>(hit.ItemIndex)]->Start : 0;
        switch (hit.Kind) {
        case hkNothing:
        case hkBackground:
        case hkTimeline:
            fOnPositionClick(*this, XToTime(at.x()));
            break;
        case hkCueMarker:
            // On a marker the jump goes to its exact time, not to the pointer's. Cue times are
            // relative to the item, so the strip's start is added.
            fOnPositionClick(*this, fInfos[static_cast<size_t>(hit.ItemIndex)]->Item->GetCuePosition(hit.CueType) + start);
            break;
        case hkCueDataMarker:
            if (hit.CueDataItem) fOnPositionClick(*this, hit.CueDataItem->GetPosition() + start);
            break;
        default:
            break;
        }
    });
}

void TMultiWaveformEditor::wheelEvent(QWheelEvent* iEvent) {
    ZoomByWheel(*iEvent, [this](int iX) { ZoomIn(iX); }, [this](int iX) { ZoomOut(iX); });
}

void TMultiWaveformEditor::keyPressEvent(QKeyEvent* iEvent) {
    // Shift pressed or released during a drag switches start-next and fade-out at once.
    if (fDragging) {
        const Qt::KeyboardModifiers modifiers = iEvent->modifiers();
        // Key events carry no pointer position, so the last one seen in the drag is used again
        // with the new modifiers.
        GuardGuiCall([this, modifiers] { MouseMove(fLastMouse.x(), fLastMouse.y(), modifiers); });
    }
    QWidget::keyPressEvent(iEvent);
}

void TMultiWaveformEditor::keyReleaseEvent(QKeyEvent* iEvent) {
    if (fDragging) {
        const Qt::KeyboardModifiers modifiers = iEvent->modifiers();
        GuardGuiCall([this, modifiers] { MouseMove(fLastMouse.x(), fLastMouse.y(), modifiers); });
    }
    QWidget::keyReleaseEvent(iEvent);
}

void TMultiWaveformEditor::MouseDown(int iX, int iY) {
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    fHitInfo = HitTest(iX, iY);
    fDragging = true;
    fMoved = false;
    fLastMouse = QPoint(iX, iY);
    // A click beside the items clears the focus, while one on the timeline leaves it alone.
    if (fHitInfo.Kind == hkNothing)
        SetFocusedItem(-1);
    else if (fHitInfo.ItemIndex >= 0)
        SetFocusedItem(fHitInfo.ItemIndex);
    if (fHitInfo.ItemIndex < 0) return;
    TWaveformInfo& info = *fInfos[static_cast<size_t>(fHitInfo.ItemIndex)];
    switch (fHitInfo.Kind) {
    case hkCueMarker:
        // The cue is previewed unless live updating is on, and the cue-in of any strip but the
        // first is previewed even then. MouseMove and MouseUp test the same condition; the three
        // must agree, or a drag would be written twice or not at all.
        if (!fOptions.Contains(woLiveUpdate) || (fHitInfo.CueType == ptCueIn && fHitInfo.ItemIndex > 0)) {
            info.PreviewPosition = std::max<TTimeValue>(0, fHitInfo.Time - info.Start);
            info.PreviewType = fHitInfo.CueType;
            InvalidateStrip(fHitInfo.ItemIndex);
        }
        break;
    case hkEnvelopeLine:
        info.Edit.StartOnLine(*info.Item, XToTime(iX) - info.Start,
                              PixelToLevel(info.StripRect, iY, fHitInfo.LowerHalf));
        InvalidateStrip(fHitInfo.ItemIndex);
        break;
    case hkEnvelopePoint:
        info.Edit.StartOnPoint(*info.Item, fHitInfo.EnvelopePoint);
        break;
    default:
        break;
    }
}

void TMultiWaveformEditor::MouseMove(int iX, int iY, Qt::KeyboardModifiers iModifiers) {
    if (!fDragging) {
        ShowHoverCursor(*this, HitTest(iX, iY).Kind);
        return;
    }
    fLastMouse = QPoint(iX, iY);
    // Jitter-free clicks do not count as a drag. Once the pointer has moved, fMoved stays true
    // even if it returns to where it started.
    if (!fMoved && iX == fHitInfo.X && iY == fHitInfo.Y) return;
    fMoved = true;
    const int index = fHitInfo.ItemIndex;
    if (index < 0 || index >= GetCount()) return;
    TWaveformInfo& info = *fInfos[static_cast<size_t>(index)];
    const TTimeValue duration = std::max<TTimeValue>(0, info.Item->GetDuration());
    switch (fHitInfo.Kind) {
    case hkBackground: {
        // Dragging the background changes the overlap with the item before, so the first strip has
        // nothing to drag against.
        if (index == 0) break;
        TWaveformInfo& previous = *fInfos[static_cast<size_t>(index - 1)];
        const TTimeValue previousDuration = std::max<TTimeValue>(0, previous.Item->GetDuration());
        previous.PreviewType = iModifiers.testFlag(Qt::ShiftModifier) ? ptFadeOut : ptStartNext;
        // The drag distance is added to the stored playback end, not to the last preview, so moves
        // do not add up. If the previous item ends at 180 s, 40 pixels to the left at 10 pixels
        // per second give 176 s.
        const TTimeValue position =
            previous.Item->GetEffectivePlaybackEnd() + (XToTime(iX) - XToTime(fHitInfo.X));
        const TTimeValue cueIn = std::min(previousDuration, previous.Item->GetCuePosition(ptCueIn));
        // Past the previous item's end the preview becomes 0, which clears the cue. With a
        // duration of 200 s, 205 s gives 0, while a position before the cue-in is held at the
        // cue-in.
        previous.PreviewPosition = position <= previousDuration ? std::clamp(position, cueIn, previousDuration) : 0;
        previous.DataValid = false;
        Recalculate();
        setCursor(Qt::SplitHCursor);
        update();
        break;
    }
    case hkCueMarker: {
        // Dragging a marker out of its strip gives position 0, which is how a cue point is
        // deleted.
        const TTimeValue position = info.StripRect.contains(iX, iY)
                                        ? std::clamp(XToTime(iX + fHitInfo.GrabOffset) - info.Start, 0.0, duration)
                                        : 0.0;
        if (fOptions.Contains(woLiveUpdate) && !(fHitInfo.CueType == ptCueIn && index > 0)) {
            info.Item->SetCuePosition(fHitInfo.CueType, position);
        } else {
            info.PreviewType = fHitInfo.CueType;
            info.PreviewPosition = position;
            info.DataValid = false;
            Recalculate();
            update();
        }
        break;
    }
    case hkCueDataMarker:
        if (fHitInfo.CueDataItem)
            fHitInfo.CueDataItem->SetPosition(
                std::clamp(XToTime(iX + fHitInfo.GrabOffset) - info.Start, 0.0, duration));
        break;
    case hkEnvelopeLine:
    case hkEnvelopePoint:
        // Nothing is moved unless the press actually started an edit on a point.
        if (!info.Edit.Envelope || !info.Edit.Point) break;
        info.Edit.Drag(info.StripRect, iX + fHitInfo.GrabOffset, iY, width() - 1, fHitInfo.LowerHalf, duration,
                       [&](int iColumn) { return XToTime(iColumn) - info.Start; });
        InvalidateStrip(index);
        break;
    default:
        break;
    }
}

void TMultiWaveformEditor::MouseUp(int iX, int) {
    if (!fDragging) return;
    fDragging = false;
    unsetCursor();
    const TWaveformHitInfo hit = fHitInfo;
    // A timeline click takes effect on release, at the column where the button was let go.
    if (hit.Kind == hkTimeline) {
        if (fOnPositionClick) fOnPositionClick(*this, XToTime(iX));
        return;
    }
    const int index = hit.ItemIndex;
    if (index < 0 || index >= GetCount()) return;
    TWaveformInfo& info = *fInfos[static_cast<size_t>(index)];
    switch (hit.Kind) {
    case hkCueMarker: {
        const bool live = fOptions.Contains(woLiveUpdate) && !(hit.CueType == ptCueIn && index > 0);
        // The preview is taken out before the item is written, so Recalculate works with the
        // stored cue again.
        const TTimeValue position = info.PreviewPosition;
        info.PreviewPosition = -1;
        info.DataValid = false;
        fTitlesValid = false;
        // A click without movement just withdraws the preview: the item stays unchanged and no
        // undo point is made.
        if (!fMoved) {
            Recalculate();
            update();
            break;
        }
        if (!live && position >= 0) info.Item->SetCuePosition(hit.CueType, position);
        Recalculate();
        update();
        // Called after the item has changed. A cue that ended at 0 no longer exists, so the step
        // is described as a deletion.
        UndoPoint(Described(info.Item->GetCuePosition(hit.CueType) > 0 ? "Move %s" : "Delete %s", hit.CueType));
        break;
    }
    case hkBackground: {
        if (!fMoved || index == 0) break;
        TWaveformInfo& previous = *fInfos[static_cast<size_t>(index - 1)];
        // No preview was set during the drag, so there is nothing to store.
        if (previous.PreviewPosition < 0) break;
        const TCuePositionType type = previous.PreviewType;
        const TTimeValue position = previous.PreviewPosition;
        previous.PreviewPosition = -1;
        previous.DataValid = false;
        previous.Item->SetCuePosition(type, position);
        Recalculate();
        update();
        UndoPoint(Described("Set %s", type));
        break;
    }
    case hkEnvelopePoint:
    case hkEnvelopeLine: {
        // Finish decides what the gesture amounted to; a result other than these three leaves no
        // undo point.
        const TEnvelopeEdit::TResult done = info.Edit.Finish(*info.Item, hit.Kind, fMoved);
        InvalidateStrip(index);
        if (done == TEnvelopeEdit::erDeleted) UndoPoint(_("Delete envelope point"));
        if (done == TEnvelopeEdit::erMoved) UndoPoint(_("Move envelope point"));
        if (done == TEnvelopeEdit::erAdded) UndoPoint(_("Add envelope point"));
        break;
    }
    default:
        break;
    }
}

// ---- Ramp overlays --------------------------------------------------------------

bool TMultiWaveformEditor::CanRampOverlay(int iIndex, int iRamp) const {
    // The overlay needs an item before this one, so index 0 is refused, as is -1 when no strip was
    // hit.
    if (iIndex < 1 || iIndex >= GetCount() || iRamp < 1 || iRamp > kRampCount) return false;
    const auto type = static_cast<TCuePositionType>(ptRamp1 + iRamp - 1);
    return fInfos[static_cast<size_t>(iIndex)]->Item->GetCuePosition(type) > 0;
}

// Makes the item start over the end of the one before, so that its ramp point meets that end. With
// a cue-in of 2 s and a ramp at 10 s the overlap is 8 s; if the previous item ends at 180 s, its
// start-next becomes 172 s. The item's volume stays low until just before the ramp.
void TMultiWaveformEditor::RampOverlay(int iIndex, int iRamp) {
    if (!CanRampOverlay(iIndex, iRamp)) return;
    const TRef<IPlaylistItem> item = fInfos[static_cast<size_t>(iIndex)]->Item;
    const TRef<IPlaylistItem> previous = fInfos[static_cast<size_t>(iIndex - 1)]->Item;
    TTimeValue ramp = item->GetCuePosition(static_cast<TCuePositionType>(ptRamp1 + iRamp - 1));
    TTimeValue overlap = std::max<TTimeValue>(ramp - item->GetCuePosition(ptCueIn), 0);
    const TTimeValue previousDuration = std::max<TTimeValue>(0, previous->GetDuration());
    const TTimeValue cueOut = previous->GetCuePosition(ptCueOut);
    const TTimeValue end = cueOut > 0 ? cueOut : previousDuration;
    const TTimeValue available = std::max<TTimeValue>(0, end - previous->GetCuePosition(ptCueIn));
    if (overlap > available) {
        // If the previous item is too short, the volume rises earlier by what is missing: with 5 s
        // available instead of 8, a ramp at 10 s is treated as 7 s, which is where the previous
        // item then ends.
        ramp -= overlap - available;
        overlap = available;
    }
    previous->SetCuePosition(ptStartNext, std::clamp(end - overlap, 0.0, previousDuration));
    if (TRef<IEnvelope> envelope = item->GetVolumeEnvelope()) {
        TUpdateBracket bracket(*envelope);
        // Points from an earlier overlay are removed by their tags, so repeating the command
        // replaces them. Points without these tags are kept.
        for (const char* tag : {kRampInTag, kRampFadeTag, kRampFullTag})
            envelope->RemoveByTag(tag);
        envelope->AddPoint(0.0, kRampDipLevel, kRampInTag);
        envelope->AddPoint(ramp - kRampHalfRise, kRampDipLevel, kRampFadeTag);
        envelope->AddPoint(ramp + kRampHalfRise, 0.0f, kRampFullTag);
    }
    UndoPoint(fmt::sprintf(_("Ramp %d overlay"), iRamp));
}

// ---- Drag and drop --------------------------------------------------------------

bool TMultiWaveformEditor::DraggedCueType(const QMimeData* iData, TCuePositionType& oType) const {
    // oType is written only on success, so callers must not read it after false. Text that is not
    // a number, or a number outside the enumeration, is refused.
    if (!iData || !iData->hasFormat(kCuePositionTypeMimeType)) return false;
    bool ok = false;
    const int value = QString::fromUtf8(iData->data(kCuePositionTypeMimeType)).toInt(&ok);
    if (!ok || value < 0 || value >= EnumCount<TCuePositionType>) return false;
    oType = static_cast<TCuePositionType>(value);
    return true;
}

void TMultiWaveformEditor::dragEnterEvent(QDragEnterEvent* iEvent) {
    TCuePositionType type;
    if (DraggedCueType(iEvent->mimeData(), type)) {
        // A cue type goes to the focused strip, so without one it is refused. The return keeps it
        // from being tried as a playlist.
        if (fFocusedItem >= 0) iEvent->acceptProposedAction();
        return;
    }
    if (fOnDropPlaylist)
        if (IDragDataProvider* provider = DragDataProviderOf(iEvent->mimeData());
            provider && provider->SupportsDragData(IPlaylist::IID))
            iEvent->acceptProposedAction();
}

void TMultiWaveformEditor::dragMoveEvent(QDragMoveEvent* iEvent) {
    TCuePositionType type;
    if (!DraggedCueType(iEvent->mimeData(), type)) {
        // The playlist case was already decided in dragEnterEvent, as Qt sends moves only after an
        // accepted enter.
        iEvent->acceptProposedAction();
        return;
    }
    if (fFocusedItem < 0 || fFocusedItem >= GetCount()) {
        iEvent->ignore();
        return;
    }
    const QPoint at = iEvent->position().toPoint();
    GuardGuiCall([this, type, at] {
        TWaveformInfo& info = *fInfos[static_cast<size_t>(fFocusedItem)];
        if (info.ItemRect.contains(at)) {
            info.PreviewType = type;
            info.PreviewPosition = std::max<TTimeValue>(0, XToTime(at.x()) - info.Start);
            fDropPosition = info.PreviewPosition;
        } else if (info.PreviewPosition >= 0) {
            // Off the item the preview is withdrawn, but its last position stays in fDropPosition
            // for dropEvent to use.
            fDropPosition = info.PreviewPosition;
            info.PreviewPosition = -1;
        }
        info.DataValid = false;
        Recalculate();
        update();
    });
    iEvent->acceptProposedAction();
}

void TMultiWaveformEditor::dragLeaveEvent(QDragLeaveEvent*) {
    if (fFocusedItem < 0 || fFocusedItem >= GetCount()) return;
    TWaveformInfo& info = *fInfos[static_cast<size_t>(fFocusedItem)];
    // Keeps the last previewed position, as in dragMoveEvent, before the preview is removed.
    if (info.PreviewPosition >= 0) fDropPosition = info.PreviewPosition;
    info.PreviewPosition = -1;
    info.DataValid = false;
    GuardGuiCall([this] { Recalculate(); });
    update();
}

void TMultiWaveformEditor::dropEvent(QDropEvent* iEvent) {
    TCuePositionType type;
    if (DraggedCueType(iEvent->mimeData(), type)) {
        GuardGuiCall([this, type] {
            // Without a focused strip, or if the drag never passed over the item, there is no
            // position to set.
            if (fFocusedItem < 0 || fFocusedItem >= GetCount() || fDropPosition < 0) return;
            TWaveformInfo& info = *fInfos[static_cast<size_t>(fFocusedItem)];
            info.PreviewPosition = -1;
            info.DataValid = false;
            info.Item->SetCuePosition(type, fDropPosition);
            // Used up, so the next drop needs a preview of its own.
            fDropPosition = -1;
            Recalculate();
            update();
            UndoPoint(Described("Set %s", type));
        });
        iEvent->acceptProposedAction();
        return;
    }
    // A dropped playlist is handed to the callback; the editor does not change its own list here.
    IDragDataProvider* provider = DragDataProviderOf(iEvent->mimeData());
    if (!fOnDropPlaylist || !provider) return;
    GuardGuiCall([this, provider] {
        if (TRef<IPlaylist> playlist = Supports<IPlaylist>(provider->GetDragData(IPlaylist::IID)))
            fOnDropPlaylist(*this, playlist);
    });
    iEvent->acceptProposedAction();
}

} // namespace korvandi
