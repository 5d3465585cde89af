#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/main_thread.h"
#include "gui/gui_startup.h"
#include "gui/qt_main_thread.h"
#include "platform/clock.h"
#include "support/error_text.h"
#include "support/fake_instance.h"
#include "support/gui_idle.h"
#include "support/probe_main_window.h"

namespace korvandi {
namespace {

using test::TProbeForm;
using test::TProbeMainWindowClass;

TEST(MainWindowKind, AnswersTheFactoryAndRefusesToBeMade) {
    const TRef<TProbeMainWindowClass> kind = MakeRef<TProbeMainWindowClass>();
    IMainWindowClass& asKind = *kind;
    EXPECT_EQ(asKind.GetClassID(), "probe");
    EXPECT_EQ(asKind.GetClassDescription(), "");
    EXPECT_EQ(asKind.GetClassTypeDescription(), "Main window");
    EXPECT_EQ(asKind.GetClassCategory(), "");
    EXPECT_EQ(asKind.GetClassPriority(), 0);
    const TRef<test::TFakeInstance> instance = test::TFakeInstance::Create();
    asKind.InitializeClass(instance.Get());
    EXPECT_EQ(test::ErrorText([&] { asKind.CreateInstance(instance); }), "Call Run() instead.");
    EXPECT_EQ(test::ErrorText([&] { asKind.CreateInstanceWithParameters(instance, {}); }),
              "Call Run() instead.");
}

// The GUI test binary's application is the one a run finds: the run installs
// the Qt loop for its life and gives it back, and restores the title.
class MainWindowKindRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InstalledQtMainThreadLoop(), nullptr);
        SetApplicationTitle("Tests");
    }
    void TearDown() override {
        EXPECT_EQ(InstalledQtMainThreadLoop(), nullptr);
        EXPECT_EQ(ApplicationTitle(), "Tests");
        EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
        EXPECT_EQ(fKind->Form, nullptr);
        test::RunGuiUntilIdle();
    }
    IMessageDispatcher& Dispatcher() { return *fInstance->GetMessageDispatcher(); }

    TVirtualClock fClock;
    TScopedClock fScopedClock{fClock};
    TRef<test::TFakeInstance> fInstance = test::TFakeInstance::Create();
    TRef<TProbeMainWindowClass> fKind = MakeRef<TProbeMainWindowClass>();
};

TEST_F(MainWindowKindRun, TheFormRunsOnTheQtQueueUntilItHasClosed) {
    constexpr int kSenders = 4, kEach = 500;
    std::unique_ptr<QWidget> before = std::make_unique<QWidget>();
    const QPointer<QWidget> beforeAlive = before.get();
    QPointer<QWidget> opened;
    test::TReceived got;
    int offThread = 0;
    bool refusedCloseKeptTheRun = false;
    fKind->Script = [&](TProbeForm& iForm) {
        EXPECT_NE(InstalledQtMainThreadLoop(), nullptr);
        EXPECT_EQ(&MainThreadLoop(), InstalledQtMainThreadLoop());
        EXPECT_EQ(ApplicationTitle(), "Probe");
        // Qt's own display name stays unset: the platform would append it to every caption.
        EXPECT_NE(QGuiApplication::applicationDisplayName(), "Probe");
        EXPECT_FALSE(QApplication::windowIcon().isNull());
        EXPECT_TRUE(iForm.isVisible());
        iForm.OnMessage = [&](const TRef<IBaseMessage>& m) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offThread;
            got[static_cast<int>(m->GetSender())].push_back(test::ProbeIndex(m));
        };
        test::PostFromThreads(Dispatcher(), iForm.Queue().GetHandle(), kSenders, kEach);
        ASSERT_TRUE(test::RunGuiUntilIdle());

        // Another window without owner, then a close the form refuses: the
        // run goes on, and the next step closes the form for good.
        opened = new QWidget;
        opened->show();
        iForm.RefuseClose = true;
        iForm.close();
        // Two turns of the loop later (what the close posted has run) the
        // run still goes on.
        QTimer::singleShot(0, &iForm, [&] {
            QTimer::singleShot(0, &iForm, [&] {
                refusedCloseKeptTheRun = true;
                iForm.RefuseClose = false;
                opened->close();
                QTimer::singleShot(0, &iForm, [&] { iForm.close(); });
            });
        });
    };
    fKind->Run(fInstance);

    EXPECT_TRUE(refusedCloseKeptTheRun);
    ASSERT_EQ(got.size(), size_t{kSenders});
    for (const auto& [sender, indexes] : got)
        EXPECT_EQ(indexes, test::Indexes(kEach)) << "sender " << sender;
    EXPECT_EQ(offThread, 0);
    // The window made during the run went with it; the one from before stays.
    EXPECT_EQ(opened, nullptr);
    EXPECT_NE(beforeAlive, nullptr);
}

// Messages that reach the form's queue after the loop ended and before the
// form is freed stay pending; the form never sees them, and nothing calls
// into it once it is gone.
TEST_F(MainWindowKindRun, AFormFreedWithMessagesPendingNeverSeesThem) {
    int handled = 0;
    bool postedAtFree = false;
    TMessageHandle handle = 0;
    // Posts when the form's deferred delete comes, just before it goes.
    class TAtFree final : public QObject {
    public:
        explicit TAtFree(std::function<void()> iDo) : fDo(std::move(iDo)) {}

    protected:
        bool eventFilter(QObject*, QEvent* iEvent) override {
            if (iEvent->type() == QEvent::DeferredDelete) fDo();
            return false;
        }

    private:
        std::function<void()> fDo;
    };
    TAtFree atFree([&] {
        test::PostFromThreads(Dispatcher(), handle, 3, 100);
        postedAtFree = true;
    });
    fKind->Script = [&](TProbeForm& iForm) {
        iForm.OnMessage = [&](const TRef<IBaseMessage>&) { ++handled; };
        handle = iForm.Queue().GetHandle();
        test::PostFromThreads(Dispatcher(), handle, 2, 10);
        ASSERT_TRUE(test::RunGuiUntilIdle());
        iForm.installEventFilter(&atFree);
        iForm.close();
    };
    fKind->Run(fInstance);
    EXPECT_TRUE(postedAtFree);
    EXPECT_EQ(handled, 20);

    // The form's handle is gone with it.
    test::PostFromThreads(Dispatcher(), handle, 1, 10);
    ASSERT_TRUE(test::RunGuiUntilIdle());
    EXPECT_EQ(handled, 20);
}

// A close that asks first runs its question in a loop of its own: the run
// follows the question to its answer.
TEST_F(MainWindowKindRun, ACloseThatAsksFirstEndsTheRunWhenTheAnswerLetsItGoOn) {
    // Ends a run that would otherwise never end, and says so.
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] {
        ADD_FAILURE() << "the run did not end";
        QCoreApplication::exit();
    });
    stuck.start(20000);
    std::vector<int> answers;
    fKind->Script = [&](TProbeForm& iForm) {
        iForm.CloseQuery = [&] {
            QDialog question(&iForm);
            // The first close is refused, the second goes on.
            const int answer = answers.empty() ? QDialog::Rejected : QDialog::Accepted;
            QTimer::singleShot(0, &question, [&question, answer] { question.done(answer); });
            answers.push_back(question.exec());
            return answers.back() == QDialog::Accepted;
        };
        iForm.close();
        EXPECT_TRUE(iForm.isVisible());
        QTimer::singleShot(0, &iForm, [&] { iForm.close(); });
    };
    fKind->Run(fInstance);
    EXPECT_EQ(answers, (std::vector<int>{QDialog::Rejected, QDialog::Accepted}));
    EXPECT_TRUE(stuck.isActive());
}

// SIGTERM and SIGINT end the run as a close would, without the form's
// questions; a question open at that moment is refused. Afterwards the
// signals do what they did before.
TEST_F(MainWindowKindRun, StopSignalsEndTheRunWithoutAskingAndRefuseAnOpenQuestion) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        struct sigaction before {};
        sigaction(signal, nullptr, &before);
        bool asked = false;
        int question = -1;
        fKind->Script = [&](TProbeForm& iForm) {
            iForm.CloseQuery = [&] { return asked = true; };
            QDialog dialog(&iForm);
            dialog.setModal(true);
            QTimer::singleShot(0, &dialog, [signal] { raise(signal); });
            question = dialog.exec();
        };
        fKind->Run(fInstance);
        EXPECT_FALSE(asked);
        EXPECT_EQ(question, QDialog::Rejected);
        struct sigaction after {};
        sigaction(signal, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
    }
}

// A question asked while the main form is made (no connection to choose, an
// error of the start) gives way to a stop signal as well, and so does every
// question after it; the run then ends without showing the form.
TEST_F(MainWindowKindRun, AStopSignalRefusesTheQuestionsAskedWhileTheFormIsMade) {
    // Answers a question that did not give way, and says so.
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] {
        ADD_FAILURE() << "a question did not give way";
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->done(-1);
    });
    stuck.start(20000);
    std::vector<int> questions;
    bool scripted = false;
    fKind->WhileMaking = [&] {
        for (int i = 0; i < 2; ++i) {
            QDialog dialog;
            dialog.setModal(true);
            if (i == 0) QTimer::singleShot(0, &dialog, [] { raise(SIGTERM); });
            questions.push_back(dialog.exec());
        }
    };
    fKind->Script = [&](TProbeForm& iForm) {
        scripted = true;
        iForm.close();
    };
    fKind->Run(fInstance);
    EXPECT_EQ(questions, (std::vector<int>{QDialog::Rejected, QDialog::Rejected}));
    EXPECT_FALSE(scripted);
}

TEST_F(MainWindowKindRun, AFormThatCannotBeMadeLeavesRunWithEverythingTakenDown) {
    fKind->FailToMake = true;
    EXPECT_EQ(test::ErrorText([&] { fKind->Run(fInstance); }), "The window cannot be made.");
}

// A run inside a test that installed the loop itself uses that loop and
// leaves it installed.
TEST(MainWindowKind, ARunUsesTheLoopThatIsInstalled) {
    TVirtualClock clock;
    TScopedClock scopedClock{clock};
    const auto guard = InstallQtMainThreadLoop();
    const TRef<test::TFakeInstance> instance = test::TFakeInstance::Create();
    const TRef<TProbeMainWindowClass> kind = MakeRef<TProbeMainWindowClass>();
    TQtMainThreadLoop* during = nullptr;
    kind->Script = [&](TProbeForm& iForm) {
        during = InstalledQtMainThreadLoop();
        iForm.close();
    };
    kind->Run(instance);
    EXPECT_EQ(during, &guard->Loop());
    EXPECT_EQ(InstalledQtMainThreadLoop(), &guard->Loop());
    test::RunGuiUntilIdle();
}

} // namespace
} // namespace korvandi
