#pragma once

// The two painted boxes of a player window: the status box at the bottom,
// where the name, the state word and the time are drawn, and the progress
// bar. The window owns them as children and hands them what they read.
// They run on the GUI thread.

#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/enums_player.h"
#include "gui/gui_options.h"
#include "gui/progress_bar.h"

class QLabel;
class QPainter;

namespace korvandi {

class TPlayerLook;

// What the status box shows, copied inside the player's bracket.
struct TPlayerStatusCopy {
    std::string Caption, StateText, Time;
    TPlayerState FontState = psEmpty;
    bool operator==(const TPlayerStatusCopy&) const = default;
};

// What the status box is handed by its window.
struct TPlayerStatusLinks {
    // The status as it stands, read inside the player's bracket.
    std::function<TPlayerStatusCopy()> Read;
    // A press on the window away from the time: the click command, else a
    // drag of the loaded item.
    std::function<void(Qt::KeyboardModifiers)> WindowPress;
    std::function<TPlayerCommand()> ClickCommand;
    std::function<TPlayerDisplayMode()> DisplayMode;
    std::function<void(TPlayerDisplayMode)> SetDisplayMode;
};

// A box that draws itself: a failure while painting goes to the log, not
// out of the event loop.
class TPlayerPaintBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* iEvent) override;
    virtual void Paint(QPainter& iPainter, const QRect& iRect) = 0;
    // Drawn again when the copy differs from the one shown last.
    template <class TCopy> void ShowChanged(std::optional<TCopy>& ioShown, TCopy iCopy) {
        if (ioShown == iCopy) return;
        ioShown = std::move(iCopy);
        update();
    }
};

// A click on the time switches between remaining, elapsed and both; a double
// click shows the back-time. Shift reaches the time under a click command.
class TPlayerStatusBox final : public TPlayerPaintBox {
    Q_OBJECT
public:
    // iName: the name line; while it is shown the box draws no name.
    // iTime: the time line of an XML layout; its presses are the box's own.
    TPlayerStatusBox(QWidget* iParent, const TPlayerLook& iLook, const QLabel& iName, QLabel& iTime,
                     TPlayerStatusLinks iLinks);

    // Drawn again when the copy differs from the one shown last.
    void Show(TPlayerStatusCopy iStatus);
    // The rectangle of the last time text drawn; all -1 when it drew none.
    QRect TimeRect() const { return fTimeRect; }

protected:
    void Paint(QPainter& iPainter, const QRect& iRect) override;
    void mousePressEvent(QMouseEvent* iEvent) override;
    void mouseReleaseEvent(QMouseEvent* iEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* iEvent) override;
    bool eventFilter(QObject* iObject, QEvent* iEvent) override;

private:
    // Whether the press is one on the time, which a release then toggles.
    bool Press(const QPoint& iPoint, Qt::KeyboardModifiers iModifiers);
    void Click();
    void DoubleClick();

    const TPlayerLook& fLook;
    const QLabel& fName;
    QLabel& fTime;
    TPlayerStatusLinks fLinks;
    std::optional<TPlayerStatusCopy> fShown;
    QRect fTimeRect{QPoint(-1, -1), QPoint(-1, -1)};
    bool fTimeToggleArmed = false;
};

class TPlayerProgressBox final : public TPlayerPaintBox {
    Q_OBJECT
public:
    // iPaint draws the bar into the box's rectangle.
    TPlayerProgressBox(QWidget* iParent, std::function<void(QPainter&, const QRect&)> iPaint);

    // Drawn again when the fills differ from those shown last.
    void Show(std::vector<TProgressBarFill> iFills);

protected:
    void Paint(QPainter& iPainter, const QRect& iRect) override { fPaint(iPainter, iRect); }

private:
    std::function<void(QPainter&, const QRect&)> fPaint;
    std::optional<std::vector<TProgressBarFill>> fShown;
};

} // namespace korvandi
