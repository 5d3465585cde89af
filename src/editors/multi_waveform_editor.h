#pragma once

// TMultiWaveformEditor: every item of a playlist as a horizontal strip, one
// under the other, on one common timeline on which each item starts where
// the previous one hands over to it. The mouse drags cue markers, cue data
// markers and volume envelope points of each item as in the single waveform
// display, and drags a whole item left or right, which moves the previous
// item's start-next point (fade-out with Shift). A pop-up menu lays a ramp
// overlay onto an item. Every committed change is announced as an undo point.
//
// Strips, titles and timeline are images redrawn only when flagged; the
// peaks go in as scanline writes through DrawWaveform. Everything runs in the
// GUI thread; item, playlist and analyzer messages come through the editor's
// own GUI queue. The two timers call PositionTick and BusyTick, which tests
// call themselves.

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "editors/waveform_display.h"

class QMenu;
class QMimeData;
class QScrollBar;

namespace korvandi {

class IPlaylist;

// Zoom stops before the timeline's width in pixels leaves the int range.
inline constexpr double kMaxMultiWaveformPixels = 2147483646.0;
// The envelope tags of a ramp overlay.
inline constexpr const char* kRampInTag = "#ramp_in#";
inline constexpr const char* kRampFadeTag = "#ramp_fade#";
inline constexpr const char* kRampFullTag = "#ramp_full#";

// One item of the editor.
struct TWaveformInfo {
    TRef<IPlaylistItem> Item;
    // Where the item starts on the common timeline, seconds.
    TTimeValue Start = 0;
    TRef<IPeakAnalyzer> Analyzer;
    TSingleArray Data;
    bool DataValid = false;
    bool Busy = false;
    bool BitmapValid = false;
    QImage Bitmap;
    // The item's own time at the left edge.
    TTimeValue ViewStart = 0;
    QRect StripRect;
    // Where the item itself lies within its strip.
    QRect ItemRect;
    // A cue point shown but not yet written; none while the position is < 0.
    TCuePositionType PreviewType = ptCueIn;
    TTimeValue PreviewPosition = -1;
    TEnvelopeEdit Edit;
};

class TMultiWaveformEditor : public QWidget {
public:
    using TNotifyEvent = std::function<void(TMultiWaveformEditor& iSender)>;
    using TDropPlaylistEvent = std::function<void(TMultiWaveformEditor& iSender, const TRef<IPlaylist>& iPlaylist)>;
    // The play position on the common timeline in seconds; < 0 for none.
    using TGetPositionEvent = std::function<TTimeValue(TMultiWaveformEditor& iSender)>;
    using TPositionEvent = std::function<void(TMultiWaveformEditor& iSender, TTimeValue iPosition)>;
    using TUndoPointEvent = std::function<void(TMultiWaveformEditor& iSender, const std::string& iDescription)>;

    // Position lines, cue data with labels and positions, both envelopes,
    // timeline, titles and scroll bar.
    static constexpr TWaveformOptions kDefaultOptions = TWaveformOptions::FromMask(4084);

    TMultiWaveformEditor(QWidget* iParent, TRef<IInstanceData> iInstance);
    ~TMultiWaveformEditor() override;

    // Shows the playlist's items; raises "Cannot handle item %s" (and shows
    // nothing) when one of them cannot be cued.
    void SetPlaylist(const TRef<IPlaylist>& iPlaylist);
    TRef<IPlaylist> GetPlaylist() const { return fPlaylist; }
    int GetCount() const { return static_cast<int>(fInfos.size()); }
    const TWaveformInfo& Info(int iIndex) const { return *fInfos.at(static_cast<size_t>(iIndex)); }
    TTimeValue GetTotalDuration() const { return fTotalDuration; }

    TWaveformOptions GetOptions() const { return fOptions; }
    void SetOptions(TWaveformOptions iOptions);
    TWaveformSkin& Skin() { return fSkin; }
    // After a change of the skin.
    void SkinChanged();

    int GetFocusedItem() const { return fFocusedItem; }
    void SetFocusedItem(int iIndex);

    double GetPixelsPerSecond() const { return fPixelsPerSecond; }
    int GetScroll() const { return fScroll; }
    // Zoom around the column iX; a negative iX zooms around the middle.
    void ZoomIn(int iX);
    void ZoomOut(int iX);
    void ZoomOutFull();
    void SetScrollPosition(int iPosition);

    int TimeToX(TTimeValue iTime) const;
    TTimeValue XToTime(int iX) const;
    TWaveformHitInfo HitTest(int iX, int iY) const;

    // Places the items again: each starts where the one before hands over.
    void Recalculate();
    // The ramp overlay of entry iRamp (1..3) on item iIndex (>= 1).
    bool CanRampOverlay(int iIndex, int iRamp) const;
    void RampOverlay(int iIndex, int iRamp);

    // The work of a paint without the paint; answers whether an analyzer still works.
    bool UpdateFrame();
    // The whole control as painted.
    QImage Frame();
    QRect TitlesRect() const { return fTitlesRect; }
    QRect TimelineRect() const { return fTimelineRect; }
    QMenu* PopupMenu() const { return fPopupMenu; }

    // The 50 ms timer: redraws when the play position moved by a pixel.
    void PositionTick();
    // The busy timer: repaints the spinner.
    void BusyTick();

    void SetOnFocusedItemChange(TNotifyEvent iEvent) { fOnFocusedItemChange = std::move(iEvent); }
    void SetOnDropPlaylist(TDropPlaylistEvent iEvent) { fOnDropPlaylist = std::move(iEvent); }
    void SetOnGetPosition(TGetPositionEvent iEvent) { fOnGetPosition = std::move(iEvent); }
    void SetOnPositionClick(TPositionEvent iEvent) { fOnPositionClick = std::move(iEvent); }
    void SetOnUndoPoint(TUndoPointEvent iEvent) { fOnUndoPoint = std::move(iEvent); }

protected:
    void paintEvent(QPaintEvent* iEvent) override;
    void resizeEvent(QResizeEvent* iEvent) override;
    void mousePressEvent(QMouseEvent* iEvent) override;
    void mouseMoveEvent(QMouseEvent* iEvent) override;
    void mouseReleaseEvent(QMouseEvent* iEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* iEvent) override;
    void wheelEvent(QWheelEvent* iEvent) override;
    void keyPressEvent(QKeyEvent* iEvent) override;
    void keyReleaseEvent(QKeyEvent* iEvent) override;
    void focusInEvent(QFocusEvent* iEvent) override;
    void focusOutEvent(QFocusEvent* iEvent) override;
    void dragEnterEvent(QDragEnterEvent* iEvent) override;
    void dragMoveEvent(QDragMoveEvent* iEvent) override;
    void dragLeaveEvent(QDragLeaveEvent* iEvent) override;
    void dropEvent(QDropEvent* iEvent) override;

private:
    void HandleMessage(const TRef<IBaseMessage>& iMessage);
    void ClearItems();
    void BuildItems();
    // Follows the playlist's items after it changed.
    void SyncItems();
    void UpdateLayout();
    void UpdateScrollBar();
    void ScrollTo(int iValue);
    void InvalidateAll();
    void InvalidateStrip(int iIndex);
    void InvalidateData(int iIndex);
    void LoadItemData(int iIndex);
    void RenderItem(int iIndex);
    void RenderTitles();
    void SetBusyTimer(bool iOn);
    TTimeValue Position();
    void MouseDown(int iX, int iY);
    void MouseMove(int iX, int iY, Qt::KeyboardModifiers iModifiers);
    void MouseUp(int iX, int iY);
    void UndoPoint(const std::string& iDescription);
    // The cue type a drag from a cue button or marker row carries.
    bool DraggedCueType(const QMimeData* iData, TCuePositionType& oType) const;

    const TRef<IInstanceData> fInstance;
    std::unique_ptr<TVCLMessageQueue> fQueue;
    TRef<IPlaylist> fPlaylist;
    std::vector<std::unique_ptr<TWaveformInfo>> fInfos;
    double fPixelsPerSecond = 0;
    int fScroll = 0;
    TTimeValue fTotalDuration = 0;
    int fFocusedItem = -1;
    TWaveformOptions fOptions = kDefaultOptions;
    TWaveformSkin fSkin;
    QImage fTitlesImage;
    QImage fTimelineImage;
    QImage fOverlayImage;
    bool fTitlesValid = false;
    bool fTimelineValid = false;
    QRect fTitlesRect;
    QRect fTimelineRect;
    int fUsableHeight = 0;
    QScrollBar* fScrollBar;
    QMenu* fPopupMenu;
    TWaveformHitInfo fHitInfo;
    TWaveformHitInfo fRightHitInfo;
    bool fDragging = false;
    bool fMoved = false;
    QPoint fLastMouse;
    TTimeValue fDropPosition = -1;
    int fLastDrawnPosition = -1;
    bool fSized = false;
    std::unique_ptr<IMainThreadWindow> fPositionTimer;
    std::unique_ptr<IMainThreadWindow> fBusyTimer;
    TNotifyEvent fOnFocusedItemChange;
    TDropPlaylistEvent fOnDropPlaylist;
    TGetPositionEvent fOnGetPosition;
    TPositionEvent fOnPositionClick;
    TUndoPointEvent fOnUndoPoint;
};

} // namespace korvandi
