/*
 * Tells whether a widget can be seen and runs a polling procedure only while it can. An event
 * filter on the widget, its top-level window and the native window leads to a fresh check, and a
 * changed answer goes to the callback. The polling class uses that callback to make or drop its
 * main-thread window.
 */
#include "gui/seen_watch.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "core/base/main_thread.h"
#include "gui/gui_exceptions.h"

namespace korvandi {

bool IsSeen(const QWidget& iWidget) {
    if (!iWidget.isVisible()) return false;
    const QWidget* top = iWidget.window();
    if (top->isMinimized()) return false;
    const QWindow* window = top->windowHandle();
    // Before the native window exists there is no handle, and the widget counts as unseen.
    return window && window->isExposed();
}

TSeenWatch::TSeenWatch(QWidget& iWidget, std::function<void(bool iSeen)> iChanged, bool iByParent)
    : fWidget(iWidget), fChanged(std::move(iChanged)), fByParent(iByParent) {
    fWidget.installEventFilter(this);
    Follow();
    // Stored directly, not through Update, so the callback does not run during construction.
    fSeen = IsSeenNow();
}

void TSeenWatch::Watch(QPointer<QWidget>& ioWatched, QWidget* iWidget) {
    if (ioWatched == iWidget) return;
    // The filter on fWidget itself stays for the watch's whole life: without it a later
    // ParentChange would go unnoticed.
    if (ioWatched && ioWatched != &fWidget) ioWatched->removeEventFilter(this);
    ioWatched = iWidget;
    if (iWidget && iWidget != &fWidget) iWidget->installEventFilter(this);
}

void TSeenWatch::Follow() {
    QWidget* subject = fByParent ? fWidget.parentWidget() : &fWidget;
    if (fByParent) Watch(fParent, subject);
    Watch(fTop, subject ? subject->window() : nullptr);
    QWindow* window = fTop ? fTop->windowHandle() : nullptr;
    if (window != fWindow) {
        if (fWindow) fWindow->removeEventFilter(this);
        fWindow = window;
        if (window) window->installEventFilter(this);
    }
}

bool TSeenWatch::IsSeenNow() const {
    if (!fByParent) return IsSeen(fWidget);
    const QWidget* parent = fWidget.parentWidget();
    return !parent || IsSeen(*parent);
}

bool TSeenWatch::eventFilter(QObject*, QEvent* iEvent) {
    switch (iEvent->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        // A native window comes with showing; another window with moving the widget.
        Follow();
        Update();
        break;
    case QEvent::WindowStateChange:
    case QEvent::Expose:
    case QEvent::PlatformSurface:
        Update();
        break;
    default:
        break;
    }
    return false;
}

void TSeenWatch::Update() {
    const bool seen = IsSeenNow();
    // One showing can bring both Show and Expose; the callback runs only when the answer turns.
    if (seen == fSeen) return;
    fSeen = seen;
    if (fChanged) fChanged(seen);
}

TSeenPolling::TSeenPolling(QWidget& iWidget, std::function<void()> iProc, uint64_t iIntervalMs,
                           bool iByParent)
    : fProc(std::move(iProc)), fIntervalMs(iIntervalMs) {
    fWatch = std::make_unique<TSeenWatch>(
        iWidget, [this](bool iSeen) { SetSeen(iSeen); }, iByParent);
    // The watch reports changes only, so a widget already in sight is started here.
    SetSeen(fWatch->Seen());
}

TSeenPolling::~TSeenPolling() {
    // The watch goes first, so that no late change can make a new window.
    fWatch.reset();
    fWindow.reset();
}

void TSeenPolling::SetSeen(bool iSeen) {
    if (iSeen == Running()) return;
    if (!iSeen) {
        fWindow.reset();
        return;
    }
    fWindow = MainThreadLoop().CreateWindow([this] { GuardBackgroundGuiCall(fProc); }, fIntervalMs);
    // Run now because the first poll is at least one interval away: with 500 ms, a window made at
    // tick 1230 is first due at 1800 on the Qt loop's grid.
    GuardBackgroundGuiCall(fProc);
}

} // namespace korvandi
