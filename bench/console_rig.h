#pragma once

// What the console benchmarks share: an instance with a remote controller
// whose "EXECUTE" messages are counted (and handed to a listener), a serial
// port "COM7" on a pseudo-terminal, a configuration in a temporary folder.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "core/config/ini_file_configuration.h"
#include "core/config/remote_controller.h"
#include "core/instance/serial_port_manager.h"
#include "core/object/message_dispatcher.h"
#include "support/fake_instance.h"
#include "support/pty_pair.h"
#include "support/temp_folder.h"

namespace korvandi::bench {

class TConsoleInstance final : public test::TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    TRef<IConfiguration> GetConfig() override { return fConfig; }
    TRef<IRemoteController> GetRemoteController() override { return fRemote; }
    TRef<ISerialPortManager> GetSerialPortManager() override { return fSerial; }
    TRef<test::TFakeInstance> fInner = test::TFakeInstance::Create();
    TRef<IConfiguration> fConfig;
    TRef<IRemoteController> fRemote;
    TRef<ISerialPortManager> fSerial;
};

struct TConsoleRig {
    using TSteady = std::chrono::steady_clock;

    TConsoleRig() {
        Instance->fConfig = MakeRef<TIniFileConfiguration>(Folder.Path());
        Instance->fRemote = CreateObject<TRemoteController>(TRef<IInstanceData>(Instance));
        Instance->fSerial = CreateObject<TSerialPortManager>(TRef<IInstanceData>(Instance));
        Instance->fConfig->WriteString(kSerialCategory, "COM7", kSerialDeviceKey, Pty.Path());
        Queue = Instance->GetMessageDispatcher()->CreateQueue(
            [this](const TRef<IBaseMessage>& m) {
                if (m->GetMessageType() != kMsgExecute) return;
                const auto at = TSteady::now();
                std::lock_guard lock(Mutex);
                ++Executed;
                if (Heard && m->GetDataCount() > 0) Heard(m->GetData(0).AsString(), at);
                Came.notify_all();
            },
            false);
        Instance->fRemote->AddObserver(Queue);
    }
    ~TConsoleRig() {
        Instance->fRemote->RemoveObserver(Queue);
        Instance->GetMessageDispatcher()->DeleteQueue(Queue);
        Instance->fSerial.Reset();
        Instance->fRemote.Reset();
    }
    TRef<IInstanceData> Ref() { return TRef<IInstanceData>(Instance); }
    // Microseconds from iSend until the next command came.
    double Time(const std::function<void()>& iSend) {
        std::unique_lock lock(Mutex);
        const int before = Executed;
        const auto start = TSteady::now();
        lock.unlock();
        iSend();
        lock.lock();
        Came.wait_for(lock, std::chrono::seconds(5), [&] { return Executed > before; });
        return std::chrono::duration<double, std::micro>(TSteady::now() - start).count();
    }
    // Waits until iCount commands came in all, or iLimit passed; whether they came.
    bool WaitForCommands(int iCount, std::chrono::milliseconds iLimit) {
        std::unique_lock lock(Mutex);
        return Came.wait_for(lock, iLimit, [&] { return Executed >= iCount; });
    }

    test::TTempFolder Folder;
    test::TPtyPair Pty;
    TRef<TConsoleInstance> Instance = MakeRef<TConsoleInstance>();
    TMessageHandle Queue = 0;
    std::mutex Mutex;
    std::condition_variable Came;
    int Executed = 0;
    // Each command's text and the moment it came, under Mutex on the
    // dispatcher's thread; set before the remote runs.
    std::function<void(const std::string&, TSteady::time_point)> Heard;
};

} // namespace korvandi::bench
