#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include <filesystem>
#include <memory>

#include "app/instance_adapter.h"
#include "app/startup.h"
#include "core/base/main_thread.h"
#include "core/object/factory.h"
#include "core/object/message_queue.h"
#include "gui/qt_main_thread.h"
#include "platform/clock.h"
#include "support/gui_idle.h"
#include "support/probe_main_window.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

// A GUI mode as the program runs it: the program's instance, the kind the
// start-up finds by the mode's name, and no Qt application until the kind
// makes one. Threads deliver to the main form's queue while the mode runs;
// the form closes, and the mode takes down the form, the Qt loop and the
// application, in that order, before the instance is finalised. A queue made
// during the run and freed with the instance only afterwards is left inert.
TEST(GuiMode, RunsOnTheQtQueueThroughTheStartUpAndTearsDownInOrder) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    TVirtualClock clock;
    TScopedClock scopedClock{clock};
    test::TTempFolder data;
    std::filesystem::create_directory(data.Path() + "config");
    const std::unique_ptr<IStartupInstance> adapter = MakeKorvandiInstance(data.Path());
    adapter->Initialize();
    const TRef<IInstanceData> instance = adapter->GetInstance();
    const TRef<test::TProbeMainWindowClass> kind = MakeRef<test::TProbeMainWindowClass>();
    instance->GetFactory()->RegisterClass(kMainWindowClassCategory, kind, 0);
    IMessageDispatcher& dispatcher = *instance->GetMessageDispatcher();

    constexpr int kSenders = 3, kEach = 400;
    test::TReceived got;
    int offThread = 0;
    bool appDuringRun = false, qtLoopDuringRun = false;
    std::unique_ptr<TVCLMessageQueue> outliving;
    int outlivingHandled = 0;
    kind->Script = [&](test::TProbeForm& iForm) {
        appDuringRun = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
        qtLoopDuringRun = InstalledQtMainThreadLoop() && &MainThreadLoop() == InstalledQtMainThreadLoop();
        iForm.OnMessage = [&](const TRef<IBaseMessage>& m) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offThread;
            got[static_cast<int>(m->GetSender())].push_back(test::ProbeIndex(m));
        };
        outliving = std::make_unique<TVCLMessageQueue>(instance, "TComPortAdapter");
        outliving->SetOnMessage([&](const TRef<IBaseMessage>&) { ++outlivingHandled; });
        test::PostFromThreads(dispatcher, iForm.Queue().GetHandle(), kSenders, kEach);
        test::PostFromThreads(dispatcher, outliving->GetHandle(), 1, 5);
        ASSERT_TRUE(test::RunGuiUntilIdle());
        iForm.close();
    };

    const TRef<IMainWindowClass> found = FindMainWindowClass(*adapter, "probe");
    ASSERT_TRUE(found);
    found->Run(adapter->GetInstance());

    EXPECT_EQ(kind->RanWith, instance.Get());
    EXPECT_TRUE(appDuringRun);
    EXPECT_TRUE(qtLoopDuringRun);
    ASSERT_EQ(got.size(), size_t{kSenders});
    for (const auto& [sender, indexes] : got)
        EXPECT_EQ(indexes, test::Indexes(kEach)) << "sender " << sender;
    EXPECT_EQ(offThread, 0);
    EXPECT_EQ(outlivingHandled, 5);
    // Taken down: the form, the loop, then the application the mode made.
    EXPECT_EQ(kind->Form, nullptr);
    EXPECT_EQ(InstalledQtMainThreadLoop(), nullptr);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);

    test::PostFromThreads(dispatcher, outliving->GetHandle(), 1, 5);
    ASSERT_TRUE(test::RunMainThreadUntilIdle());
    outliving.reset();
    EXPECT_EQ(outlivingHandled, 5);
    adapter->Finalize();
}

} // namespace
} // namespace korvandi
