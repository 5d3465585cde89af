// The REST module: enters the REST remote, its routes, the REST action and the REST command of
// scripts, and carries out the "RPC" commands of the remote controller on a worker of its own.

#include <fmt/printf.h>

#include "core/base/korvandi_reg_expr.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/remote_controller.h"
#include "core/object/base_message.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "remote/remote_script_plugins.h"
#include "remote/rest/rest_routes.h"
#include "remote/rest/rest_server.h"

namespace korvandi {

const TClassInfo TRESTModule::ClassInfo = TClassInfo::Of<TRESTModule>("TRESTModule").Queue(TQueueKind::qkDefault);

TRESTModule::TRESTModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}

TRESTModule::~TRESTModule() = default;

std::string TRESTModule::GetDescription() {
    return _(kRESTModuleDescription);
}

void TRESTModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    factory.RegisterClass(IRemote::IID, TRESTRemote::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IRESTPlugin::IID, TExecuteCommandRESTPlugin::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IRESTPlugin::IID, TGeneralReadRESTPlugin::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IScriptPlugin::IID, TRESTScriptPlugin::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IAction::IID, TRESTExecuteCommandAction::ClassInfo.GetFactoryClass(), 0);
    fCancel.store(false, std::memory_order_release);
    auto worker = std::make_unique<TSimpleThread>(true, [this] { RPCLoop(); }, "REST RPC", "TRESTModule");
    fWorkerThread.store(worker.get(), std::memory_order_release);
    {
        TUpdateBracket bracket(*this);
        fWorker = std::move(worker);
    }
    fWorkerThread.load(std::memory_order_acquire)->Start();
    if (TRef<IRemoteController> controller = GetInstance()->GetRemoteController())
        controller->AddObserver(GetMessageHandle());
}

void TRESTModule::Finalize() {
    if (TRef<IRemoteController> controller = GetInstance()->GetRemoteController())
        controller->RemoveObserver(GetMessageHandle());
    StopWorker();
    TBaseModule::Finalize();
}

void TRESTModule::BeforeDestruction() {
    StopWorker();
    TBaseModule::BeforeDestruction();
}

void TRESTModule::StopWorker() {
    std::unique_ptr<TSimpleThread> worker;
    {
        TUpdateBracket bracket(*this);
        worker = std::move(fWorker);
    }
    if (!worker) return;
    fCancel.store(true, std::memory_order_release);
    worker->TerminateAndWait();
}

void TRESTModule::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseModule::HandleMessage(iMessage);
    if (iMessage->GetMessageType() != kMsgExecute || iMessage->GetDataCount() == 0) return;
    TKorvandiRegExpr pattern(kRPCPattern);
    if (!pattern.Exec(iMessage->GetData(0).AsString())) return;
    {
        std::lock_guard lock(fCallsLock);
        fCalls.push_back({pattern.Match(1), pattern.Match(2)});
    }
    if (fWorker) fWorker->WakeUp();
}

void TRESTModule::RPCLoop() {
    TSimpleThread& self = *fWorkerThread.load(std::memory_order_acquire);
    while (!self.Terminated()) {
        TCall call;
        bool found = false;
        {
            std::lock_guard lock(fCallsLock);
            if (!fCalls.empty()) {
                call = std::move(fCalls.front());
                fCalls.pop_front();
                found = true;
            }
        }
        if (!found) {
            self.Sleep(kRPCIdleMs);
            continue;
        }
        try {
            TOutsideWait network;
            PostRESTCommand(GetInstance(), call.URL, call.Command, &fCancel);
        } catch (const std::exception& e) {
            // A request cut short because the module stops is no error of the call.
            if (!fCancel.load(std::memory_order_acquire))
                SystemLogError(fmt::sprintf(_(kRESTCommandError), MaskURLPassword(call.URL), e.what()));
        }
    }
}

} // namespace korvandi
