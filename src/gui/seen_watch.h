#pragma once

// Whether a person can see a widget: it is shown (with every parent), and its
// window is on the screen (mapped, not minimised, not hidden to the tray). A
// view that refreshes itself on a timer of the main-thread loop runs that
// timer only while it is seen; the watch tells it when that turns, and the
// view refreshes at once when it comes back into sight.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class QWindow;

namespace korvandi {

class IMainThreadWindow;

bool IsSeen(const QWidget& iWidget);

class TSeenWatch final : public QObject {
public:
    // iChanged runs on the GUI thread each time the widget comes into sight
    // or goes out of it, with the new state. The owner of the callback owns
    // the watch, as its last member: the watch goes before what it calls.
    // With iByParent the widget's parent counts in its place, whether the
    // widget itself is shown or not (a widget that hides and shows itself by
    // what it finds); a widget without a parent then counts as seen.
    TSeenWatch(QWidget& iWidget, std::function<void(bool iSeen)> iChanged, bool iByParent = false);

    bool Seen() const { return fSeen; }

protected:
    bool eventFilter(QObject* iObject, QEvent* iEvent) override;

private:
    // Watches the widget that counts, its present window and its native window.
    void Follow();
    void Watch(QPointer<QWidget>& ioWatched, QWidget* iWidget);
    bool IsSeenNow() const;
    void Update();

    QWidget& fWidget;
    std::function<void(bool)> fChanged;
    const bool fByParent;
    QPointer<QWidget> fParent;
    QPointer<QWidget> fTop;
    QPointer<QWindow> fWindow;
    bool fSeen = false;
};

// A polling window of the main-thread loop (a view's refresh) that runs only
// while a widget is seen, and runs its procedure at once when the widget
// comes into sight. Owned by the widget's class, as a member after what the
// procedure uses.
class TSeenPolling {
public:
    TSeenPolling(QWidget& iWidget, std::function<void()> iProc, uint64_t iIntervalMs, bool iByParent = false);
    ~TSeenPolling();
    TSeenPolling(const TSeenPolling&) = delete;
    TSeenPolling& operator=(const TSeenPolling&) = delete;

    bool Running() const { return fWindow != nullptr; }
    // The polling window while it runs, none out of sight.
    IMainThreadWindow* Window() const { return fWindow.get(); }

private:
    void SetSeen(bool iSeen);

    std::function<void()> fProc;
    const uint64_t fIntervalMs;
    std::unique_ptr<IMainThreadWindow> fWindow;
    std::unique_ptr<TSeenWatch> fWatch;
};

} // namespace korvandi
