#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <string>

#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/instance/korvandi_instance.h"
#include "core/object/module.h"
#include "on_air_fixture.h"
#include "platform/platform.h"
#include "playout/gui/auto_main_form.h"
#include "playout/gui/playout_main_window_class.h"
#include "playout/gui/single_instance.h"
#include "support/sanitizer_time.h"
#include "support/services_instance.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

using test::OnAirFixture;
using test::RunGuiUntilIdle;
using test::ScaledLimit;
using test::ScaledPollLimit;

// The data folder the second start is given; set only in the child process.
constexpr const char* kSecondStartFolder = "KORVANDI_SECOND_START_FOLDER";

TEST(SingleInstance, InstallationNumberFollowsTheDataFolder) {
    EXPECT_EQ(InstallationNumber("/srv/korvandi/data"), InstallationNumber("/srv/korvandi/data/"));
    EXPECT_EQ(InstallationNumber("/srv/korvandi/data"), InstallationNumber("/srv/korvandi/x/../data"));
    EXPECT_NE(InstallationNumber("/srv/korvandi/data"), InstallationNumber("/srv/korvandi/data2"));
    EXPECT_EQ(InstanceServerName("/srv/korvandi/data"),
              "Korvandi " + std::to_string(InstallationNumber("/srv/korvandi/data")));
}

class SingleInstanceTest : public OnAirFixture {};

// The check applies with "only one instance", or when no module offers
// several instances; the core's assembly loads that module.
TEST_F(SingleInstanceTest, AppliesWithOnlyOneInstanceOrWithoutTheMultipleInstancesModule) {
    MakeInstance();
    EXPECT_FALSE(TPlayoutMainWindowClass::SingleInstanceApplies(*fInstance));
    fInstance->SetOptions(fInstance->GetOptions() | TGlobalOptions{goOnlyOneInstance});
    EXPECT_TRUE(TPlayoutMainWindowClass::SingleInstanceApplies(*fInstance));
    const TRef<test::TServicesInstance> bare = test::TServicesInstance::Create();
    EXPECT_TRUE(TPlayoutMainWindowClass::SingleInstanceApplies(*bare));
}

TEST_F(SingleInstanceTest, NobodyListensOnAnotherInstallation) {
    EXPECT_FALSE(RestoreRunningInstance(InstanceServerName(fData.Path() + "elsewhere")));
}

// Two processes: this one runs the main window, minimised; a second start of
// the same installation (this binary again, running only the child test
// below) asks it to restore and ends without a window of its own.
TEST_F(SingleInstanceTest, SecondStartRestoresTheFirstAndEnds) {
    MakeInstance();
    // Both programs read "only one instance" from the installation's configuration.
    const TGlobalOptions options = fInstance->GetOptions() | TGlobalOptions{goOnlyOneInstance};
    WriteGlobalOptions(*fInstance->GetConfig(), "Korvandi", "Options", options);
    fInstance->GetConfig()->Flush();
    TAutoMainForm form(fInstance);
    ASSERT_TRUE(test::ShowExposed(form));
    ASSERT_TRUE(RunGuiUntilIdle());
    form.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(form.isMinimized());

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kSecondStartFolder, QString::fromStdString(fData.Path()));
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=SingleInstanceChild.*", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(second.waitForStarted(ScaledPollLimit(10000)));
    // A real process: the wait is on real time, for its end, while this
    // process's events (the second's message among them) are handled.
    QEventLoop ended;
    QObject::connect(&second, &QProcess::finished, &ended, &QEventLoop::quit);
    QTimer::singleShot(ScaledLimit(std::chrono::milliseconds(60000)), &ended, &QEventLoop::quit);
    if (second.state() != QProcess::NotRunning) ended.exec();
    ASSERT_EQ(second.state(), QProcess::NotRunning);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_FALSE(form.isMinimized());
    EXPECT_TRUE(form.isVisible());
    form.hide();
}

// The second start, run by the test above in a process of its own.
TEST(SingleInstanceChild, DISABLED_SecondStartAsksTheFirstAndMakesNothing) {
    const QString folder = qEnvironmentVariable(kSecondStartFolder);
    if (folder.isEmpty()) GTEST_SKIP() << "runs as the second process of SecondStartRestoresTheFirstAndEnds";
    TRef<TKorvandiInstance> instance = TKorvandiInstance::Create(folder.toStdString());
    instance->Initialize();
    ASSERT_TRUE(instance->GetOptions().Contains(goOnlyOneInstance));
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    TPlayoutMainWindowClass kind;
    kind.Run(instance);
    // It ended at once: no playout mode, no window, no engine.
    EXPECT_FALSE(instance->GetPlayoutMode());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    EXPECT_EQ(instance->GetEngine().Get(), nullptr);
    EXPECT_EQ(PlayoutInstance().Get(), nullptr);
    instance->Finalize();
    TInstanceData::Release(std::move(instance));
}

} // namespace
} // namespace korvandi
