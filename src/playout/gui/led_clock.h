#pragma once

// The LED studio clock: a ring of twelve hour dots, an inner ring of second
// dots that fills clockwise from the top as the minute runs, and the hour and
// minute in slanted seven-segment digits made of dots, on the instance's
// corrected time. The control draws the clock into a pixmap once per second
// of that time (and when its size or colours change) and paints the pixmap.
// The screen object "LEDClock" holds one clock filling its panel.

#include <memory>
#include <vector>

#include <QPixmap>
#include <QRect>
#include <QWidget>

#include "core/base/value_conversions.h"
#include "gui/seen_watch.h"
#include "playout/gui/tool_window.h"

class QFrame;
class QPainter;
class QPushButton;

namespace korvandi {

class IMainThreadWindow;

// Milliseconds between two looks at the clock's second.
inline constexpr int kLEDClockInterval = 200;

// The clock's measures for a control of iWidth x iHeight pixels: the hour
// ring's radius, a digit's width and height, a dot's diameter.
struct TLEDClockMeasures {
    int Radius = 0;
    int DigitWidth = 0;
    int DigitHeight = 0;
    int Dot = 0;
};
TLEDClockMeasures LEDClockMeasures(int iWidth, int iHeight);

// Every dot of the clock at the given time, as the square each dot fills
// (left, top, diameter): the hour dots, the second dots 0..iSecond, the
// colon's two dots, then the four digits' dots. Nothing fails for a tiny or
// empty control: its dots are where the formulas put them.
std::vector<QRect> LEDClockDots(int iWidth, int iHeight, int iHour, int iMinute, int iSecond);
// Draws the clock on a iWidth x iHeight area filled with iBackground.
void PaintLEDClock(QPainter& ioPainter, int iWidth, int iHeight, int iHour, int iMinute, int iSecond,
                   const QColor& iDot, const QColor& iBackground);

class TLEDClock final : public QWidget {
    Q_OBJECT

public:
    TLEDClock(QWidget* iParent, TRef<IInstanceData> iInstance);
    ~TLEDClock() override;

    TColor GetBackgroundColor() const { return fBackgroundColor; }
    // Redraws at once.
    void SetBackgroundColor(TColor iValue);
    TColor GetDotColor() const { return fDotColor; }
    void SetDotColor(TColor iValue);
    // The second last drawn, -1 before the first.
    int LastSecond() const { return fLastSecond; }
    // The clock as last drawn.
    const QPixmap& Picture() const { return fPicture; }

    // One look at the clock: redraws when the second of FakeNow turned (and
    // the clock is visible).
    void TimerTick();
    // Draws the present time into the pixmap and repaints.
    void Redraw();

protected:
    void paintEvent(QPaintEvent* iEvent) override;
    void resizeEvent(QResizeEvent* iEvent) override;
    void showEvent(QShowEvent* iEvent) override;

private:
    TRef<IInstanceData> fInstance;
    TColor fBackgroundColor = 0x000000;
    TColor fDotColor = 0x0000FF;
    int fLastSecond = -1;
    QPixmap fPicture;
    std::unique_ptr<TSeenPolling> fTimer;
};

class TLEDClockToolWindowForm final : public TBaseToolWindowForm {
    Q_OBJECT

public:
    class TClass : public TBaseToolWindowForm::TClass {
    public:
        TClass() : TBaseToolWindowForm::TClass("TLEDClockToolWindowForm") {}
        std::string GetClassID() const override { return "LEDClock"; }
        std::string GetClassDescription() const override;
        TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TLEDClockToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    TLEDClock* Clock() const { return fClock; }
    int GetDefaultHeight() override { return 150; }
    TBaseConfigForm* CreateConfigForm(QWidget* iOwner) override;
    // The base keys, then "DotColor" and "BackgroundColor".
    void LoadFromConfig(const std::string& iCategory, const std::string& iSection) override;
    void SaveToConfig(const std::string& iCategory, const std::string& iSection) override;

private:
    TLEDClock* fClock;
};

// The page "Appearance": a live preview clock and the two colours.
class TLEDClockToolWindowConfigForm final : public TBaseToolWindowConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseToolWindowConfigForm::TClass {
    public:
        TClass() : TBaseToolWindowConfigForm::TClass("TLEDClockToolWindowConfigForm") {}
        // 2 for a wrapper of an LED clock.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseToolWindowConfigForm* NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                 TBaseToolWindowForm* iWindow) const override;
    };
    static const TClass Class;

    TLEDClockToolWindowConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                  TBaseToolWindowForm* iWindow);

    TLEDClock* PreviewClock() const { return fPreview; }
    QPushButton* BackgroundColorButton() const { return fBackgroundButton; }
    void SelectDotColor();
    void SelectBackgroundColor();

    void LoadFromObject() override;
    void SaveToObject() override;

private:
    void ShowSwatches();

    TLEDClock* fPreview;
    QFrame* fDotSwatch;
    QFrame* fBackgroundSwatch;
    QPushButton* fDotButton;
    QPushButton* fBackgroundButton;
};

} // namespace korvandi
