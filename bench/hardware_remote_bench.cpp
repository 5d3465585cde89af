// From an input to the "EXECUTE" of its command: a desktop-wide hot key typed
// through XTest on the X server (run under Xvfb with QT_QPA_PLATFORM=xcb;
// elsewhere the benchmark says it is skipped), and a joystick button of a fake
// pad polled every 10 ms. The Qt main-thread loop serves the remotes' queues
// and the pad's polling, as in the on-air program.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <random>
#include <vector>

#include "core/base/strings_adapter.h"
#include "core/config/remote_controller.h"
#include "core/object/base_message.h"
#include "core/object/message_dispatcher.h"
#include "gui/qt_main_thread.h"
#include "gui_application.h"
#include "percentiles.h"
#include "remote/desktop/hotkey_remote.h"
#include "remote/gui/remote_gui_library.h"
#include "remote/hardware/joystick_remote.h"
#include "support/fake_instance.h"
// Xlib's macros clash with other headers: last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace korvandi;

namespace {

using TClock = std::chrono::steady_clock;

// An instance whose remote controller reports when an "EXECUTE" goes out.
struct TCommandRig {
    std::unique_ptr<TQtMainThreadLoopGuard> Loop;
    TRef<test::TFakeInstance> Instance = test::TFakeInstance::Create();
    TRef<TRemoteController> Controller;
    TMessageHandle Heard = 0;
    std::atomic<int64_t> Executed{0};

    TCommandRig() {
        bench::GuiApplication();
        RegisterRemoteGuiLibrary();
        Loop = InstallQtMainThreadLoop();
        Controller = CreateObject<TRemoteController>(TRef<IInstanceData>(Instance));
        Heard = Instance->GetMessageDispatcher()->CreateQueue(
            [this](const TRef<IBaseMessage>& m) {
                if (m->GetMessageType() == kMsgExecute)
                    Executed.store(TClock::now().time_since_epoch().count(), std::memory_order_release);
            },
            true);
        Controller->AddObserver(Heard);
    }
    ~TCommandRig() {
        Controller->RemoveObserver(Heard);
        Instance->GetMessageDispatcher()->DeleteQueue(Heard);
    }
    // Runs the GUI thread until the next "EXECUTE"; its time after iStart in µs.
    double WaitForExecute(TClock::time_point iStart) {
        while (Executed.load(std::memory_order_acquire) == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const TClock::time_point at{TClock::duration(Executed.exchange(0))};
        return std::chrono::duration<double, std::micro>(at - iStart).count();
    }
};

void BM_Remote_XTestHotkeyToExecute(benchmark::State& ioState) {
    bench::GuiApplication();
    if (QGuiApplication::platformName() != "xcb") {
        ioState.SkipWithError("needs an X display: QT_QPA_PLATFORM=xcb under Xvfb");
        return;
    }
    TCommandRig rig;
    TRef<TSystemHotkeyRemote> remote = CreateObject<TSystemHotkeyRemote>(TRef<IInstanceData>(rig.Instance));
    TRef<TStringsAdapter> table = TStringsAdapter::CreateEmpty();
    table->AddObject("PLAYER 1-1 START", 0x77 | kShortcutCtrl);
    remote->SetHotkeys(table.Get());
    remote->AddObserver(rig.Controller->GetMessageHandle());
    remote->SetActive(true);
    ::Display* x = XOpenDisplay(nullptr);
    const KeyCode f8 = XKeysymToKeycode(x, XK_F8);
    const KeyCode ctrl = XKeysymToKeycode(x, XK_Control_L);
    std::vector<double> samples;
    for (auto _ : ioState) {
        XTestFakeKeyEvent(x, ctrl, True, CurrentTime);
        XTestFakeKeyEvent(x, f8, True, CurrentTime);
        XTestFakeKeyEvent(x, f8, False, CurrentTime);
        XTestFakeKeyEvent(x, ctrl, False, CurrentTime);
        const TClock::time_point start = TClock::now();
        XFlush(x);
        samples.push_back(rig.WaitForExecute(start));
    }
    XCloseDisplay(x);
    remote->SetActive(false);
    bench::ReportPercentiles(ioState, "key_", std::move(samples));
}
BENCHMARK(BM_Remote_XTestHotkeyToExecute)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

// A pad whose first button the benchmark toggles.
class TBenchPad final : public IJoystickBackend, public IJoystickDevice {
public:
    void Initialize() override {}
    std::vector<TJoystickData> ListDevices() override {
        return {{"{00000000000000000000000000000001}", "Pad", "Pad"}};
    }
    std::unique_ptr<IJoystickDevice> Open(const TJoystickData&) override {
        struct TView final : IJoystickDevice {
            explicit TView(TBenchPad& iPad) : Pad(iPad) {}
            int ButtonCount() override { return 12; }
            TPoll Poll(TJoystickButtons& oButtons) override { return Pad.Poll(oButtons); }
            TBenchPad& Pad;
        };
        return std::make_unique<TView>(*this);
    }
    int ButtonCount() override { return 12; }
    TPoll Poll(TJoystickButtons& oButtons) override {
        oButtons[0] = Pressed.load() ? 0x80 : 0;
        return TPoll::Read;
    }
    std::atomic<bool> Pressed{false};
};

void BM_Remote_JoystickButtonToExecute(benchmark::State& ioState) {
    TCommandRig rig;
    TBenchPad pad;
    SetJoystickBackend(&pad);
    TJoystickList::Global().Fill(pad);
    TRef<TJoystickRemote> remote = CreateObject<TJoystickRemote>(TRef<IInstanceData>(rig.Instance));
    remote->SetJoystickID("{00000000000000000000000000000001}");
    remote->GetDownCommands()->Add("PLAYER 1-1 START");
    remote->GetUpCommands()->Add("PLAYER 1-1 STOP");
    remote->AddObserver(rig.Controller->GetMessageHandle());
    remote->SetActive(true);
    std::vector<double> samples;
    std::minstd_rand random(43);
    for (auto _ : ioState) {
        // The change comes at any point of the polling interval.
        const TClock::time_point due = TClock::now() + std::chrono::microseconds(random() % 10000);
        while (TClock::now() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const TClock::time_point start = TClock::now();
        pad.Pressed = !pad.Pressed;
        samples.push_back(rig.WaitForExecute(start));
    }
    remote->SetActive(false);
    SetJoystickBackend(nullptr);
    bench::ReportPercentiles(ioState, "button_", std::move(samples));
}
BENCHMARK(BM_Remote_JoystickButtonToExecute)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
