#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>

#include "core/base/date_time_format.h"
#include "core/base/http_client_settings.h"
#include "core/base/value_conversions.h"
#include "core/base/xml_document.h"
#include "core/object/module.h"
#include "remote/remote_script_plugins.h"
#include "remote_script_host.h"
#include "rest_fixture.h"
#include "support/loopback_http.h"

namespace korvandi::test {
namespace {

// Another instance's "/execute" as seen from outside: it asks for Basic
// credentials and keeps what it was sent.
class TRequestRecorder {
public:
    struct TRequest {
        std::string Path;
        std::string Authorization;
        std::string ContentType;
        std::string Body;
    };
    TRequestRecorder() {
        fServer.Post(".*", [this](const httplib::Request& iRequest, httplib::Response& oResponse) {
            if (!iRequest.has_header("Authorization")) {
                oResponse.status = 401;
                oResponse.set_header("WWW-Authenticate", "Basic realm=\"Other\"");
                return;
            }
            oResponse.status = fStatus;
            oResponse.set_content("ok", "text/plain");
            std::lock_guard lock(fLock);
            fRequests.push_back({iRequest.path, iRequest.get_header_value("Authorization"),
                                 iRequest.get_header_value("Content-Type"), iRequest.body});
            fArrived.notify_all();
        });
        fPort = ListenOnLoopback(fServer, fThread);
    }
    ~TRequestRecorder() {
        fServer.stop();
        fThread.join();
    }
    // A real server: waits for the requests to arrive, in real time.
    std::vector<TRequest> WaitFor(size_t iCount) {
        std::unique_lock lock(fLock);
        fArrived.wait_for(lock, std::chrono::seconds(30), [&] { return fRequests.size() >= iCount; });
        return fRequests;
    }
    std::string URL(const std::string& iCredentials = "u:p@") const {
        return "http://" + iCredentials + "127.0.0.1:" + std::to_string(fPort);
    }
    int fPort = 0;
    int fStatus = 200;

private:
    httplib::Server fServer;
    std::thread fThread;
    std::mutex fLock;
    std::condition_variable fArrived;
    std::vector<TRequest> fRequests;
};

class RESTClientTest : public RESTTest {
protected:
    ~RESTClientTest() override {
        if (fModule) {
            fModule->Finalize();
            fModule.Reset();
        }
        RunUntilIdle();
    }
    TRESTModule& Module() {
        fModule = CreateObject<TRESTModule>(Instance());
        fModule->Initialize();
        return *fModule;
    }
    void Execute(const std::string& iCommand) {
        fInstance->fRemote->ExecuteCommand(iCommand);
        RunUntilIdle();
    }
    TRef<TRESTModule> fModule;
};

TEST_F(RESTClientTest, PostRESTCommandPostsTheFormToExecuteAnsweringTheChallenge) {
    TRequestRecorder recorder;
    PostRESTCommand(Instance(), recorder.URL() + "/some/path?x=1#frag", "PLAYER 1-1 START&more");
    PostRESTCommand(Instance(), recorder.URL(), "");
    const std::vector<TRequestRecorder::TRequest> requests = recorder.WaitFor(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Path, "/execute");
    EXPECT_EQ(requests[0].Authorization, "Basic " + EncodeBase64("u:p"));
    EXPECT_EQ(requests[0].ContentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Body, "command=PLAYER%201-1%20START%26more");
    EXPECT_EQ(requests[1].Body, "");
}

TEST_F(RESTClientTest, OnlyA2xxAnswerSucceeds) {
    TRequestRecorder recorder;
    recorder.fStatus = 302;
    EXPECT_THROW(PostRESTCommand(Instance(), recorder.URL(), "A"), EHTTPProtocolError);
    recorder.fStatus = 500;
    EXPECT_THROW(PostRESTCommand(Instance(), recorder.URL(), "A"), EHTTPProtocolError);
    // Wrong credentials stay unanswered.
    EXPECT_THROW(PostRESTCommand(Instance(), recorder.URL(""), "A"), EHTTPProtocolError);
    EXPECT_THROW(PostRESTCommand(Instance(), "http://[::1", "A"), EHTTPError);
}

TEST_F(RESTClientTest, ScriptsSendCommandsThroughTheModulesPlugin) {
    TRequestRecorder recorder;
    Module();
    auto host = RunScript(Instance(), "procedure Send(u, c: string); begin RESTExecuteCommand(u, c); end; begin end.");
    host->GetProcMethod("Send").Call(recorder.URL() + "/x", "PLAYER 1-1 START");
    const std::vector<TRequestRecorder::TRequest> requests = recorder.WaitFor(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Path, "/execute");
    EXPECT_EQ(requests[0].Body, "command=PLAYER%201-1%20START");
    // An answer that is no success is a run-time error of the script.
    recorder.fStatus = 500;
    EXPECT_EQ(RaisedText([&] { host->GetProcMethod("Send").Call(recorder.URL(), "A"); }),
              "Runtime error: (1,37) HTTP/1.1 500");
}

TEST(RESTMaskURL, ThePasswordOfTheUserPartIsMasked) {
    EXPECT_EQ(MaskURLPassword("http://u:secret@host:9300/x"), "http://u:***@host:9300/x");
    EXPECT_EQ(MaskURLPassword("http://u:se:cr@et@host/x@y"), "http://u:***@host/x@y");
    EXPECT_EQ(MaskURLPassword("u:pw@host"), "u:***@host");
    EXPECT_EQ(MaskURLPassword("http://user@host/a:b@c"), "http://user@host/a:b@c");
    EXPECT_EQ(MaskURLPassword("http://host:9300"), "http://host:9300");
}

TEST_F(RESTClientTest, RPCSendsTheCommandToTheOtherInstanceAndTheRestOfTheLineRunsHere) {
    TRequestRecorder recorder;
    Module();
    Execute("RPC " + recorder.URL() + " PLAYER 1-1 START");
    Execute("rpc " + recorder.URL() + " LOWER");
    Execute("RPC " + recorder.URL() + " FIRST;SECOND");
    const std::vector<TRequestRecorder::TRequest> requests = recorder.WaitFor(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Body, "command=PLAYER%201-1%20START");
    EXPECT_EQ(requests[1].Body, "command=FIRST");
    const std::vector<std::string> local = Commands();
    EXPECT_EQ(local.back(), "SECOND");
}

TEST_F(RESTClientTest, AFailedRPCIsLoggedWithThePasswordMasked) {
    // A port nobody listens on.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    const std::string url = "http://u:topsecret@127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    Module();
    Execute("RPC " + url + " PLAYER 1-1 START");
    TRequestRecorder recorder;
    Execute("RPC " + recorder.URL() + " AFTER");
    ASSERT_EQ(recorder.WaitFor(1).size(), 1u);
    RunUntilIdle();
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("E: Error executing REST command to http://u:***@127.0.0.1:", 0), 0u) << log[0];
    EXPECT_EQ(log[0].find("topsecret"), std::string::npos);
}

TEST_F(RESTClientTest, ASilentHostStallsNoOtherMessage) {
    // Accepts connections into its backlog and never answers.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    Module();
    Execute("RPC http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + " WAITS");
    // The dispatcher goes on with the next command while the RPC waits.
    Execute("LOCAL");
    EXPECT_EQ(Commands().back(), "LOCAL");
    // Finalising cuts the waiting request short.
    const auto before = std::chrono::steady_clock::now();
    fModule->Finalize();
    fModule.Reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_TRUE(Log().empty());
    close(silent);
}

TEST_F(RESTClientTest, TheActionPostsItsExpandedCommandAndKeepsItsPasswordInBase64) {
    TRequestRecorder recorder;
    const TRef<IXMLDocument> document = LoadXMLFromString(
        "<Action Class=\"RESTExecuteCommand\"><UseVariables/><Hostname>127.0.0.1</Hostname><Port>" +
        std::to_string(recorder.fPort) + "</Port><User>u</User><Password>" + EncodeBase64Value("p") +
        "</Password><Command>SAY %T{hh:nn}</Command></Action>");
    TRef<TRESTExecuteCommandAction> action = CreateObject<TRESTExecuteCommandAction>(Instance());
    action->LoadFromXML(document->GetDocumentElement());
    EXPECT_EQ(action->GetPassword(), "p");
    EXPECT_EQ(action->GetPort(), recorder.fPort);
    action->Execute(-1, 0);
    const std::vector<TRequestRecorder::TRequest> requests = recorder.WaitFor(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Body, "command=SAY%20" + FormatDateTime("hh%3Ann", Now(), InvariantFormatSettings()));

    const std::string saved = action->GetXMLUTF8(ofNone);
    EXPECT_NE(saved.find("<Password>" + EncodeBase64Value("p") + "</Password>"), std::string::npos) << saved;
    TRef<IRESTExecuteCommandAction> copy = Supports<IRESTExecuteCommandAction>(action->CloneAsAction());
    EXPECT_EQ(copy->GetCommand(), "SAY %T{hh:nn}");
    EXPECT_EQ(copy->GetUser(), "u");

    // A port that is no number keeps the default.
    action->LoadFromXML(LoadXMLFromString("<Action><Port>x</Port></Action>")->GetDocumentElement());
    EXPECT_EQ(action->GetPort(), 9300);
    EXPECT_EQ(action->GetCommand(), "");
}

} // namespace
} // namespace korvandi::test
