#pragma once

// Run until idle for window tests: the program's threads and the GUI thread
// together. At each idle point of the threads the GUI thread runs Qt's events,
// the main-thread queue and the polling windows that are due on the process
// clock, and so on until the threads wait and the GUI thread finds nothing
// more to do. Qt's timers keep real time: under a virtual clock a test moves
// time with Step and AdvanceTo, and the polling windows fall due at the next
// idle point here.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <chrono>

#include "gui/qt_main_thread.h"
#include "idle.h"

namespace korvandi::test {

// Counts the events the application delivers, timer events apart (a cursor's
// blinking keeps real time and says nothing about work).
class TGuiEventCounter final : public QObject {
public:
    TGuiEventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~TGuiEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    uint64_t Count() const { return fCount; }

protected:
    bool eventFilter(QObject*, QEvent* iEvent) override {
        if (iEvent->type() != QEvent::Timer) ++fCount;
        return false;
    }

private:
    uint64_t fCount = 0;
};

inline bool RunGuiUntilIdle(std::chrono::milliseconds iLimit = TVirtualClock::IdleLimit()) {
    TGuiEventCounter events;
    const auto giveUp = std::chrono::steady_clock::now() + iLimit;
    for (;;) {
        if (!RunUntilIdle(iLimit)) return false;
        TQtMainThreadLoop* loop = InstalledQtMainThreadLoop();
        const uint64_t before = events.Count() + (loop ? loop->Calls() : 0);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int pumped = ProcessMainThreadMessages();
        if (loop) pumped += loop->RunDuePolls();
        const uint64_t after = events.Count() + (loop ? loop->Calls() : 0);
        if (pumped == 0 && after == before && !(loop && loop->HasPosts()) && BusyThreadCount() == 0)
            return true;
        if (std::chrono::steady_clock::now() > giveUp) {
            ADD_FAILURE() << "The GUI thread did not come to rest within " << iLimit.count() / 1000 << " s";
            return false;
        }
    }
}

} // namespace korvandi::test
