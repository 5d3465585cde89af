/*
 * Paints a status line of name, state word and time, and turns mouse presses on the time into
 * changes of the display mode. Painting reads the status afresh through fLinks and records where
 * the time was drawn, and presses are tested against that rectangle. A press only arms the toggle;
 * the release carries it out, and a double click overrides it. Presses on the separate time label
 * come in through an event filter and take the same steps. The progress box leaves its drawing to
 * a function it is given.
 */
#include "playout/gui/player_status_box.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"
#include "playout/gui/button_skin.h"
#include "playout/gui/player_look.h"

namespace korvandi {

void TPlayerPaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    GuardBackgroundGuiCall([&] { Paint(painter, rect()); });
}

TPlayerStatusBox::TPlayerStatusBox(QWidget* iParent, const TPlayerLook& iLook, const QLabel& iName, QLabel& iTime,
                                   TPlayerStatusLinks iLinks)
    : TPlayerPaintBox(iParent), fLook(iLook), fName(iName), fTime(iTime), fLinks(std::move(iLinks)) {
    setObjectName("pbStatus");
    // A press on the time line is a press on the status box.
    fTime.installEventFilter(this);
}

// The copy kept here only decides whether to repaint; Paint calls Read again and draws what that
// answers.
void TPlayerStatusBox::Show(TPlayerStatusCopy iStatus) {
    ShowChanged(fShown, std::move(iStatus));
}

void TPlayerStatusBox::Paint(QPainter& iPainter, const QRect& iRect) {
    const TPlayerStatusCopy status = fLinks.Read();
    const std::string& caption = status.Caption;
    const std::string& time = status.Time;
    const TPlayerState state = status.FontState;
    // QRect::bottom() is the last row inside, so 1 is added to get the edge: a box 20 high from 0
    // has bottom 19 and its baseline at 16.
    const int baseline = iRect.bottom() + 1 - 4;
    int x = 2;
    const TFontDesc& nameFont = fLook.Font(pfcName, state);
    // isHidden() asks whether the line itself was hidden, so a line that merely waits for its
    // window to appear still counts as shown.
    if (fName.isHidden() && nameFont.Size >= 1) {
        const QFont font = ToQFont(nameFont);
        iPainter.setFont(font);
        iPainter.setPen(ToQColor(nameFont.Color));
        iPainter.drawText(QPoint(2, baseline), Text(caption));
        // The state word starts here: a caption 50 wide, drawn from 2, ends at 52 and gives x =
        // 66, a gap of 14.
        x = QFontMetrics(font).horizontalAdvance(Text(caption)) + 16;
    }
    // The time first: the state word gives way to it where they would meet.
    fTimeRect = QRect(QPoint(-1, -1), QPoint(-1, -1));
    const TFontDesc& timeFont = fLook.Font(pfcTime, state);
    int right = iRect.right() + 1;
    // With no time to draw, the rectangle stays at -1, where no press inside the box can fall, and
    // the state word may run to the right edge.
    if (timeFont.Size >= 1 && !time.empty()) {
        const QFont font = ToQFont(timeFont);
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(Text(time));
        // In a box 200 wide a time of 40 starts at 156, and the state word must then end at 152.
        const int left = iRect.right() + 1 - 4 - width;
        iPainter.setFont(font);
        iPainter.setPen(ToQColor(timeFont.Color));
        iPainter.drawText(QPoint(left, baseline), Text(time));
        // Text is drawn from its baseline, so the rectangle starts one ascent above it to cover
        // the glyphs.
        fTimeRect = QRect(left, baseline - metrics.ascent(), width, metrics.height());
        right = left - 4;
    }
    const TFontDesc& stateFont = fLook.Font(pfcState, state);
    if (stateFont.Size > 0 && right > x) {
        const QFont font = ToQFont(stateFont);
        iPainter.save();
        // Even an ellipsis can be wider than a very narrow gap; the clip keeps it off the name and
        // the time.
        iPainter.setClipRect(QRect(x, iRect.top(), right - x, iRect.height()));
        iPainter.setFont(font);
        iPainter.setPen(ToQColor(stateFont.Color));
        // A word that does not fit ends in an ellipsis rather than cut off mid-letter.
        iPainter.drawText(QPoint(x, baseline),
                          QFontMetrics(font).elidedText(Text(status.StateText), Qt::ElideRight, right - x));
        iPainter.restore();
    }
}

void TPlayerStatusBox::mousePressEvent(QMouseEvent* iEvent) {
    if (iEvent->button() != Qt::LeftButton) return QWidget::mousePressEvent(iEvent);
    GuardGuiCall([&] {
        if (!Press(iEvent->position().toPoint(), iEvent->modifiers())) fLinks.WindowPress(iEvent->modifiers());
    });
    // Accepted so that Qt does not pass the press on to the parent as well, since WindowPress has
    // already handed it over.
    iEvent->accept();
}

void TPlayerStatusBox::mouseReleaseEvent(QMouseEvent* iEvent) {
    if (iEvent->button() == Qt::LeftButton) GuardGuiCall([&] { Click(); });
    iEvent->accept();
}

// Qt sends press, release, double click, release. From dmRemain the first release gives dmElapsed,
// the double click then sets dmBacktime and disarms, and the last release changes nothing.
void TPlayerStatusBox::mouseDoubleClickEvent(QMouseEvent* iEvent) {
    if (iEvent->button() != Qt::LeftButton) return;
    GuardGuiCall([&] {
        if (Press(iEvent->position().toPoint(), iEvent->modifiers())) DoubleClick();
    });
    iEvent->accept();
}

bool TPlayerStatusBox::eventFilter(QObject* iObject, QEvent* iEvent) {
    // The time line of a layout shares the box's press handling.
    if (iObject == &fTime &&
        (iEvent->type() == QEvent::MouseButtonPress || iEvent->type() == QEvent::MouseButtonDblClick ||
         iEvent->type() == QEvent::MouseButtonRelease)) {
        auto* event = static_cast<QMouseEvent*>(iEvent);
        // Other buttons stay with the label.
        if (event->button() != Qt::LeftButton) return false;
        GuardGuiCall([&] {
            const QPoint point = event->position().toPoint();
            if (iEvent->type() == QEvent::MouseButtonRelease)
                Click();
            else if (!Press(point, event->modifiers()))
                fLinks.WindowPress(event->modifiers());
            else if (iEvent->type() == QEvent::MouseButtonDblClick)
                DoubleClick();
        });
        return true;
    }
    return QWidget::eventFilter(iObject, iEvent);
}

// Sets the flag on every call, so a press elsewhere also clears one left over from before.
bool TPlayerStatusBox::Press(const QPoint& iPoint, Qt::KeyboardModifiers iModifiers) {
    fTimeToggleArmed = fTimeRect.contains(iPoint) &&
                       (fLinks.ClickCommand() == pcNone || (iModifiers & Qt::ShiftModifier) != 0);
    return fTimeToggleArmed;
}

// Where the button is released is not tested: a press on the time followed by a release beside it
// still toggles.
void TPlayerStatusBox::Click() {
    if (!fTimeToggleArmed) return;
    fTimeToggleArmed = false;
    switch (fLinks.DisplayMode()) {
    case dmRemain:
        fLinks.SetDisplayMode(dmElapsed);
        break;
    case dmElapsed:
        fLinks.SetDisplayMode(dmBoth);
        break;
    // Covers dmBoth, which closes the cycle, and dmBacktime, so a single click leads out of the
    // back-time.
    default:
        fLinks.SetDisplayMode(dmRemain);
        break;
    }
}

void TPlayerStatusBox::DoubleClick() {
    fTimeToggleArmed = false;
    fLinks.SetDisplayMode(dmBacktime);
}

TPlayerProgressBox::TPlayerProgressBox(QWidget* iParent, std::function<void(QPainter&, const QRect&)> iPaint)
    : TPlayerPaintBox(iParent), fPaint(std::move(iPaint)) {
    setObjectName("pbProgress");
}

void TPlayerProgressBox::Show(std::vector<TProgressBarFill> iFills) {
    ShowChanged(fShown, std::move(iFills));
}

} // namespace korvandi
