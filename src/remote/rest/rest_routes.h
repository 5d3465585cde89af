#pragma once

// The REST routes of the remote-control subsystem and the client side of the
// same protocol: the plug-ins POST "/execute", GET "/status/onair" and GET
// "/playlist/<n>/content"; PostRESTCommand, which sends a command to the
// "/execute" route of another instance; the action "Execute command via
// REST"; and the module "REST Remote Control", which registers the server and
// carries out the command RPC <url> <command>.
//
// RPC requests run on a worker thread of the module ("REST RPC"), one after
// the other in the order they arrived, so a silent host holds up no other
// message of the dispatcher; failures go to the system log with the URL's
// password masked.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "core/base/simple_thread.h"
#include "core/object/module.h"
#include "playout/action.h"
#include "remote/rest/rest_plugin.h"

namespace korvandi {

class IInstanceData;

// Shown translated.
inline constexpr const char* kRESTModuleDescription = "REST Remote Control";
inline constexpr const char* kRESTCommandError = "Error executing REST command to %s: %s";
inline constexpr const char* kRESTActionCategory = "REST";
inline constexpr const char* kRPCPattern = "^RPC\\s+(\\S+)\\s+(.*)";
inline constexpr const char* kExecutePath = "/execute";
inline constexpr const char* kOnAirPath = "/status/onair";
inline constexpr const char* kPlaylistContentPattern = "^/playlist/(\\d+)/content$";
inline constexpr const char* kOkText = "ok";
inline constexpr int kDefaultRESTActionPort = 9300;

// Sends one command to the "/execute" route of the instance at iURL (its path
// replaced, its scheme, credentials, host and port kept), through the
// program's HTTP client. Raises on a failed connection, a time-out or any
// answer but a 2xx one. iCancel, when given, makes a request under way give up.
void PostRESTCommand(const TRef<IInstanceData>& iInstance, const std::string& iURL, const std::string& iCommand,
                     const std::atomic<bool>* iCancel = nullptr);
// The URL with the password of its user part shown as "***".
std::string MaskURLPassword(const std::string& iURL);

class TExecuteCommandRESTPlugin final : public TBaseRESTPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TExecuteCommandRESTPlugin(const TCreateArgs& iArgs) : TBaseRESTPlugin(iArgs) {}

protected:
    void DoHandlePOST(const TRESTRequest& iRequest, TRESTResponse& ioResponse) override;
};

class TGeneralReadRESTPlugin final : public TBaseRESTPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TGeneralReadRESTPlugin(const TCreateArgs& iArgs) : TBaseRESTPlugin(iArgs) {}

protected:
    void DoHandleGET(const TRESTRequest& iRequest, TRESTResponse& ioResponse) override;
};

// Registered by the instance after its last module (RegisterRemoteLibrary
// hands it the hook), not by the REST module.
class TPlaylistReadRESTPlugin final : public TBaseRESTPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TPlaylistReadRESTPlugin(const TCreateArgs& iArgs) : TBaseRESTPlugin(iArgs) {}

protected:
    void DoHandleGET(const TRESTRequest& iRequest, TRESTResponse& ioResponse) override;
};

class IBaseRESTAction : public virtual IAction {
public:
    static constexpr TGUID IID = GUID("{32416ABE-A7B6-4A13-95FC-E2DFDBD6B03D}");
    virtual std::string GetHostname() = 0;
    virtual void SetHostname(const std::string& iValue) = 0;
    virtual int32_t GetPort() = 0;
    virtual void SetPort(int32_t iValue) = 0;
    virtual std::string GetUser() = 0;
    virtual void SetUser(const std::string& iValue) = 0;
    virtual std::string GetPassword() = 0;
    virtual void SetPassword(const std::string& iValue) = 0;
};

class IRESTExecuteCommandAction : public virtual IBaseRESTAction {
public:
    static constexpr TGUID IID = GUID("{72CF5262-D1D9-4CF2-B546-ABD7837393A6}");
    virtual std::string GetCommand() = 0;
    virtual void SetCommand(const std::string& iValue) = 0;
};

// The server an action talks to; the password is stored as "base64:...".
class TBaseRESTAction : public TBaseAction, public virtual IBaseRESTAction {
public:
    std::string GetHostname() override { return GetStringLocked(fHostname); }
    void SetHostname(const std::string& iValue) override { SetStringChanged(fHostname, iValue, kAllChangeFlags); }
    int32_t GetPort() override { return GetIntegerLocked(fPort); }
    void SetPort(int32_t iValue) override { SetIntegerChanged(fPort, iValue, kAllChangeFlags); }
    std::string GetUser() override { return GetStringLocked(fUser); }
    void SetUser(const std::string& iValue) override { SetStringChanged(fUser, iValue, kAllChangeFlags); }
    std::string GetPassword() override { return GetStringLocked(fPassword); }
    void SetPassword(const std::string& iValue) override { SetStringChanged(fPassword, iValue, kAllChangeFlags); }

protected:
    explicit TBaseRESTAction(const TCreateArgs& iArgs) : TBaseAction(iArgs) {}
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;
    // "http://host:port" with the user and password as its credentials.
    std::string ServerURL();

private:
    std::string fHostname;
    int32_t fPort = kDefaultRESTActionPort;
    std::string fUser;
    std::string fPassword;
};

class TRESTExecuteCommandAction final : public TBaseRESTAction, public virtual IRESTExecuteCommandAction {
public:
    static const TClassInfo ClassInfo;
    explicit TRESTExecuteCommandAction(const TCreateArgs& iArgs) : TBaseRESTAction(iArgs) {}
    std::string GetCommand() override { return GetStringLocked(fCommand); }
    void SetCommand(const std::string& iValue) override { SetStringChanged(fCommand, iValue, kAllChangeFlags); }

protected:
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;
    void DoExecute(int iPlaylist, int iTimeOffset) override;

private:
    std::string fCommand;
};

class TRESTModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TRESTModule(const TCreateArgs& iArgs);
    ~TRESTModule() override;
    std::string GetDescription() override;
    void Initialize() override;
    void Finalize() override;

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void BeforeDestruction() override;

private:
    struct TCall {
        std::string URL;
        std::string Command;
    };
    void RPCLoop();
    void StopWorker();

    // Leaf lock over the calls waiting for the worker.
    std::mutex fCallsLock;
    std::deque<TCall> fCalls;
    std::atomic<bool> fCancel{false};
    // Under the module's lock; the worker itself reads fWorkerThread, set
    // before it starts and kept until it ended.
    std::unique_ptr<TSimpleThread> fWorker;
    std::atomic<TSimpleThread*> fWorkerThread{nullptr};
    static constexpr uint64_t kRPCIdleMs = 60000;
};

} // namespace korvandi
