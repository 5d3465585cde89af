/*
 * Drives the system log window against a real logger and checks which entries show, how they are
 * cleared and copied, and when a Close button is offered. The tests log entries through Logger(),
 * build a form or a bare tree view on the same instance, and usually let the event loop settle
 * before reading the rows. A dialog that blocks its caller is answered by a zero timer queued
 * beforehand, which fires inside the dialog's own loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/base/date_time_format.h"
#include "core/instance/logger.h"
#include "gui/system_log_viewer.h"
#include "support/gui_idle.h"
#include "support/services_instance.h"
#include "support/widget_check.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class TLogViewInstance final : public TServicesInstance {
public:
    TRef<ILogger> GetLogger() override { return logger; }
    std::string GetName() override { return "Studio A"; }
    TRef<ILogger> logger;
};

class SystemLogViewerTest : public testing::Test {
protected:
    SystemLogViewerTest() { fInstance->logger = CreateObject<TLogger>(TRef<IInstanceData>(fInstance)); }
    ~SystemLogViewerTest() override {
        // The logger was built on the instance that holds it, so the instance gives it up first
        // and is finalized afterwards.
        fInstance->logger.Reset();
        fInstance->Finalize();
        RunGuiUntilIdle();
    }
    ILogger& Logger() { return *fInstance->logger; }
    // Presses the button captioned iCaption of the next modal dialog once its loop runs.
    static void AnswerModalWith(QString iCaption) {
        QTimer::singleShot(0, [iCaption] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text().remove('&') == iCaption) return button->click();
            ADD_FAILURE() << "no button " << iCaption.toStdString();
        });
    }
    int VisibleRows(TSystemLogTreeView& iView) {
        int count = 0;
        // Filtered entries stay in the model as hidden rows, so rowCount() alone would count them
        // too.
        for (int row = 0; row < iView.Model().rowCount(); ++row)
            if (!iView.isRowHidden(row, {})) ++count;
        return count;
    }
    TRef<TLogViewInstance> fInstance = MakeRef<TLogViewInstance>();
};

TEST_F(SystemLogViewerTest, DebugEntriesAppearAllAtOnceWhenDebugIsChecked) {
    Logger().SystemLog(lcInfo, "started");
    Logger().SystemLog(lcDebug, "first detail");
    TSystemLogViewerForm form(nullptr, fInstance);
    RunGuiUntilIdle();
    TSystemLogTreeView& view = *form.View();
    Logger().SystemLog(lcDebug, "second detail");
    RunGuiUntilIdle();
    EXPECT_EQ(view.Model().rowCount(), 3);
    EXPECT_EQ(VisibleRows(view), 1);
    form.ViewMenuPopup();
    // The category's value doubles as the action's position in the menu, so the actions have to
    // stay in category order.
    QAction* debug = form.ViewMenu()->actions().at(lcDebug);
    EXPECT_FALSE(debug->isChecked());
    debug->trigger();
    EXPECT_EQ(VisibleRows(view), 3);
    EXPECT_TRUE(view.GetCategoryFilter().Contains(lcDebug));
    // Newest first, by serial.
    EXPECT_EQ(view.Model().index(0, 1).data().toString(), "second detail");
    EXPECT_EQ(view.Model().index(2, 1).data().toString(), "started");
}

TEST_F(SystemLogViewerTest, ClearAsksAndEmptiesOnlyOnYes) {
    Logger().SystemLog(lcInfo, "one");
    Logger().SystemLog(lcWarning, "two");
    TSystemLogViewerForm form(nullptr, fInstance);
    RunGuiUntilIdle();
    // Queued before the trigger, because the confirmation runs its own loop and the test could not
    // press a button once it is open.
    AnswerModalWith("No");
    form.ClearAction()->trigger();
    RunGuiUntilIdle();
    EXPECT_EQ(form.View()->Model().rowCount(), 2);
    EXPECT_EQ(Logger().GetEntries()->GetCount(), 2);
    AnswerModalWith("Yes");
    form.ClearAction()->trigger();
    RunGuiUntilIdle();
    EXPECT_EQ(Logger().GetEntries()->GetCount(), 0);
    EXPECT_EQ(form.View()->Model().rowCount(), 0);
}

TEST_F(SystemLogViewerTest, CopyPutsTheSelectedEntriesOldestFirst) {
    Logger().SystemLog(lcInfo, "alpha");
    Logger().SystemLog(lcError, "beta");
    Logger().SystemLog(lcWarning, "gamma");
    Logger().SystemLog(lcStatus, "delta");
    TSystemLogTreeView view(nullptr, fInstance);
    RunGuiUntilIdle();
    QApplication::clipboard()->setText("before");
    // The menu's about-to-show signal brings the Copy action up to date; with nothing selected it
    // is off.
    emit view.PopupMenu()->aboutToShow();
    EXPECT_FALSE(view.CopyAction()->isEnabled());
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    // Rows 1..3 (newest first): gamma, beta, alpha.
    for (int row = 1; row <= 3; ++row)
        view.selectionModel()->select(view.Model().index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    emit view.PopupMenu()->aboutToShow();
    EXPECT_TRUE(view.CopyAction()->isEnabled());
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    view.CopyAction()->trigger();
    // The log keeps logging order, so items 0 to 2 are alpha, beta and gamma, the reverse of the
    // selected rows.
    auto entries = Logger().GetEntries();
    std::string expected;
    const char* names[] = {"Information", "Error", "Warning"};
    for (int i = 0; i < 3; ++i) {
        auto entry = entries->GetItem(i);
        // The category name is padded to 12 characters: "Information" gets 1 space, "Error" 7 and
        // "Warning" 5. One more space separates it from the message.
        expected += FormatDateTime("ddddd tt", entry->GetTime()) + " " +
                    (names[i] + std::string(12 - std::string(names[i]).size(), ' ')) + " " +
                    entry->GetMessage() + "\r\n";
    }
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
}

TEST_F(SystemLogViewerTest, OnlyTheModalWindowHasACloseButton) {
    Logger().SystemLog(lcInfo, "Playout started");
    Logger().SystemLog(lcWarning, "Device \"Main\" is late by 40 ms");
    Logger().SystemLog(lcError, "Cannot open file /music/missing.mp3");
    TSystemLogViewerForm form(nullptr, fInstance);
    form.show();
    RunGuiUntilIdle();
    EXPECT_FALSE(form.ModalButtons()->isVisible());
    EXPECT_EQ(form.windowTitle(), "Korvandi System Log - Studio A");
    // Qt applies a change of modality only when the window is next shown, so the form is hidden
    // around setModal().
    form.hide();
    form.setModal(true);
    form.show();
    RunGuiUntilIdle();
    EXPECT_TRUE(form.ModalButtons()->isVisible());
    EXPECT_EQ(form.CloseButton()->text(), "Close");
    // The streamed part runs only when the check fails, so front() is not called on an empty
    // result.
    EXPECT_TRUE(LayoutProblems(form).empty()) << LayoutProblems(form).front();
    SaveScreenshot(form, "system_log_viewer");
    form.hide();
}

TEST_F(SystemLogViewerTest, AMainWindowTogglesItsViewerAndAModalOneHasClose) {
    Logger().SystemLog(lcError, "Cannot open file /music/missing.mp3");
    auto* owner = new QWidget();
    // QPointer turns null when the form is destroyed, so the deletion can be checked without
    // touching a dangling pointer.
    QPointer<TSystemLogViewerForm> viewer = new TSystemLogViewerForm(owner, fInstance);
    // A window of its own: not a child nor a transient of the window that made it.
    EXPECT_EQ(viewer->parentWidget(), nullptr);
    EXPECT_TRUE(viewer->isWindow());
    ToggleSystemLogViewer(*viewer);
    RunGuiUntilIdle();
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_FALSE(viewer->isModal());
    EXPECT_FALSE(viewer->ModalButtons()->isVisible());
    ToggleSystemLogViewer(*viewer);
    EXPECT_FALSE(viewer->isVisible());
    // It goes with its window.
    delete owner;
    // Without a Qt parent the form is not deleted as a child, so it has to follow the owner's
    // destruction in some other way.
    EXPECT_TRUE(viewer.isNull());

    // Shown modally it has Close, which ends it.
    bool answered = false;
    // The modal call below blocks until the form closes, so the checks and the click are queued
    // first. The locals captured by reference outlive that call.
    QTimer::singleShot(0, [&] {
        auto* modal = qobject_cast<TSystemLogViewerForm*>(QApplication::activeModalWidget());
        ASSERT_NE(modal, nullptr);
        EXPECT_TRUE(modal->ModalButtons()->isVisible());
        EXPECT_EQ(VisibleRows(*modal->View()), 1);
        answered = true;
        modal->CloseButton()->click();
    });
    EXPECT_EQ(ShowSystemLogViewerModal(nullptr, fInstance), QDialog::Accepted);
    // A failed ASSERT would leave only the lambda, so this flag shows that the checks ran through
    // to the click.
    EXPECT_TRUE(answered);
    RunGuiUntilIdle();
}

} // namespace
