#include "playout/gui/playout_main_window_class.h"

#include <QApplication>

#include <memory>
#include <mutex>

#include "core/base/simple_thread.h"
#include "core/base/translate.h"
#include "core/config/remote_controller.h"
#include "core/instance/audio_device_list.h"
#include "core/instance/database_list.h"
#include "core/instance/log_interface.h"
#include "core/instance/logger.h"
#include "core/object/module.h"
#include "gui/display.h"
#include "platform/platform.h"
#include "playout/gui/auto_main_form.h"
#include "playout/gui/single_instance.h"
#include "playout/gui/splash_form.h"

namespace korvandi {

namespace {

TRef<IInstanceData> gPlayoutInstance;

std::mutex gParameterLock;
TParameterSource gParameterSource;

// The arguments of an application made for the check: the program alone.
int gArgc = 1;
std::string gProgramName;
char* gArgv[] = {nullptr, nullptr};

} // namespace

TRef<IInstanceData> PlayoutInstance() {
    return gPlayoutInstance;
}

void SetPlayoutParameterSource(TParameterSource iSource) {
    std::lock_guard lock(gParameterLock);
    gParameterSource = std::move(iSource);
}

std::vector<std::string> PlayoutParameters() {
    TParameterSource source;
    {
        std::lock_guard lock(gParameterLock);
        source = gParameterSource;
    }
    return source ? source() : std::vector<std::string>{};
}

std::string TBasePlayoutMainWindowClass::GetClassDescription() {
    return Translate(kMainWindowTypeDescription);
}

bool TBasePlayoutMainWindowClass::SingleInstanceApplies(IInstanceData& iInstance) {
    if (iInstance.GetOptions().Contains(goOnlyOneInstance)) return true;
    const TRef<IModuleList> modules = iInstance.GetModules();
    const int count = modules ? modules->GetCount() : 0;
    for (int i = 0; i < count; ++i)
        if (Supports<IMultiInstanceModule>(modules->GetItem(i))) return false;
    return true;
}

void TBasePlayoutMainWindowClass::Run(const TRef<IInstanceData>& iInstance) {
    gPlayoutInstance = iInstance;
    struct TClear {
        ~TClear() { gPlayoutInstance = nullptr; }
    } clear;

    // The check talks through Qt's local sockets, so the application comes
    // first; the main form's run then uses it.
    std::unique_ptr<QApplication> application;
    if (!QCoreApplication::instance()) {
        // Qt would end the process without a display to open.
        RequireDisplay();
        gProgramName = GetProgramFileName();
        gArgv[0] = gProgramName.data();
        application = std::make_unique<QApplication>(gArgc, gArgv);
        ReleaseDisplayProbe();
    }
    if (SingleInstanceApplies(*iInstance) &&
        RestoreRunningInstance(InstanceServerName(iInstance->GetRootFolder())))
        return;

    // The sound cards are probed beside the making of the window, not before
    // it: the warning that there is none shows at start, and the players'
    // first builds find them (or wait for the probe under way).
    std::unique_ptr<TSimpleThread> probe;
    if (const TRef<IAudioDeviceList> devices = iInstance->GetAudioDevices()) {
        probe = std::make_unique<TSimpleThread>(
            true, [devices] { devices->Complete(); }, "DeviceProbe", "TPlayoutMainWindowClass");
        probe->Start();
    }

    // Everything with a main-thread queue is made inside the run, once Qt's
    // main-thread loop serves them.
    RunMainForm({kPlayoutIcon, kPlayoutApplicationTitle, [this, &iInstance]() -> QWidget* {
                     if (iInstance->GetOptions().Contains(goSplashScreen)) ShowSplash(iInstance);
                     iInstance->SetPlayoutMode(true);
                     if (const TRef<ILogger> logger = iInstance->GetLogger())
                         if (const TRef<ILogInterfaceList> backEnds = logger->GetLogInterfaces())
                             backEnds->SetActive(true);
                     if (const TRef<IRemoteController> remotes = iInstance->GetRemoteController())
                         remotes->SetActive(true);
                     if (const TRef<IDatabaseList> databases = iInstance->GetDatabases())
                         databases->ConnectAllSync();
                     return CreateMainForm();
                 }});
}

QWidget* TPlayoutMainWindowClass::CreateMainForm() {
    return new TAutoMainForm(PlayoutInstance());
}

} // namespace korvandi
