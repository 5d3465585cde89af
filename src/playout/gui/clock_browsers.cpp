/*
 * Implements three information panes: a text clock, a dot-matrix clock and a comment memo. Each
 * pane has a static Class object whose Create makes the form, and each form fills itself with one
 * content widget through FillPane. The text clock polls the instance's time and redraws only on a
 * change. The memo pane filters the events of the memo's viewport, so that it decides itself which
 * drags get in.
 */
#include "playout/gui/clock_browsers.h"

#include <QEvent>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/base/date_time_format.h"
#include "core/base/main_thread.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "gui/gui_exceptions.h"
#include "gui/window_helpers.h"
#include "playout/gui/led_clock.h"
#include "playout/gui/static_screen_objects.h"

namespace korvandi {

namespace {

constexpr const char* kBackgroundColorKey = "BackgroundColor";
constexpr int kCommentMargin = 4;

// A layout for the pane whose only widget fills it, iMargin pixels in.
void FillPane(QWidget& ioPane, QWidget* iContent, int iMargin = 0) {
    // Building the layout on the pane installs it there, and addWidget makes the content a child
    // of the pane. That is why callers may create the content without a parent and never delete
    // it.
    auto* layout = new QVBoxLayout(&ioPane);
    layout->setContentsMargins(iMargin, iMargin, iMargin, iMargin);
    layout->addWidget(iContent);
}

} // namespace

// ---- TClockBrowserForm ------------------------------------------------------

const TClockBrowserForm::TClass TClockBrowserForm::Class;

std::string TClockBrowserForm::TClass::GetClassDescription() const {
    return _("Clock");
}

TBaseBrowserForm* TClockBrowserForm::TClass::Create(QWidget* iOwner, const std::string& iCaption,
                                                    const TRef<IInstanceData>& iInstance) const {
    return new TClockBrowserForm(iOwner, iCaption, iInstance);
}

// The time format is read once here, so a pane keeps its format for as long as it lives.
TClockBrowserForm::TClockBrowserForm(QWidget* iOwner, std::string iCaption, const TRef<IInstanceData>& iInstance)
    : TBaseBrowserForm(Class, iOwner, std::move(iCaption), iInstance),
      fTime(NewTextPanel("lblTime")),
      fTimeFormat(LocaleFormatSettings().LongTimeFormat) {
    TTextLook look = DefaultTextLook();
    look.Alignment = TTextAlignment::Center;
    ApplyTextLook(*fTime, look);
    // Set after the look has been applied, so that the text is centred vertically as well as
    // horizontally.
    fTime->setAlignment(Qt::AlignCenter);
    FillPane(*this, fTime);
    // Fills the label at once instead of leaving it empty until the first poll.
    TimerTick();
    // Only while it is seen.
    fTimer = std::make_unique<TSeenPolling>(*this, [this] { TimerTick(); }, kClockBrowserInterval);
}

TClockBrowserForm::~TClockBrowserForm() {
    // The polling callback uses this pane, so it ends before anything else is torn down.
    fTimer.reset();
}

void TClockBrowserForm::TimerTick() {
    const QString text = QString::fromStdString(FormatDateTime(fTimeFormat, Instance()->FakeNow()));
    // At ten looks a second, a format that shows seconds gives a new text only about once in ten
    // calls; the other calls leave the label alone.
    if (fTime->text() != text) fTime->setText(text);
}

// ---- TLEDClockBrowserForm ---------------------------------------------------

const TLEDClockBrowserForm::TClass TLEDClockBrowserForm::Class;

std::string TLEDClockBrowserForm::TClass::GetClassDescription() const {
    return _("LED Clock");
}

TBaseBrowserForm* TLEDClockBrowserForm::TClass::Create(QWidget* iOwner, const std::string& iCaption,
                                                       const TRef<IInstanceData>& iInstance) const {
    return new TLEDClockBrowserForm(iOwner, iCaption, iInstance);
}

TLEDClockBrowserForm::TLEDClockBrowserForm(QWidget* iOwner, std::string iCaption,
                                           const TRef<IInstanceData>& iInstance)
    : TBaseBrowserForm(Class, iOwner, std::move(iCaption), iInstance), fClock(new TLEDClock(nullptr, iInstance)) {
    // No timer is needed at this level: the pane only hosts the clock widget, which gets the
    // instance itself.
    FillPane(*this, fClock);
}

// ---- TCommentViewerBrowserForm ----------------------------------------------

const TCommentViewerBrowserForm::TClass TCommentViewerBrowserForm::Class;

std::string TCommentViewerBrowserForm::TClass::GetClassDescription() const {
    return _("Comment Viewer");
}

TBaseBrowserForm* TCommentViewerBrowserForm::TClass::Create(QWidget* iOwner, const std::string& iCaption,
                                                            const TRef<IInstanceData>& iInstance) const {
    return new TCommentViewerBrowserForm(iOwner, iCaption, iInstance);
}

TCommentViewerBrowserForm::TCommentViewerBrowserForm(QWidget* iOwner, std::string iCaption,
                                                     const TRef<IInstanceData>& iInstance)
    : TBaseBrowserForm(Class, iOwner, std::move(iCaption), iInstance), fMemo(new QTextEdit) {
    fMemo->setObjectName(QStringLiteral("memComment"));
    fMemo->setAcceptRichText(false);
    // With its size hint ignored, the memo takes whatever room the pane has and never forces the
    // pane to grow.
    fMemo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Drags reach the memo's viewport; the pane takes the program's own.
    fMemo->viewport()->installEventFilter(this);
    FillPane(*this, fMemo, kCommentMargin);
    // The default look comes first because its font and background go into the configuration reads
    // as starting values; the result is applied once both reads are done.
    TTextLook look = DefaultCommentLook();
    IConfiguration& config = *Instance()->GetConfig();
    config.ReadFont(kSkinCategory, kCommentViewerBrowserSection, "", look.Font);
    look.Background = config.ReadColor(kSkinCategory, kCommentViewerBrowserSection, kBackgroundColorKey,
                                       look.Background);
    ApplyMemoLook(*fMemo, look);
}

bool TCommentViewerBrowserForm::eventFilter(QObject* iObject, QEvent* iEvent) {
    if (iObject != fMemo->viewport()) return TBaseBrowserForm::eventFilter(iObject, iEvent);
    // The program's own drags are tried first, since the switch below turns away every drag event
    // that is left.
    if (CommentMemoDragEvent(*fMemo, *iEvent)) return true;
    // The pane takes nothing else: no files, no text from other programs.
    switch (iEvent->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        iEvent->ignore();
        // Ignoring the event refuses the drag, and returning true keeps it from the memo, which
        // would otherwise accept dropped text by itself.
        return true;
    default:
        // Everything else, such as typing and mouse events, goes on to the memo.
        return false;
    }
}

} // namespace korvandi
