// Feeds arbitrary bytes as the whole answer of an HTTP server (status line,
// header fields, body, in any shape) to the program's HTTP clients: a
// loopback server reads each request and answers it with the input, then
// closes the connection. Every request of the run goes there, redirects and
// retries after an authentication challenge too (the server is the proxy of
// every scheme). The first byte chooses the client: the system's client as
// the listener polling and scripts use it (GET), with credentials (a POST
// that answers basic or digest challenges), with basic authentication sent
// up front (the streaming servers' admin pages), the file manager's download
// of a network file into its cache, and the REST command sent to another
// instance. Checks: every request ends with an answer or the client's error,
// within the time-outs; an error status is raised, never taken for an answer,
// and a success is never raised as an error status.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/base/http_client_settings.h"
#include "core/instance/file_manager.h"
#include "fuzz_support.h"
#include "remote/rest/rest_routes.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

std::mutex gAnswerLock;
std::string gAnswer;

// Reads the request (its head, then a body of the length it names) so that
// closing after the answer never resets the connection under the client.
void ReadRequest(int iSocket) {
    std::string request;
    char buffer[4096];
    size_t needed = std::string::npos;
    while (request.size() < needed) {
        pollfd wait{iSocket, POLLIN, 0};
        if (poll(&wait, 1, 2000) <= 0) return;
        const ssize_t got = recv(iSocket, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        request.append(buffer, static_cast<size_t>(got));
        const size_t head = request.find("\r\n\r\n");
        if (head == std::string::npos) continue;
        size_t length = 0;
        const size_t field = request.find("Content-Length: ");
        if (field != std::string::npos && field < head) length = std::strtoul(request.c_str() + field + 16, nullptr, 10);
        needed = head + 4 + length;
    }
}

void Serve(int iListener) {
    for (;;) {
        const int connection = accept(iListener, nullptr, nullptr);
        if (connection < 0) continue;
        ReadRequest(connection);
        std::string answer;
        {
            std::lock_guard lock(gAnswerLock);
            answer = gAnswer;
        }
        for (size_t sent = 0; sent < answer.size();) {
            const ssize_t put = send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) break;
            sent += static_cast<size_t>(put);
        }
        shutdown(connection, SHUT_WR);
        // Whatever the client still sends is read until it closes.
        char rest[512];
        for (pollfd wait{connection, POLLIN, 0}; poll(&wait, 1, 200) > 0 && recv(connection, rest, sizeof rest, 0) > 0;) {
        }
        close(connection);
    }
}

// The server's base URL; started on the first call.
const std::string& Server() {
    static const std::string url = [] {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            abort();
        std::thread(Serve, listener).detach();
        const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        // Every request of the run, wherever a redirect points, comes here.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "all_proxy", "ALL_PROXY"})
            setenv(name, base.c_str(), 1);
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
        return base;
    }();
    return url;
}

TFakeInstance& Instance() {
    return OneInstance([](TFakeInstance&) {});
}

void CheckCode(int32_t iCode, bool iRaised) {
    if (!iRaised && iCode >= 400) Fail("an error status taken for an answer", std::to_string(iCode));
}

void ClientRequest(uint8_t iMode) {
    TIdHTTPEx client;
    client.SetReadTimeout(3000);
    if (iMode == 1) {
        client.SetUserName("studio");
        client.SetPassword("secret");
    } else if (iMode == 2) {
        client.SetUserName("admin");
        client.SetPassword("hackme");
        client.SetBasicAuthentication();
    }
    bool raised = false;
    try {
        if (iMode == 1)
            client.Post(Server() + "/execute", "command=PLAYER%201-1%20START", "application/x-www-form-urlencoded");
        else
            client.Get(Server() + "/admin.cgi?mode=viewxml");
    } catch (const EHTTPProtocolError& error) {
        raised = true;
        if (error.Code() < 400) Fail("an error status below 400", std::to_string(error.Code()));
    } catch (const EHTTPError&) {
        raised = true;
    }
    CheckCode(client.GetResponseCode(), raised);
}

void Download() {
    const std::string file = RunFolder() + "download.mp3";
    unlink(file.c_str());
    try {
        DownloadToFile(Server() + "/music/song.mp3", file);
    } catch (const EHTTPProtocolError& error) {
        if (error.Code() / 100 == 2) Fail("a success status raised as an error status", error.what());
    } catch (const Exception&) {
        // The transport's error, or the file's.
    }
}

void SendCommand() {
    try {
        PostRESTCommand(TRef<IInstanceData>(&Instance()), Server() + "/", "PLAYER 1-1 START", nullptr);
    } catch (const EHTTPProtocolError& error) {
        if (error.Code() / 100 == 2) Fail("a success status raised as an error status", error.what());
    } catch (const Exception&) {
        // The transport's error.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    if (iSize < 1) return 0;
    Server();
    {
        std::lock_guard lock(gAnswerLock);
        gAnswer.assign(reinterpret_cast<const char*>(iData) + 1, iSize - 1);
    }
    const uint8_t mode = iData[0] % 5;
    if (mode <= 2)
        ClientRequest(mode);
    else if (mode == 3)
        Download();
    else
        SendCommand();
    return 0;
}
