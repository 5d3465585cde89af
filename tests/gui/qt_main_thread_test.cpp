#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/base/errors.h"
#include "core/object/message_queue.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_main_thread.h"
#include "platform/clock.h"
#include "support/fake_instance.h"
#include "support/gui_idle.h"
#include "support/log_capture.h"
#include "support/scripted_prompts.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// The program's threads wait on the virtual clock; the Qt loop serves the
// main-thread windows for the test's life.
class QtMainThreadTest : public testing::Test {
protected:
    explicit QtMainThreadTest(TQtMainThreadLoop::TSlice iSlice = {})
        : fLoopGuard(InstallQtMainThreadLoop(iSlice)) {}
    void TearDown() override { RunGuiUntilIdle(); }

    IMessageDispatcher& Dispatcher() { return *fInstance->GetMessageDispatcher(); }
    TQtMainThreadLoop& Loop() { return fLoopGuard->Loop(); }
    void Post(TVCLMessageQueue& iQueue, int iSender, int iIndex) {
        Dispatcher().PostMessage(iQueue.GetHandle(),
                                 TBaseMessage::CreateWithData("M", {iSender, iIndex}, iSender));
    }

    TVirtualClock fClock;
    TScopedClock fScopedClock{fClock};
    std::unique_ptr<TQtMainThreadLoopGuard> fLoopGuard;
    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
};

int Index(const TRef<IBaseMessage>& iMessage) {
    return static_cast<int>(iMessage->GetData(1).AsInteger());
}

} // namespace

TEST_F(QtMainThreadTest, MessagesFromSeveralThreadsArriveInOrderPerSenderOnTheGuiThread) {
    constexpr int kSenders = 4, kEach = 2000;
    TVCLMessageQueue queue(fInstance, "TForm");
    std::map<int, std::vector<int>> got;
    int offThread = 0;
    queue.SetOnMessage([&](const TRef<IBaseMessage>& m) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offThread;
        got[static_cast<int>(m->GetSender())].push_back(Index(m));
    });
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i)
                Post(queue, s, i);
        });
    for (auto& sender : senders)
        sender.join();
    ASSERT_TRUE(RunGuiUntilIdle());

    std::vector<int> expected(kEach);
    for (int i = 0; i < kEach; ++i)
        expected[i] = i;
    ASSERT_EQ(got.size(), size_t{kSenders});
    for (auto& [sender, indexes] : got)
        EXPECT_EQ(indexes, expected) << "sender " << sender;
    EXPECT_EQ(offThread, 0);
    EXPECT_FALSE(Loop().HasPosts());
}

TEST_F(QtMainThreadTest, AQueueDestroyedWithMessagesPendingNeverSeesThem) {
    int handled = 0;
    auto queue = std::make_unique<TVCLMessageQueue>(fInstance, "TForm");
    queue->SetOnMessage([&](const TRef<IBaseMessage>&) { ++handled; });
    for (int i = 0; i < 100; ++i)
        Post(*queue, 1, i);
    // Delivered to the queue and posted to the GUI thread, which has not run.
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_TRUE(Loop().HasPosts());
    queue.reset();
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(Loop().HasPosts());
}

// A GUI mode ends before the instance frees what it made meanwhile: a queue
// that outlives its loop drops what was waiting and what comes later, and
// goes without touching the loop.
TEST_F(QtMainThreadTest, AQueueThatOutlivesItsLoopDropsItsMessages) {
    int handled = 0;
    auto queue = std::make_unique<TVCLMessageQueue>(fInstance, "TComPortAdapter");
    queue->SetOnMessage([&](const TRef<IBaseMessage>&) { ++handled; });
    Post(*queue, 1, 0);
    ASSERT_TRUE(RunUntilIdle());
    fLoopGuard.reset();
    EXPECT_EQ(InstalledQtMainThreadLoop(), nullptr);
    Post(*queue, 1, 1);
    ASSERT_TRUE(RunGuiUntilIdle());
    queue.reset();
    EXPECT_EQ(handled, 0);
}

// One handler destroys its own queue and another whose messages wait behind
// its own: neither handles anything afterwards (ASan sees any late call).
TEST_F(QtMainThreadTest, AHandlerDestroyingQueuesStopsTheirMessages) {
    auto first = std::make_unique<TVCLMessageQueue>(fInstance, "TForm");
    auto second = std::make_unique<TVCLMessageQueue>(fInstance, "TOtherForm");
    std::vector<std::string> got;
    first->SetOnMessage([&](const TRef<IBaseMessage>& m) {
        got.push_back("first " + std::to_string(Index(m)));
        second.reset();
        first.reset();
    });
    second->SetOnMessage(
        [&](const TRef<IBaseMessage>& m) { got.push_back("second " + std::to_string(Index(m))); });
    Post(*second, 2, 0);
    ASSERT_TRUE(RunGuiUntilIdle());
    for (int i = 1; i <= 3; ++i) {
        Post(*first, 1, i);
        Post(*second, 2, i);
    }
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(got, (std::vector<std::string>{"second 0", "first 1"}));
}

namespace {

class QtMainThreadSliceTest : public QtMainThreadTest {
protected:
    static constexpr uint64_t kSlice = 100;
    QtMainThreadSliceTest() : QtMainThreadTest({std::chrono::seconds(60), kSlice}) {}
};

// Stands for input: an event posted to the GUI thread behind a burst.
class TProbe final : public QObject {
public:
    explicit TProbe(std::function<void()> iOnEvent) : fOnEvent(std::move(iOnEvent)) {}

protected:
    bool event(QEvent* iEvent) override {
        if (iEvent->type() != QEvent::User) return QObject::event(iEvent);
        fOnEvent();
        return true;
    }

private:
    std::function<void()> fOnEvent;
};

} // namespace

TEST_F(QtMainThreadSliceTest, ABurstIsHandledInSlicesThatLetOtherEventsIn) {
    constexpr int kBurst = 1000;
    TVCLMessageQueue queue(fInstance, "TForm");
    int handled = 0;
    queue.SetOnMessage([&](const TRef<IBaseMessage>&) { ++handled; });
    for (int i = 0; i < kBurst; ++i)
        Post(queue, 1, i);
    ASSERT_TRUE(RunUntilIdle());

    int atProbe = -1, atTimer = -1;
    TProbe probe([&] { atProbe = handled; });
    QCoreApplication::postEvent(&probe, new QEvent(QEvent::User));
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { atTimer = handled; });
    timer.start(0);
    ASSERT_TRUE(RunGuiUntilIdle());

    EXPECT_EQ(handled, kBurst);
    // The burst came first, but after one slice the probe had its turn.
    EXPECT_EQ(atProbe, static_cast<int>(kSlice));
    EXPECT_GE(atTimer, static_cast<int>(kSlice));
    EXPECT_LT(atTimer, kBurst);
}

// Qt's timers keep real time; the polling windows are due on the process
// clock, and a test's idle points run them when the virtual clock says so.
TEST_F(QtMainThreadTest, APollingWindowRunsEverySecondOfTheProcessClock) {
    std::vector<uint64_t> polls;
    auto window = Loop().CreateWindow([&] { polls.push_back(TickCount()); }, kMessageQueuePollingIntervalMs);
    const uint64_t start = TickCount();
    fClock.Step(999);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_TRUE(polls.empty());
    fClock.Step(1);
    ASSERT_TRUE(RunGuiUntilIdle());
    fClock.Step(1000);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(polls, (std::vector<uint64_t>{start + 1000, start + 2000}));
    window.reset();
    fClock.Step(1000);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(polls.size(), 2u);
}

// A window run late keeps its beat, so windows that share an interval and
// are run together by one wake-up stay together.
TEST_F(QtMainThreadTest, APollingWindowRunLateKeepsItsBeat) {
    std::vector<uint64_t> polls;
    auto window = Loop().CreateWindow([&] { polls.push_back(TickCount()); }, 100);
    const uint64_t start = TickCount();
    for (uint64_t step : {120, 80, 100, 250, 100}) {
        fClock.Step(step);
        ASSERT_TRUE(RunGuiUntilIdle());
    }
    // Late by 20 ms, then on the beat; a whole interval behind, a new beat.
    EXPECT_EQ(polls, (std::vector<uint64_t>{start + 120, start + 200, start + 300, start + 550, start + 650}));
}

// Windows made at odd moments beat on one grid of 100 ms (of 50 ms for a
// 50 ms window), each first a whole interval after it was made: the GUI
// thread wakes once for all that are due together.
TEST_F(QtMainThreadTest, PollingWindowsMadeApartShareTheirBeats) {
    std::map<uint64_t, std::vector<uint64_t>> polls;
    const auto make = [&](uint64_t iName, uint64_t iInterval) {
        return Loop().CreateWindow([&polls, iName] { polls[iName].push_back(TickCount()); }, iInterval);
    };
    const uint64_t start = TickCount();
    ASSERT_EQ(start % 100, 0u);
    auto first = make(1, 100);
    fClock.Step(30);
    auto second = make(2, 100);
    fClock.Step(40);
    auto fast = make(3, 50);
    auto slow = make(4, 1000);
    while (TickCount() < start + 1100) {
        fClock.Step(10);
        ASSERT_TRUE(RunGuiUntilIdle());
    }
    EXPECT_EQ(polls[1].front(), start + 100);
    EXPECT_EQ(polls[2].front(), start + 200);
    EXPECT_EQ(polls[3].front(), start + 150);
    EXPECT_EQ(polls[4], (std::vector<uint64_t>{start + 1100}));
    for (const auto& [name, ticks] : polls)
        for (uint64_t tick : ticks)
            EXPECT_EQ((tick - start) % 50, 0u) << name;
    EXPECT_EQ(polls[1].size(), 11u);
    EXPECT_EQ(polls[2].size(), 10u);
    EXPECT_EQ(polls[3].size(), 20u);
}

// A window that knows nothing it shows turns before some moment lets the
// beats until then go by: it comes back on the first beat at or after that
// moment, then keeps its interval; a moment passed means the next beat, and a
// post still runs at once.
TEST_F(QtMainThreadTest, APollingWindowLetsBeatsGoByUntilItsNextTurn) {
    std::vector<uint64_t> polls;
    std::vector<uint64_t> nextTurns{450, 0, 0, 1000};
    const uint64_t start = TickCount();
    ASSERT_EQ(start % 100, 0u);
    std::unique_ptr<IMainThreadWindow> window;
    size_t posts = 0;
    window = Loop().CreateWindow(
        [&] {
            polls.push_back(TickCount() - start);
            if (polls.size() <= nextTurns.size() && nextTurns[polls.size() - 1] > 0)
                window->PollAt(TickCount() + nextTurns[polls.size() - 1]);
        },
        100);
    while (TickCount() < start + 1000) {
        fClock.Step(10);
        ASSERT_TRUE(RunGuiUntilIdle());
    }
    // 100 asked for 550: the beat at 600; 700 and 800 on the interval; 800
    // asked for 1800.
    EXPECT_EQ(polls, (std::vector<uint64_t>{100, 600, 700, 800}));
    window->Post();
    ++posts;
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(polls.size(), 4 + posts);
    // Asked for a moment already passed: the next beat.
    window->PollAt(TickCount() - 50);
    fClock.Step(100);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(polls.back(), 1100u);
}

// The switch decides whether a GUI queue made afterwards also drains every second.
TEST_F(QtMainThreadTest, MessageQueuePollingGivesAQueueItsSecondTimer) {
    for (const bool polling : {true, false}) {
        SetMessageQueuePolling(polling);
        TVCLMessageQueue queue(fInstance, "TForm");
        SetMessageQueuePolling(false);
        ASSERT_TRUE(RunGuiUntilIdle());
        const uint64_t calls = Loop().Calls();
        fClock.Step(999);
        ASSERT_TRUE(RunGuiUntilIdle());
        EXPECT_EQ(Loop().Calls(), calls) << polling;
        fClock.Step(1);
        ASSERT_TRUE(RunGuiUntilIdle());
        EXPECT_EQ(Loop().Calls(), calls + (polling ? 1 : 0)) << polling;
    }
}

TEST_F(QtMainThreadTest, AFailingHandlerIsLoggedOrShownAndTheQueueGoesOn) {
    struct TCase {
        std::function<void()> Throw;
        std::vector<std::string> Logged;
        std::vector<std::string> Shown;
    };
    const std::vector<TCase> cases = {
        {[] { throw EMessage("x"); }, {"x"}, {}},
        {[] { throw std::runtime_error("boom"); }, {}, {"boom"}},
        {[] { throw 42; }, {}, {"Unknown exception"}},
    };
    for (const TCase& c : cases) {
        TLogCapture log;
        TScriptedPrompts prompts;
        prompts.MessageAnswers.assign(c.Shown.size(), 0);
        TVCLMessageQueue queue(fInstance, "TForm");
        std::vector<int> got;
        queue.SetOnMessage([&](const TRef<IBaseMessage>& m) {
            got.push_back(Index(m));
            if (Index(m) == 0) c.Throw();
        });
        Post(queue, 1, 0);
        Post(queue, 1, 1);
        ASSERT_TRUE(RunGuiUntilIdle());
        EXPECT_EQ(got, (std::vector<int>{0, 1}));
        EXPECT_EQ(log.fEntries.Items(), c.Logged);
        std::vector<std::string> shown;
        for (const TMessagePrompt& prompt : prompts.Messages) {
            shown.push_back(prompt.Text);
            EXPECT_EQ(prompt.Type, TPromptType::Error);
            EXPECT_EQ(prompt.Buttons, (std::vector<std::string>{"OK"}));
        }
        EXPECT_EQ(shown, c.Shown);
    }
}

// A person's click that fails shows its message, whatever the kind of
// failure, and logs it as well; work no person started keeps the queues' way.
TEST_F(QtMainThreadTest, AGuardedSlotShowsAndLogsItsFailureAndBackgroundWorkOnlyLogsAMessage) {
    TLogCapture log;
    TScriptedPrompts prompts;
    prompts.MessageAnswers = {0, 0, 0, 0};
    QPushButton button;
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, GuardedSlot([&](bool) {
        ++clicks;
        if (clicks == 1) throw EMessage("Cannot add the item.");
        if (clicks == 2) throw std::logic_error("broken");
        throw 42;
    }));
    for (int i = 0; i < 3; ++i)
        button.click();
    EXPECT_EQ(clicks, 3);
    const std::vector<std::string> failures = {"Cannot add the item.", "broken", "Unknown exception"};
    EXPECT_EQ(log.fEntries.Items(), failures);
    std::vector<std::string> shown;
    for (const TMessagePrompt& prompt : prompts.Messages) {
        shown.push_back(prompt.Text);
        EXPECT_EQ(prompt.Type, TPromptType::Error);
        EXPECT_EQ(prompt.Caption, "Error");
    }
    EXPECT_EQ(shown, failures);

    prompts.Messages.clear();
    GuardBackgroundGuiCall([] { throw EMessage("A timer's message."); });
    GuardBackgroundGuiCall([] { throw std::logic_error("painting broke"); });
    std::vector<std::string> logged = failures;
    logged.push_back("A timer's message.");
    EXPECT_EQ(log.fEntries.Items(), logged);
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text, "painting broke");
}

TEST_F(QtMainThreadTest, QueuesAreMadeOnlyOnTheGuiThread) {
    bool refused = false;
    std::thread other([&] {
        try {
            TVCLMessageQueue queue(fInstance, "TForm");
        } catch (const EAssertionFailed&) {
            refused = true;
        }
    });
    other.join();
    EXPECT_TRUE(refused);
}
