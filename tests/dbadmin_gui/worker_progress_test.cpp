// Work behind the progress window on a worker thread: its reports reach the
// window, Cancel reaches the work, a failure reaches the caller, and the GUI
// thread never runs the work.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <QApplication>
#include <QPointer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "core/base/errors.h"
#include "dbadmin/gui/worker_progress.h"
#include "gui/progress_window.h"

using namespace korvandi;

namespace {

// Runs small pieces of work through RunWorkerWithProgress, which blocks the calling GUI thread in
// a modal window while a worker thread does the work. A zero timer queued beforehand fires inside
// that window's loop and finds it through this helper, which gives null if another window or none
// is on top. Promises make the work wait for the timer's part, so the order of the two threads is
// fixed.
TProgressForm* ShownProgress() {
    return qobject_cast<TProgressForm*>(QApplication::activeModalWidget());
}

TEST(WorkerProgressTest, TheWorkRunsOffTheGuiThreadAndItsReportsReachTheWindow) {
    // Becomes null when the window is destroyed, which lets the test tell a closed window from a
    // freed one.
    QPointer<TProgressForm> form;
    std::promise<void> shown;
    QTimer::singleShot(0, [&] {
        form = ShownProgress();
        shown.set_value();
    });
    std::thread::id workThread;
    const bool completed = RunWorkerWithProgress("Saving playlists...", [&](IProgressIndicator& iProgress) {
        workThread = std::this_thread::get_id();
        // Without this wait the work could end and the window close before the timer had caught
        // it.
        shown.get_future().wait();
        iProgress.SetMax(3);
        iProgress.SetCurrentItem("/out/2026-12-14-06.kvp");
        iProgress.StepIt();
        iProgress.StepIt();
        EXPECT_FALSE(iProgress.WasCanceled());
    });
    EXPECT_TRUE(completed);
    EXPECT_NE(workThread, std::this_thread::get_id());
    // The reports came in before the window closed; it is freed later.
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->ProgressBar()->value(), 2);
    EXPECT_EQ(form->ProgressBar()->maximum(), 3);
    EXPECT_EQ(form->ItemLabel()->toolTip(), "/out/2026-12-14-06.kvp");
    EXPECT_EQ(form->windowTitle(), "Saving playlists...");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form);
}

TEST(WorkerProgressTest, CancelAndEscapeAskTheWorkToStopAndTheWindowWaitsForIt) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        std::promise<void> cancelled;
        QTimer::singleShot(0, [&] {
            TProgressForm* form = ShownProgress();
            ASSERT_TRUE(form);
            if (escape)
                form->reject();
            else
                form->CancelButton()->click();
            // Still open: the work has not returned yet.
            EXPECT_TRUE(form->isVisible());
            // Released after the visibility check, because the work may return and close the
            // window from here on.
            cancelled.set_value();
        });
        bool seen = false;
        const bool completed = RunWorkerWithProgress("Export Playlists", [&](IProgressIndicator& iProgress) {
            cancelled.get_future().wait();
            seen = iProgress.WasCanceled();
        });
        EXPECT_FALSE(completed);
        EXPECT_TRUE(seen);
    }
}

TEST(WorkerProgressTest, AFailureOfTheWorkPassesToTheCallerAfterTheWindowClosed) {
    try {
        // The exception is thrown on the worker thread but caught here on the calling one, with
        // its type and text intact.
        RunWorkerWithProgress("Export Playlists", [](IProgressIndicator&) { throw EMessage("Disk full"); });
        ADD_FAILURE() << "the failure was lost";
    } catch (const EMessage& e) {
        EXPECT_STREQ(e.what(), "Disk full");
    }
    EXPECT_FALSE(QApplication::activeModalWidget());
}

} // namespace
