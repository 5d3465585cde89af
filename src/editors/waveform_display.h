#pragma once

// TWaveformDisplay: one item's waveform with its cued and played regions, cue
// markers, fade-out, volume envelope, a timeline and the play position. It
// zooms (powers of two up to 4096) and scrolls, and the mouse drags cue
// markers, cue data markers and envelope points.
//
// Rendering goes to images and is redone only when flagged: the peaks are
// fetched again after a scroll, zoom, resize, new item or "DATA_READY" from
// the analyzer; the image is drawn again after item changes, focus or option
// changes and when the play position moved by a pixel. Everything runs in
// the GUI thread; the item's and the analyzer's messages come through the
// display's own GUI queue. The two timers call PositionTick and BusyTick,
// which tests call themselves.

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/contracts/playlist_contracts.h"
#include "editors/waveform_drawing.h"
#include "playlist/items/cue_data.h"
#include "playlist/items/envelope.h"
#include "gui/waveform_view.h"
#include "playlist/item_helpers.h"

class QScrollBar;
class QWheelEvent;

namespace korvandi {

class ICueDataItem;
class IEnvelope;
class IEnvelopePoint;
class IInstanceData;
class IMainThreadWindow;
class IPlaylistItem;
class TVCLMessageQueue;

inline constexpr int kMaxWaveformZoom = 4096;
inline constexpr int kWaveformPositionTimerMs = 50;
inline constexpr int kWaveformBusyTimerMs = 50;
// How far outside the waveform an envelope point may be dragged and still snap to its edge.
inline constexpr int kEnvelopeSnapPixels = 5;

enum TWaveformHitKind : uint8_t {
    hkNothing,
    hkBackground,
    hkCueMarker,
    hkCueDataMarker,
    hkEnvelopeLine,
    hkEnvelopePoint,
    hkTimeline,
};

// The cursor over what the mouse hits while nothing is dragged: a marker
// splits, an envelope line moves up and down, a point anywhere; else the arrow.
void ShowHoverCursor(QWidget& ioWidget, TWaveformHitKind iKind);

// What a mouse position hits.
struct TWaveformHitInfo {
    // The item of a view of many (-1 for none); 0 here.
    int ItemIndex = -1;
    int X = 0;
    int Y = 0;
    TWaveformHitKind Kind = hkNothing;
    // Pixels between the mouse and the thing grabbed, without sign.
    int GrabOffset = 0;
    TCuePositionType CueType = ptCueIn;
    TRef<ICueDataItem> CueDataItem;
    // The time under the mouse within the item.
    TTimeValue Time = 0;
    int Scroll = 0;
    TRef<IEnvelopePoint> EnvelopePoint;
    // The click lies in the lower half of the waveform.
    bool LowerHalf = false;
};

// A turn of the wheel: away from the user zooms in about the column under
// the mouse, towards the user zooms out.
void ZoomByWheel(QWheelEvent& iEvent, const std::function<void(int iX)>& iZoomIn,
                 const std::function<void(int iX)>& iZoomOut);

// The level of a row of a waveform drawn in iStrip, in dB: full at the top
// and bottom rows, silence at the middle; rows beyond the strip count as its edge.
float PixelToLevel(const QRect& iStrip, int iY, bool iLowerHalf);

// What the mouse at iX, iY hits of one item drawn in iStrip, within iTolerance
// columns (rows for the envelope line): an envelope point, the envelope line,
// a cue marker, a cue data marker, in that order. iToX gives the column of a
// time of the item's own, iTime is the item's time under the mouse and
// iDuration its duration. Fills ioInfo and answers true on a hit; the caller
// holds the item's read bracket.
bool HitItemMarks(TWaveformHitInfo& ioInfo, IPlaylistItem& iItem, TWaveformOptions iOptions, const QRect& iStrip,
                  int iX, int iY, TTimeValue iTime, TTimeValue iDuration,
                  const std::function<int(TTimeValue)>& iToX, int iTolerance);

// An envelope edit by the mouse: the drag works on a copy of the item's
// envelope, which the view draws meanwhile; the release writes the result
// to the item's own envelope.
struct TEnvelopeEdit {
    enum TResult : uint8_t { erNothing, erMoved, erDeleted, erAdded };

    // The copy, the point dragged in it, and the item's point it stands for
    // (none for a point added on the line).
    TRef<IEnvelope> Envelope;
    TRef<IEnvelopePoint> Point;
    TRef<IEnvelopePoint> Source;

    void Clear();
    // A new point at iTime and iLevel, pressed on the envelope line.
    void StartOnLine(IPlaylistItem& iItem, TTimeValue iTime, float iLevel);
    // The item's point iHit, pressed on; nothing when it is no longer there.
    void StartOnPoint(IPlaylistItem& iItem, const TRef<IEnvelopePoint>& iHit);
    // The point dragged to column iX (within 0 and iMaxX) and row iY of
    // iStrip: rows up to kEnvelopeSnapPixels outside the strip snap to its
    // edge, rows further out take the point off the copy. iXToTime gives
    // the item's own time of a column.
    void Drag(const QRect& iStrip, int iX, int iY, int iMaxX, bool iLowerHalf, TTimeValue iDuration,
              const std::function<TTimeValue(int)>& iXToTime);
    // The release of a drag that began on iKind: a moved point is written to
    // or removed from the item's envelope, a point dragged off the line is
    // added to it. The edit is cleared; answers what was done.
    TResult Finish(IPlaylistItem& iItem, TWaveformHitKind iKind, bool iMoved);
};

// Stands in for a peak analyzer where none can be had: the item shows as a
// full block.
class TDummyPeakAnalyzer final : public TUpdateObject, public virtual IPeakAnalyzer {
public:
    static const TClassInfo ClassInfo;
    explicit TDummyPeakAnalyzer(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    void Initialize(const TRef<IPlaylistItem>&) override {}
    TPeakAnalyzerState GetState() override { return pasReady; }
    std::string GetURL() override { return {}; }
    bool GetData(TTimeValue iOffset, double iResolution, TSingleArray& ioData) override;
    void SetCacheData(int, int, const TPeakData&) override {}
};

class TWaveformDisplay : public QWidget, public IWaveformView {
public:
    using TCueMarkerEvent = std::function<void(TWaveformDisplay& iSender, TCuePositionType iType)>;
    using TCueDataItemEvent = std::function<void(TWaveformDisplay& iSender, const TRef<ICueDataItem>& iItem)>;
    // The current play position in seconds.
    using TGetPositionEvent = std::function<TTimeValue(TWaveformDisplay& iSender)>;
    using TPositionEvent = std::function<void(TWaveformDisplay& iSender, TTimeValue iPosition)>;

    TWaveformDisplay(QWidget* iParent, TRef<IInstanceData> iInstance);
    ~TWaveformDisplay() override;

    QWidget* Widget() override { return this; }
    TRef<IPlaylistItem> GetItem() const { return fItem; }
    // A new item starts at zoom 1 with its own analyzer.
    void SetItem(const TRef<IPlaylistItem>& iItem) override;
    TWaveformOptions GetOptions() const { return fOptions; }
    void SetOptions(TWaveformOptions iOptions) override;
    void LoadSkin(IConfiguration& iConfig, std::string_view iCategory, std::string_view iPrefix,
                  const std::vector<std::string>& iSections) override;
    void SetPositionSource(std::function<TTimeValue()> iSource) override;
    TWaveformSkin& Skin() { return fSkin; }
    // After a change of the skin.
    void SkinChanged();

    int GetZoom() const { return fZoom; }
    int GetScroll() const { return fScroll; }
    // Zoom around the column iX; a negative iX zooms around the middle.
    void ZoomIn(int iX);
    void ZoomOut(int iX);
    void ZoomOutFull();
    void SetScrollPosition(int iPosition);

    // Forgets the analyzer (a new one is made on the next paint).
    void ReleasePeakAnalyzer();
    // Drops the item's cached peaks and analyses the file afresh; raises
    // "Module not found" without the peak cache module.
    void ReloadWaveform();

    // -1 without an item or a duration; else the column of the time.
    int PositionToX(TTimeValue iTime) const;
    TTimeValue XToPosition(int iX) const;
    TWaveformHitInfo HitTest(int iX, int iY) const;

    // The work of a paint without the paint: peaks fetched and images drawn
    // as flagged. Answers whether the analyzer still works.
    bool UpdateFrame();
    const QImage& WaveformImage() const { return fWaveformImage; }
    const QImage& TimelineImage() const { return fTimelineImage; }
    QRect WaveformRect() const { return fWaveformRect; }
    QRect TimelineRect() const { return fTimelineRect; }
    TTimeValue GetPreviewPosition() const { return fPreviewPosition; }
    // The envelope being edited while a point is dragged.
    TRef<IEnvelope> GetEditedEnvelope() const { return fEdit.Envelope; }

    // The 50 ms timer: redraws when the play position moved by a pixel.
    void PositionTick() override;
    bool ShowsPositionAt(TTimeValue iPosition) const override;
    // The busy timer: repaints the spinner.
    void BusyTick();

    void SetOnCueMarkerClick(TCueMarkerEvent iEvent) { fOnCueMarkerClick = std::move(iEvent); }
    void SetOnCueDataItemClick(TCueDataItemEvent iEvent) { fOnCueDataItemClick = std::move(iEvent); }
    void SetOnGetPosition(TGetPositionEvent iEvent);
    void SetOnPositionClick(TPositionEvent iEvent) { fOnPositionClick = std::move(iEvent); }

protected:
    void paintEvent(QPaintEvent* iEvent) override;
    void resizeEvent(QResizeEvent* iEvent) override;
    void mousePressEvent(QMouseEvent* iEvent) override;
    void mouseMoveEvent(QMouseEvent* iEvent) override;
    void mouseReleaseEvent(QMouseEvent* iEvent) override;
    void wheelEvent(QWheelEvent* iEvent) override;
    void focusInEvent(QFocusEvent* iEvent) override;
    void focusOutEvent(QFocusEvent* iEvent) override;

private:
    void HandleMessage(const TRef<IBaseMessage>& iMessage);
    void LoadData();
    void RenderBitmap();
    void UpdateLayout();
    void UpdateScrollBar();
    void ScrollTo(int iValue);
    void SetBusyTimer(bool iOn);
    void InvalidateData();
    void InvalidateBitmap();
    // The item's duration, or 0 when it has none or cannot be cued.
    TTimeValue Duration() const;
    void MouseDown(int iX, int iY);
    void MouseMove(int iX, int iY);
    void MouseUp(int iX, int iY);

    const TRef<IInstanceData> fInstance;
    std::unique_ptr<TVCLMessageQueue> fQueue;
    TRef<IPlaylistItem> fItem;
    TRef<IPeakAnalyzer> fAnalyzer;
    TSingleArray fData;
    int fZoom = 1;
    int fScroll = 0;
    TTimeValue fViewStart = 0;
    double fPixelsPerSecond = 0;
    bool fBusy = false;
    QImage fWaveformImage;
    QImage fTimelineImage;
    QImage fOverlayImage;
    QRect fWaveformRect;
    QRect fTimelineRect;
    QScrollBar* fScrollBar;
    TWaveformOptions fOptions = kDefaultWaveformOptions;
    TWaveformSkin fSkin;
    bool fDataValid = false;
    bool fBitmapValid = false;
    TCuePositionType fPreviewType = ptCueIn;
    TTimeValue fPreviewPosition = -1;
    TEnvelopeEdit fEdit;
    TWaveformHitInfo fHitInfo;
    bool fDragging = false;
    bool fMoved = false;
    int fLastDrawnPosition = -1;
    std::unique_ptr<IMainThreadWindow> fPositionTimer;
    std::unique_ptr<IMainThreadWindow> fBusyTimer;
    TCueMarkerEvent fOnCueMarkerClick;
    TCueDataItemEvent fOnCueDataItemClick;
    TGetPositionEvent fOnGetPosition;
    TPositionEvent fOnPositionClick;
};

} // namespace korvandi
