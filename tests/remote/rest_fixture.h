#pragma once

// The REST server's test set-up: an instance with a dispatcher, a factory, a
// remote controller and an on-air switch; a plug-in that echoes what it was
// given; a REST remote listening on a loopback address at a port the system
// chose; and a libcurl client that asks it over the network.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/system_log.h"
#include "core/config/ini_file_configuration.h"
#include "core/config/remote_controller.h"
#include "core/instance/serial_port_manager.h"
#include "core/object/factory.h"
#include "core/object/message_dispatcher.h"
#include "platform/clock.h"
#include "remote/rest/rest_plugin.h"
#include "remote/rest/rest_routes.h"
#include "remote/rest/rest_server.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/raw_http_client.h"
#include "support/sanitizer_time.h"
#include "support/temp_folder.h"

namespace korvandi::test {

class TRESTInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return fInner->GetMessageDispatcher(); }
    IFactory* GetFactory() override { return fInner->GetFactory(); }
    TRef<IConfiguration> GetConfig() override { return fConfig; }
    std::string GetProductName() override { return "Korvandi"; }
    TRef<IRemoteController> GetRemoteController() override {
        std::lock_guard lock(fLock);
        return fRemote;
    }
    bool GetOnAir() override { return fOnAir; }
    TRef<ISerialPortManager> GetSerialPortManager() override {
        std::lock_guard lock(fLock);
        return fSerial;
    }
    // The services are let go after the lock: freeing them takes their own
    // locks, which are taken before this one elsewhere.
    void DropServices() {
        TRef<ISerialPortManager> serial;
        TRef<IRemoteController> remote;
        TRef<IConfiguration> config;
        {
            std::lock_guard lock(fLock);
            serial = std::move(fSerial);
            remote = std::move(fRemote);
            config = std::move(fConfig);
        }
    }
    TRef<TFakeInstance> fInner = TFakeInstance::Create();
    TRef<IConfiguration> fConfig;
    TRef<IRemoteController> fRemote;
    TRef<ISerialPortManager> fSerial;
    std::mutex fLock;
    std::atomic<bool> fOnAir{false};
};

// Answers GET and POST of "/echo" with what it got, "/fail" by raising and
// "/file" with a file.
class TEchoRESTPlugin final : public TBaseRESTPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TEchoRESTPlugin(const TCreateArgs& iArgs) : TBaseRESTPlugin(iArgs) {}
    static inline std::string sFile;

protected:
    void DoHandleGET(const TRESTRequest& iRequest, TRESTResponse& ioResponse) override { Echo("GET", iRequest, ioResponse); }
    void DoHandlePOST(const TRESTRequest& iRequest, TRESTResponse& ioResponse) override { Echo("POST", iRequest, ioResponse); }

private:
    static void Echo(const std::string& iMethod, const TRESTRequest& iRequest, TRESTResponse& ioResponse) {
        if (iRequest.Resource == "/fail") throw Exception("Plug-in failed");
        if (iRequest.Path == "/file") {
            ioResponse.FileName = sFile;
            ioResponse.Handled = true;
            return;
        }
        if (iRequest.Resource != "/echo") return;
        static const char* const kFormats[] = {"xml", "json", "none"};
        std::string text = iMethod + " " + iRequest.Path + " " + iRequest.Resource + " " + kFormats[iRequest.Format];
        for (int i = 0; i < iRequest.Parameters->GetCount(); ++i)
            text += " [" + iRequest.Parameters->GetItem(i) + "]";
        ioResponse.Code = 201;
        SetResponseText(ioResponse, text, "text/x-echo");
    }
};
inline const TClassInfo TEchoRESTPlugin::ClassInfo =
    TBaseRESTPlugin::PluginClassInfo<TEchoRESTPlugin>("TEchoRESTPlugin", "Echo");

struct THttpReply {
    long Status = 0;
    std::string Body;
    std::map<std::string, std::string> Headers;
    std::string Error;
};

// Sends the request set up on iCurl (its method and body) over a connection
// of its own and cleans iCurl up. iUserPassword "user:password" is sent as
// Basic credentials.
inline THttpReply PerformRequest(CURL* iCurl, const std::string& iURL, const std::vector<std::string>& iHeaders,
                                 const std::string& iUserPassword) {
    THttpReply reply;
    curl_slist* headers = nullptr;
    for (const std::string& header : iHeaders)
        headers = curl_slist_append(headers, header.c_str());
    curl_easy_setopt(iCurl, CURLOPT_URL, iURL.c_str());
    curl_easy_setopt(iCurl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(iCurl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(iCurl, CURLOPT_HTTPHEADER, headers);
    if (!iUserPassword.empty()) {
        curl_easy_setopt(iCurl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(iCurl, CURLOPT_USERPWD, iUserPassword.c_str());
    }
    curl_easy_setopt(iCurl, CURLOPT_WRITEFUNCTION, +[](char* iData, size_t iSize, size_t iCount, void* iTarget) {
        static_cast<std::string*>(iTarget)->append(iData, iSize * iCount);
        return iSize * iCount;
    });
    curl_easy_setopt(iCurl, CURLOPT_WRITEDATA, &reply.Body);
    curl_easy_setopt(iCurl, CURLOPT_HEADERFUNCTION, +[](char* iData, size_t iSize, size_t iCount, void* iTarget) {
        const std::string line(iData, iSize * iCount);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            value.erase(value.find_last_not_of("\r\n") + 1);
            (*static_cast<std::map<std::string, std::string>*>(iTarget))[line.substr(0, colon)] = value;
        }
        return iSize * iCount;
    });
    curl_easy_setopt(iCurl, CURLOPT_HEADERDATA, &reply.Headers);
    const CURLcode result = curl_easy_perform(iCurl);
    if (result != CURLE_OK) reply.Error = curl_easy_strerror(result);
    curl_easy_getinfo(iCurl, CURLINFO_RESPONSE_CODE, &reply.Status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(iCurl);
    return reply;
}

// One request over a connection of its own; a POST sends iBody with its length.
inline THttpReply HttpRequest(const std::string& iMethod, const std::string& iURL, const std::string& iBody = {},
                              std::vector<std::string> iHeaders = {}, const std::string& iUserPassword = {}) {
    CURL* curl = curl_easy_init();
    if (iMethod == "HEAD")
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else if (iMethod == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, iBody.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(iBody.size()));
    } else if (iMethod != "GET")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, iMethod.c_str());
    return PerformRequest(curl, iURL, iHeaders, iUserPassword);
}

// A POST as `curl -X POST` sends it: no body and no Content-Length.
inline THttpReply HttpPostWithoutBody(const std::string& iURL, const std::string& iUserPassword) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "POST");
    return PerformRequest(curl, iURL, {}, iUserPassword);
}

// A multipart/form-data form as `curl -F name=value ...` posts it.
inline THttpReply HttpPostMultipart(const std::string& iURL,
                                    const std::vector<std::pair<std::string, std::string>>& iFields,
                                    const std::string& iUserPassword) {
    CURL* curl = curl_easy_init();
    curl_mime* form = curl_mime_init(curl);
    for (const auto& [name, value] : iFields) {
        curl_mimepart* field = curl_mime_addpart(form);
        curl_mime_name(field, name.c_str());
        curl_mime_data(field, value.c_str(), value.size());
    }
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    THttpReply reply = PerformRequest(curl, iURL, {}, iUserPassword);
    curl_mime_free(form);
    return reply;
}

// One request from the local address iSource ("127.0.0.2").
inline THttpReply HttpGetFrom(const std::string& iSource, const std::string& iURL, const std::string& iUserPassword) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_INTERFACE, iSource.c_str());
    return PerformRequest(curl, iURL, {}, iUserPassword);
}

// The loopback source of the i-th of many clients: fifty to an address of
// 127.0.1.0/24, within the server's share of one address and apart from
// 127.0.0.1, where the test's own requests come from.
inline std::string ManyClientsSource(int i) {
    return "127.0.1." + std::to_string(1 + i / 50);
}

class RESTTest : public testing::Test {
protected:
    RESTTest() {
        fInstance->fConfig = MakeRef<TIniFileConfiguration>(fFolder.Path());
        fInstance->fRemote = CreateObject<TRemoteController>(Instance());
        fExecuted = Dispatcher().CreateQueue(
            [this](const TRef<IBaseMessage>& m) {
                if (m->GetMessageType() != kMsgExecute) return;
                std::lock_guard lock(fMutex);
                fCommands.push_back(m->GetData(0).AsString());
                fCommandCame.notify_all();
            },
            true);
        fInstance->fRemote->AddObserver(fExecuted);
        SetSystemLogProc([this](TLogCategory iCategory, const std::string& iText) {
            std::lock_guard lock(fMutex);
            fLog.push_back((iCategory == lcError ? "E: " : iCategory == lcWarning ? "W: " : "I: ") + iText);
        });
    }
    ~RESTTest() override {
        if (fRemote) {
            fRemote->SetActive(false);
            fRemote.Reset();
        }
        RunUntilIdle();
        fInstance->fRemote->RemoveObserver(fExecuted);
        RunUntilIdle();
        Dispatcher().DeleteQueue(fExecuted);
        fInstance->DropServices();
        RunUntilIdle();
        SetSystemLogProc(nullptr);
    }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance); }
    IMessageDispatcher& Dispatcher() { return *fInstance->GetMessageDispatcher(); }
    IFactory& Factory() { return *fInstance->GetFactory(); }
    void RegisterPlugins(std::initializer_list<const TClassInfo*> iClasses) {
        for (const TClassInfo* info : iClasses)
            Factory().RegisterClass(IRESTPlugin::IID, info->GetFactoryClass(), 0);
    }
    // A remote on a loopback address at a free port, with one account
    // "admin" / "secret", made after the plug-ins were registered.
    TRESTRemote& StartRemote(const std::string& iAddress = "127.0.0.1") {
        fRemote = CreateObject<TRESTRemote>(Instance());
        fRemote->SetBindAddress(iAddress);
        fRemote->SetPort(0);
        fRemote->GetUsers()->Add("admin=" + RESTPasswordHash("admin", "secret"));
        fRemote->SetActive(true);
        EXPECT_TRUE(fRemote->GetActive());
        EXPECT_NE(fRemote->GetListeningPort(), 0);
        return *fRemote;
    }
    std::string URL(const std::string& iPath, const std::string& iHost = "127.0.0.1") {
        return "http://" + iHost + ":" + std::to_string(fRemote->GetListeningPort()) + iPath;
    }
    std::vector<std::string> Commands() {
        RunUntilIdle();
        std::lock_guard lock(fMutex);
        return fCommands;
    }
    // For commands from a real device: waits (in real time) until iCount came.
    std::vector<std::string> WaitForCommands(size_t iCount) {
        std::unique_lock lock(fMutex);
        fCommandCame.wait_for(lock, std::chrono::seconds(30), [&] { return fCommands.size() >= iCount; });
        return fCommands;
    }
    std::vector<std::string> Log() {
        std::lock_guard lock(fMutex);
        return fLog;
    }

    TVirtualClock fClock;
    TScopedClock fScoped{fClock};
    TTempFolder fFolder;
    TRef<TRESTInstance> fInstance = MakeRef<TRESTInstance>();
    TRef<TRESTRemote> fRemote;
    TMessageHandle fExecuted = 0;
    std::mutex fMutex;
    std::condition_variable fCommandCame;
    std::vector<std::string> fCommands;
    std::vector<std::string> fLog;
};

} // namespace korvandi::test
