/*
 * Tests a progress window both as a plain indicator that its caller steps, and as a modal dialog
 * that runs a work function from a timer. In the first use a caller sets title and maximum, calls
 * StartProgress, then SetCurrentItem and StepIt, and ends with StopProgress. In the second the
 * work function gets the form, steps it and checks WasCanceled itself, since cancelling only sets
 * a request. The remaining tests cover a failure inside the work, the question to skip, retry or
 * abort, sub-indicators and the layout.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "gui/form_base.h"
#include "gui/progress_window.h"
#include "support/widget_check.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

class ProgressWindowTest : public testing::Test {
protected:
    // Objects given to deleteLater are freed only when their event is delivered. No event loop
    // runs between tests, so the events are sent here by hand.
    ~ProgressWindowTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    TFormPtr<TProgressForm> fForm{new TProgressForm()};
};

TEST_F(ProgressWindowTest, ReportsStepsWithoutModalLoop) {
    TProgressForm& form = *fForm;
    form.SetTitle("Importing files");
    form.SetMax(3);
    // Set before the start on purpose: StartProgress has to clear the item line.
    form.SetCurrentItem("left over");
    form.StartProgress();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Importing files");
    EXPECT_EQ(form.ItemLabel()->text(), "");
    EXPECT_EQ(form.ProgressBar()->value(), 0);
    EXPECT_FALSE(form.WorkTimer()->isActive()) << "only a modal show runs work";

    form.SetCurrentItem("/music/a.mp3");
    form.StepIt();
    form.StepIt();
    EXPECT_EQ(form.ItemLabel()->text(), "/music/a.mp3");
    EXPECT_EQ(form.ProgressBar()->value(), 2);
    form.StepIt();
    form.StepIt();
    EXPECT_EQ(form.ProgressBar()->value(), 3) << "a step past the maximum keeps the bar full";

    // A path too long for the window is shortened in the middle, not cut at both ends.
    const QString path = "/music/archive/2019/Some Artist - A rather long song title (extended mix).mp3";
    form.SetCurrentItem(path.toStdString());
    const QLabel& item = *form.ItemLabel();
    // Measured with the label's own font, so the check holds whatever font the system provides.
    // The tool tip still has the full path.
    EXPECT_LE(item.fontMetrics().horizontalAdvance(item.text()), item.contentsRect().width());
    EXPECT_TRUE(item.text().startsWith("/music/")) << item.text().toStdString();
    EXPECT_TRUE(item.text().endsWith("mix).mp3")) << item.text().toStdString();
    EXPECT_EQ(item.toolTip(), path);

    // Escape and Cancel only ask the work to stop.
    EXPECT_FALSE(form.WasCanceled());
    // A QDialog normally closes on Escape. This window has to stay open until the work has seen
    // the request and ended.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.WasCanceled());

    form.StopProgress();
    EXPECT_FALSE(form.isVisible());
    // A new start begins at 0 again.
    form.StartProgress();
    EXPECT_EQ(form.ProgressBar()->value(), 0);
}

TEST_F(ProgressWindowTest, ModalWorkRunsOnTheFirstTickAndEndsWithTheCancelResult) {
    // steps is raised before the comparison, so it is never 0 there and cancelAt 0 means no
    // cancel. With 2, Cancel is clicked during the second step, that step is still finished, and
    // the loop ends with steps at 2.
    for (int cancelAt : {0, 2}) {
        // A new form for each pass, so that a cancel request or result cannot carry over.
        TFormPtr<TProgressForm> form(new TProgressForm());
        int steps = 0;
        bool workingDuringWork = false;
        form->SetOnWork([&](TProgressForm& iForm) {
            workingDuringWork = iForm.Working();
            iForm.SetMax(5);
            while (!iForm.WasCanceled() && steps < 5) {
                ++steps;
                if (steps == cancelAt) QTest::mouseClick(iForm.CancelButton(), Qt::LeftButton);
                iForm.StepIt();
            }
            EXPECT_TRUE(iForm.isVisible()) << "Cancel does not close the window while the work runs";
        });
        EXPECT_FALSE(form->WorkTimer()->isActive());
        // open() shows the dialog modally but returns at once, unlike exec(), which leaves the
        // test free to look at the timer and call the tick itself.
        form->open();
        EXPECT_TRUE(form->WorkTimer()->isActive()) << "the first show starts the timer";
        EXPECT_EQ(form->WorkTimer()->interval(), 10);
        // Runs the whole work before it returns, so the results can be checked straight away.
        form->WorkTick();
        EXPECT_FALSE(form->WorkTimer()->isActive());
        EXPECT_TRUE(workingDuringWork);
        EXPECT_FALSE(form->Working());
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(steps, cancelAt == 0 ? 5 : cancelAt);
        EXPECT_EQ(form->result(), cancelAt == 0 ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST_F(ProgressWindowTest, FailedWorkPassesOnToTheCallerOfTheModalShow) {
    fForm->SetOnWork([](TProgressForm& iForm) {
        iForm.StepIt();
        throw Exception("disk full");
    });
    try {
        // Blocks until the work has ended. The exception is thrown in a timer tick inside the
        // modal show and still has to come out of this call.
        fForm->ExecuteWork();
        ADD_FAILURE() << "the failure was lost";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    // A failure must leave the form as a normal end does, neither working nor visible.
    EXPECT_FALSE(fForm->Working());
    EXPECT_FALSE(fForm->isVisible());
}

TEST_F(ProgressWindowTest, SkipRetryAbortAsksWithRetryDefaultAndAbortOnEscape) {
    const std::pair<Qt::Key, TSkipRetryAbort> cases[] = {
        {Qt::Key_Return, TSkipRetryAbort::srtRetry},
        {Qt::Key_Escape, TSkipRetryAbort::srtAbort},
    };
    for (auto [key, answer] : cases) {
        // Queued before the question is asked, because SkipRetryAbort blocks. The timer fires in
        // the dialog's own event loop, and without it nothing would answer.
        QTimer::singleShot(0, [key] {
            QWidget* dialog = QApplication::activeModalWidget();
            // Inside a lambda a failed ASSERT leaves only the lambda, not the test.
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Error");
            QTest::keyClick(dialog, key);
        });
        EXPECT_EQ(fForm->SkipRetryAbort("Cannot read /music/a.mp3"), answer);
    }
    QTimer::singleShot(0, [] {
        auto* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        // Neither key above gives Skip, so its button is found by object name and clicked.
        QTest::mouseClick(dialog->findChild<QPushButton*>("Button0"), Qt::LeftButton);
    });
    EXPECT_EQ(fForm->SkipRetryAbort("Cannot read /music/a.mp3"), TSkipRetryAbort::srtSkip);
}

TEST_F(ProgressWindowTest, SubIndicatorIsASeparateWindow) {
    TRef<IProgressIndicator> sub = fForm->CreateSubIndicator();
    // The interface gives no access to the window, so the test reaches it through the wrapper. The
    // pointer is valid as long as sub holds its reference.
    auto* wrapper = dynamic_cast<TProgressFormWrapper*>(sub.Get());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_NE(&wrapper->Form(), fForm.get());
    sub->SetMax(2);
    sub->StartProgress();
    sub->StepIt();
    EXPECT_EQ(wrapper->Form().ProgressBar()->value(), 1);
    EXPECT_TRUE(wrapper->Form().isVisible());
    EXPECT_FALSE(fForm->isVisible());
}

// The position and remaining-time lines are never written: they take no
// room, so the bar follows the item line at the layout's spacing.
TEST_F(ProgressWindowTest, NoEmptyBandAboveTheBar) {
    TProgressForm& form = *fForm;
    form.SetTitle("Importing files");
    form.SetMax(4);
    form.StartProgress();
    form.SetCurrentItem("/music/Morning Show/07 - Traffic and weather.mp3");
    form.StepIt();
    // Geometry is read only once the window is on screen, when the layout has placed its widgets.
    ASSERT_TRUE(test::WaitUntilExposed(form));
    const QRect item = form.ItemLabel()->geometry();
    const QRect bar = form.ProgressBar()->geometry();
    const int spacing = form.layout()->spacing();
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. An item line on
    // rows 10 to 29 and a bar from row 36 leave 36 - 29 - 1 = 6 free rows.
    EXPECT_EQ(bar.top() - item.bottom() - 1, spacing);
    for (const char* name : {"lblPosition", "lblRemaining"}) {
        auto* label = form.findChild<QLabel*>(name);
        // The labels must exist and be hidden; a layout gives hidden widgets no room.
        ASSERT_NE(label, nullptr) << name;
        EXPECT_FALSE(label->isVisible()) << name;
    }
    EXPECT_EQ(test::LayoutProblems(form), std::vector<std::string>{});
    test::SaveScreenshot(form, "progress_window");
    form.StopProgress();
}

} // namespace
} // namespace korvandi
