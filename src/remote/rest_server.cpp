/*
 * Runs an HTTP server through which clients reach the registered IRESTPlugin objects. A listener
 * thread hands connections to threads of their own; there Serve copies the library's request into
 * a THTTPRequest, HandleRequest checks the login, and Dispatch offers the request to the enabled
 * plug-ins in turn until one handles it. The answer returns the same way. DoActivate fills the
 * plug-in list before it starts the server, since requests can arrive at once, and StopServer
 * returns after the connection threads have ended. The plug-in list and the bind address share one
 * lock; the ports and the anonymous flag are atomics.
 */
#include "remote/rest_server.h"

#include <fcntl.h>
#include <fmt/printf.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <list>
#include <sstream>

#include "core/base/system_log.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "platform/exception.h"
#include "platform/thread_registry.h"

namespace korvandi {

const TClassInfo TRESTRemote::ClassInfo =
    TBaseRemote::RemoteClassInfo<TRESTRemote>("TRESTRemote", "REST", kRESTRemoteDescription);

namespace {

constexpr std::string_view kBasicScheme = "Basic";

// Equal texts, in a time that depends on their lengths only.
bool ConstantTimeEqual(std::string_view iA, std::string_view iB) {
    const size_t length = std::max(iA.size(), iB.size());
    // The difference in length must be noted here: the loop pads the shorter text with zeros, so
    // "ab" and "ab" with a zero byte after it would otherwise come out equal.
    unsigned char difference = iA.size() == iB.size() ? 0 : 1;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char a = i < iA.size() ? static_cast<unsigned char>(iA[i]) : 0;
        const unsigned char b = i < iB.size() ? static_cast<unsigned char>(iB[i]) : 0;
        difference |= static_cast<unsigned char>(a ^ b);
    }
    return difference == 0;
}

std::string_view TrimBlanks(std::string_view iText) {
    const size_t first = iText.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = iText.find_last_not_of(" \t");
    return iText.substr(first, last - first + 1);
}

// The weight of a q value: the integer part of 1000 times the number, held
// within the int range; text that is no number weighs 0.
int QualityWeight(std::string_view iText) {
    // strtod needs a terminated string, which a view does not promise, hence the copy. A decimal
    // comma reads like a point: "0,5" and "0.5" both weigh 500.
    std::string text(TrimBlanks(iText));
    std::replace(text.begin(), text.end(), ',', '.');
    if (text.empty()) return 0;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so anything left over, as in "0.5x",
    // makes the text no number. NaN must go here because it would pass both range tests below and
    // reach the cast, which is undefined for it.
    if (end != text.c_str() + text.size() || std::isnan(value)) return 0;
    const double weight = std::trunc(value * 1000.0);
    if (weight >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (weight <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(weight);
}

// Splits an entry of the Accept header as "(.*);\s*q=(.*)" does: at the last
// ";" followed by blanks and "q=".
bool SplitQuality(std::string_view iEntry, std::string_view& oType, std::string_view& oQuality) {
    // Going backwards finds the last match first: "text/xml;q=0.5;q=0.9" gives the type
    // "text/xml;q=0.5" and the quality "0.9". A semicolon that starts another parameter, as in
    // ";level=1", is passed over.
    for (size_t i = iEntry.size(); i-- > 0;) {
        if (iEntry[i] != ';') continue;
        size_t j = i + 1;
        while (j < iEntry.size() && (iEntry[j] == ' ' || iEntry[j] == '\t' || iEntry[j] == '\r' ||
                                     iEntry[j] == '\n' || iEntry[j] == '\f' || iEntry[j] == '\v'))
            ++j;
        if (iEntry.substr(j, 2) == "q=") {
            oType = iEntry.substr(0, i);
            oQuality = iEntry.substr(j + 2);
            return true;
        }
    }
    return false;
}

std::string ContentTypeOfFile(const std::string& iFileName) {
    const size_t dot = iFileName.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : LowerCase(iFileName.substr(dot + 1));
    static const std::pair<const char*, const char*> kTypes[] = {
        {"txt", "text/plain"},      {"xml", "application/xml"},  {"json", "application/json"},
        {"html", "text/html"},      {"htm", "text/html"},        {"csv", "text/csv"},
        {"mp3", "audio/mpeg"},      {"wav", "audio/wav"},        {"ogg", "audio/ogg"},
        {"flac", "audio/flac"},     {"png", "image/png"},        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},     {"m3u", "audio/x-mpegurl"},  {"pdf", "application/pdf"}};
    for (const auto& [ext, type] : kTypes)
        if (extension == ext) return type;
    return "application/octet-stream";
}

std::string BaseName(const std::string& iPath) {
    const size_t slash = iPath.find_last_of("/\\");
    return slash == std::string::npos ? iPath : iPath.substr(slash + 1);
}

// The connection thread's wait for the network, which it leaves while it
// handles a request.
thread_local std::optional<TOutsideWait>* tNetworkWait = nullptr;

// Ends the thread's network wait for the life of the object and begins a new one on leaving, by
// return or by exception. On a thread where the pointer is null, both steps do nothing.
class TBusyWhileHandling {
public:
    TBusyWhileHandling() {
        if (tNetworkWait) tNetworkWait->reset();
    }
    ~TBusyWhileHandling() {
        if (tNetworkWait) tNetworkWait->emplace();
    }
    TBusyWhileHandling(const TBusyWhileHandling&) = delete;
    TBusyWhileHandling& operator=(const TBusyWhileHandling&) = delete;
};

void SetLowestPriority() {
    // Per thread on Linux: the nice value of this thread alone.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
}

// One thread per connection, at most kMaxConnections at once: the listener
// waits for a free place before it takes the next connection.
class TConnectionThreads final : public httplib::TaskQueue {
public:
    // Waiting here holds up the caller, the library's accept loop. The lock stays held while the
    // new thread starts, so that even a very short connection cannot put its entry in fFinished
    // before the assignment to *entry is done.
    void enqueue(std::function<void()> iWork) override {
        std::unique_lock lock(fLock);
        JoinFinished(lock);
        fPlaceFree.wait(lock, [&] { return fRunning < kMaxConnections || fShutdown; });
        ++fRunning;
        auto record = std::make_shared<TThreadRecord>("REST connection", "TRESTRemote");
        auto entry = fThreads.emplace(fThreads.end());
        *entry = StartRegisteredThread(record, [this, entry, work = std::move(iWork)] {
            SetLowestPriority();
            {
                // The wait lives on this thread's stack, and tNetworkWait lets TBusyWhileHandling
                // suspend it for the requests that work() handles. The pointer is cleared before
                // the optional is destroyed.
                std::optional<TOutsideWait> wait;
                wait.emplace();
                tNetworkWait = &wait;
                work();
                tNetworkWait = nullptr;
            }
            // A thread cannot join itself, so it leaves its list entry to JoinFinished. The count
            // and fFinished change under one lock: when fRunning reads 0, the entries of all
            // threads not yet joined are in fFinished.
            std::lock_guard done(fLock);
            --fRunning;
            fFinished.push_back(entry);
            fPlaceFree.notify_all();
        });
    }

    // Waits for the running connections to end by themselves and then joins their threads, since
    // they use this object's lock and lists up to their last step.
    void shutdown() override {
        std::unique_lock lock(fLock);
        fShutdown = true;
        fPlaceFree.notify_all();
        fPlaceFree.wait(lock, [&] { return fRunning == 0; });
        JoinFinished(lock);
    }

private:
    using TThreads = std::list<std::thread>;

    // Expects the lock held and returns with it held, but gives it up while joining, so that other
    // connections can report their end meanwhile. Callers must test the shared state afterwards,
    // as enqueue does with fRunning.
    void JoinFinished(std::unique_lock<std::mutex>& ioLock) {
        std::vector<std::thread> finished;
        for (TThreads::iterator entry : fFinished) {
            finished.push_back(std::move(*entry));
            fThreads.erase(entry);
        }
        fFinished.clear();
        ioLock.unlock();
        for (std::thread& thread : finished)
            thread.join();
        ioLock.lock();
    }

    std::mutex fLock;
    std::condition_variable fPlaceFree;
    TThreads fThreads;
    std::vector<TThreads::iterator> fFinished;
    int fRunning = 0;
    bool fShutdown = false;
};

} // namespace

// --- the HTTP layer ------------------------------------------------------------

class TRESTRemote::TServer {
public:
    // Sets up the library, binds, then starts the listener. The options come before the bind
    // because that is where the socket is created and configured. A failed bind throws before the
    // listener thread exists.
    TServer(TRESTRemote& iOwner, const std::string& iHost, uint16_t iPort) : fOwner(iOwner) {
        fHttp.new_task_queue = [] { return new TConnectionThreads; };
        fHttp.set_tcp_nodelay(true);
        fHttp.set_read_timeout(kRESTReadTimeoutSec, 0);
        fHttp.set_write_timeout(kRESTWriteTimeoutSec, 0);
        fHttp.set_keep_alive_timeout(kRESTKeepAliveTimeoutSec);
        fHttp.set_payload_max_length(kRESTMaxBodyLength);
        // This callback replaces the library's default socket options. The close-on-exec flag
        // keeps a program started by this process from inheriting the socket and so holding the
        // port. On an IPv4 socket the IPv6 option fails, and the result is ignored.
        fHttp.set_socket_options([](int iSocket) {
            fcntl(iSocket, F_SETFD, FD_CLOEXEC);
            const int yes = 1;
            setsockopt(iSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
            // One socket for IPv4 and IPv6 alike.
            const int no = 0;
            setsockopt(iSocket, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof(no));
        });
        // Everything but a POST with a body is answered before the library
        // routes it (it would hand HEAD to GET handlers); such a POST once its
        // body is read. A request says that a body follows by its length or its
        // transfer coding; without either its body is empty (HTTP/1.1), where
        // the library would wait for the client to close the connection.
        fHttp.set_pre_routing_handler([this](const httplib::Request& iRequest, httplib::Response& oResponse) {
            // Unhandled makes the library read the body and go on to the Post route below, which
            // calls the same Serve. Handled ends the routing here, so a request does not pass
            // through Serve twice.
            if (iRequest.method == "POST" &&
                (iRequest.has_header("Content-Length") || iRequest.has_header("Transfer-Encoding")))
                return httplib::Server::HandlerResponse::Unhandled;
            Serve(iRequest, oResponse);
            return httplib::Server::HandlerResponse::Handled;
        });
        fHttp.Post(".*", [this](const httplib::Request& iRequest, httplib::Response& oResponse) {
            Serve(iRequest, oResponse);
        });
        // Port 0 asks the system for a free port, and fPort then holds the one it chose. Either
        // way of failing ends as a port below 1.
        int port = iPort;
        if (iPort == 0) {
            port = fHttp.bind_to_any_port(iHost);
        } else if (!fHttp.bind_to_port(iHost, iPort)) {
            port = -1;
        }
        if (port <= 0)
            throw Exception(fmt::sprintf("Could not bind socket to port %d: %s", iPort, std::strerror(errno)));
        fPort = static_cast<uint16_t>(port);
        fHttp.RaiseBacklog();
        auto record = std::make_shared<TThreadRecord>("REST listener", "TRESTRemote");
        // Started last, since from here on requests can reach the owner. The done flag covers a
        // loop that ends before it is seen running; without it the constructor could spin for
        // good.
        fListener = StartRegisteredThread(record, [this] {
            TOutsideWait wait;
            fHttp.listen_after_bind();
            fListenerDone.store(true, std::memory_order_release);
        });
        // The library's stop does nothing before its loop runs.
        while (!fHttp.is_running() && !fListenerDone.load(std::memory_order_acquire))
            std::this_thread::yield();
    }

    // Stopping ends the accept loop, and the library then shuts down its task queue, which waits
    // for the open connections. The join lasts until they are finished, so this must not run on a
    // connection thread: it would wait for itself.
    ~TServer() {
        fHttp.stop();
        if (fListener.joinable()) fListener.join();
    }

    uint16_t Port() const { return fPort; }

private:
    class THttp final : public httplib::Server {
    public:
        // The library listens with a backlog of 5: a burst of connections
        // would wait for SYN retries. Listening again changes the backlog.
        void RaiseBacklog() { ::listen(svr_sock_, kListenBacklog); }
    };

    void Serve(const httplib::Request& iRequest, httplib::Response& oResponse) {
        TBusyWhileHandling busy;
        THTTPRequest request;
        request.Method = iRequest.method;
        request.Path = iRequest.path;
        for (const auto& [name, value] : iRequest.params)
            request.Parameters.emplace_back(name, value);
        // The fields of a multipart form count as those of a URL-encoded one.
        for (const auto& [name, field] : iRequest.files)
            request.Parameters.emplace_back(name, field.content);
        request.Body = iRequest.body;
        request.Accept = iRequest.get_header_value("Accept");
        request.Authorization = iRequest.get_header_value("Authorization");
        THTTPAnswer answer = fOwner.HandleRequest(request);
        oResponse.status = answer.Status;
        for (const auto& [name, value] : answer.Headers)
            oResponse.set_header(name, value);
        if (answer.Status == 401) {
            oResponse.set_header("WWW-Authenticate", "Basic realm=\"" + answer.Realm + "\"");
            oResponse.set_content(kUnauthorizedText, "text/plain");
            return;
        }
        if (!answer.FileName.empty()) {
            std::ifstream file(answer.FileName, std::ios::binary);
            std::ostringstream content;
            content << file.rdbuf();
            // The test is on the file stream and not on content: copying from an empty file sets
            // the failure bit of content, yet an empty file is still a valid answer.
            if (!file) {
                oResponse.status = 500;
                oResponse.set_content("File not found", "text/plain");
                return;
            }
            oResponse.set_content(content.str(), ContentTypeOfFile(answer.FileName).c_str());
            return;
        }
        // The library adds a content type only when it is given one.
        if (answer.ContentType.empty())
            oResponse.body = std::move(answer.Body);
        else
            oResponse.set_content(answer.Body, answer.ContentType.c_str());
    }

    TRESTRemote& fOwner;
    THttp fHttp;
    uint16_t fPort = 0;
    std::atomic<bool> fListenerDone{false};
    std::thread fListener;
};

// --- helpers -------------------------------------------------------------------------

std::string RESTPasswordHash(const std::string& iUser, const std::string& iPassword) {
    // The user name is part of the hashed text, so a stored hash belongs to its name: two accounts
    // with one password differ, and renaming an account needs a new hash.
    return MD5OfString(iUser + kPasswordSalt + iPassword);
}

// Cuts the path at its last dot: "/status.json" gives "/status" and rfJSON. An unknown extension
// is cut off as well, so "/logo.png" gives "/logo" and rfNone. Upper-case extensions count as
// unknown.
TRESTFormat FormatFromPath(const std::string& iPath, std::string& oResource) {
    const size_t dot = iPath.find_last_of('.');
    if (dot == std::string::npos) {
        oResource = iPath;
        return rfNone;
    }
    oResource = iPath.substr(0, dot);
    const std::string_view extension = std::string_view(iPath).substr(dot);
    if (extension == ".xml") return rfXML;
    if (extension == ".json") return rfJSON;
    return rfNone;
}

// Takes the first known format after ordering the entries by weight. "text/html,
// application/json;q=0.5, text/xml;q=0.9" gets the weights 1000, 500 and 900; html is passed over
// and the result is rfXML. Equal weights keep the header's order, which is why the sort is stable.
TRESTFormat FormatFromAccept(const std::string& iAccept) {
    struct TEntry {
        std::string_view Type;
        int Weight;
    };
    std::vector<TEntry> entries;
    std::string_view rest = iAccept;
    for (;;) {
        const size_t comma = rest.find(',');
        const std::string_view entry = TrimBlanks(rest.substr(0, comma));
        std::string_view type, quality;
        if (SplitQuality(entry, type, quality))
            entries.push_back({type, QualityWeight(quality)});
        else
            entries.push_back({entry, 1000});
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Weight > b.Weight; });
    for (const TEntry& entry : entries) {
        if (entry.Type == "text/xml" || entry.Type == "application/xml") return rfXML;
        if (entry.Type == "application/json") return rfJSON;
    }
    return rfNone;
}

// Quotes group characters and are themselves dropped: a="x y"&b=1 gives "a=x y" and "b=1". A quote
// that is not closed takes the rest of the body into its entry.
std::vector<std::string> SplitBodyParameters(const std::string& iBody) {
    std::vector<std::string> entries;
    std::string current;
    bool quoted = false;
    // Tells an entry that is quoted but empty from no entry at all: a pair of quotes yields an
    // empty string, a run of separators yields nothing.
    bool any = false;
    for (const char c : iBody) {
        // The cast in the separator test keeps bytes from 128 up, as in UTF-8 text, from counting
        // as control characters where char is signed.
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == '&' || static_cast<unsigned char>(c) <= ' ')) {
            if (any) entries.push_back(std::move(current));
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) entries.push_back(std::move(current));
    return entries;
}

// --- TRESTRemote ---------------------------------------------------------------------

TRESTRemote::TRESTRemote(const TCreateArgs& iArgs)
    : TBaseRemote(iArgs), fUsers(TStringsAdapter::CreateEmpty()), fEnabledPlugins(TStringsAdapter::CreateEmpty()) {
    // Every plug-in registered now is enabled until the configuration says otherwise.
    if (IFactory* factory = GetInstance()->GetFactory())
        for (const TRef<IFactoryClass>& plugin : factory->GetClasses(IRESTPlugin::IID))
            fEnabledPlugins->Add(plugin->GetClassID());
}

TRESTRemote::~TRESTRemote() = default;

// The exchange stores the value and returns the old one in one step, so a change is flagged when
// the two differ. DoActivate reads the port when it builds a server; nothing here rebinds a
// running one.
void TRESTRemote::SetPort(uint16_t iValue) {
    TUpdateBracket bracket(*this);
    if (fPort.exchange(iValue, std::memory_order_relaxed) != iValue) AddChangeFlags(kAllChangeFlags);
}

void TRESTRemote::SetAnonymousAccess(bool iValue) {
    TUpdateBracket bracket(*this);
    if (fAnonymousAccess.exchange(iValue, std::memory_order_relaxed) != iValue) AddChangeFlags(kAllChangeFlags);
}

void TRESTRemote::SetBindAddress(const std::string& iValue) {
    std::lock_guard lock(fPluginsLock);
    fBindAddress = iValue;
}

// Returns a copy, so a request walks its list without the lock and is not disturbed when
// DoActivate replaces fPlugins.
std::vector<TRef<IRESTPlugin>> TRESTRemote::GetPlugins() {
    std::lock_guard lock(fPluginsLock);
    return fPlugins;
}

void TRESTRemote::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    const int32_t port = config.ReadInteger(iCategory, iSection, kRESTPortKey, GetPort());
    // Tested before the cast to 16 bits, which would turn 65536 into 0, and before fUsers is
    // cleared, so a bad port leaves the accounts in place.
    if (port < 0 || port > 65535) throw ERangeError(fmt::sprintf("Port %d is out of range (0..65535)", port));
    fPort.store(static_cast<uint16_t>(port), std::memory_order_relaxed);
    fUsers->Clear();
    const std::string legacyUser = config.ReadString(iCategory, iSection, kRESTLegacyUserKey, "");
    // One entry per name: a later key of the same name replaces the account.
    const auto setAccount = [&](const std::string& iUser, const std::string& iHash) {
        const int index = fUsers->IndexOfName(iUser);
        if (index >= 0)
            fUsers->SetItem(index, iUser + "=" + iHash);
        else
            fUsers->Add(iUser + "=" + iHash);
    };
    // The legacy password is plain text and is hashed here, while the numbered keys hold hashes
    // already. The legacy account comes first, so a numbered one of the same name wins.
    if (!legacyUser.empty())
        setAccount(legacyUser,
                   RESTPasswordHash(legacyUser, config.ReadString(iCategory, iSection, kRESTLegacyPasswordKey, "")));
    // The first empty or missing name ends the list: with users 0, 1 and 3 in the configuration,
    // number 3 is not read.
    for (int n = 0;; ++n) {
        const std::string user = config.ReadString(iCategory, iSection, fmt::sprintf(kRESTUserKey, n), "");
        if (user.empty()) break;
        setAccount(user, config.ReadString(iCategory, iSection, fmt::sprintf(kRESTPasswordKey, n), ""));
    }
    fAnonymousAccess.store(config.ReadOnOff(iCategory, iSection, kRESTAnonymousAccessKey, GetAnonymousAccess()),
                           std::memory_order_relaxed);
    fEnabledPlugins->SetCommaText(
        config.ReadString(iCategory, iSection, kRESTEnabledPluginsKey, fEnabledPlugins->GetCommaText()));
}

void TRESTRemote::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    config.WriteInteger(iCategory, iSection, kRESTPortKey, GetPort());
    const int count = fUsers->GetCount();
    // Numbered afresh from 0 without gaps, as the loading loop needs. An account that came from
    // the legacy keys is written here as a numbered one, with its hash.
    for (int n = 0; n < count; ++n) {
        config.WriteString(iCategory, iSection, fmt::sprintf(kRESTUserKey, n), fUsers->GetName(n));
        config.WriteString(iCategory, iSection, fmt::sprintf(kRESTPasswordKey, n), fUsers->GetValueFromIndex(n));
    }
    config.WriteOnOff(iCategory, iSection, kRESTAnonymousAccessKey, GetAnonymousAccess());
    config.WriteString(iCategory, iSection, kRESTEnabledPluginsKey, fEnabledPlugins->GetCommaText());
}

// Creates an object from each registered plug-in class, enabled or not, because Dispatch looks at
// the enabled list per request. Objects that do not support IRESTPlugin are left out.
void TRESTRemote::DoActivate() {
    std::vector<TRef<IRESTPlugin>> plugins;
    if (IFactory* factory = GetInstance()->GetFactory())
        for (const TRef<IFactoryClass>& plugin : factory->GetClasses(IRESTPlugin::IID))
            if (TRef<IRESTPlugin> object = Supports<IRESTPlugin>(plugin->CreateInstance(GetInstance())))
                plugins.push_back(object);
    std::string host;
    {
        // The lock covers just the swap and the copy of the address. Held while the old server
        // stops, it would deadlock with a request waiting in GetPlugins, since the stop waits for
        // that request.
        std::lock_guard lock(fPluginsLock);
        fPlugins = std::move(plugins);
        host = fBindAddress;
    }
    // The old server goes first, as it may hold the same port. If the new one throws, fServer
    // stays empty and the listening port stays 0.
    StopServer();
    fServer = std::make_unique<TServer>(*this, host, GetPort());
    fListeningPort.store(fServer->Port(), std::memory_order_release);
    if (GetAnonymousAccess()) SystemLog(lcWarning, fmt::sprintf(_(kAnonymousAccessWarning), GetPort()));
}

void TRESTRemote::DoDeactivate() {
    StopServer();
}

void TRESTRemote::StopServer() {
    fListeningPort.store(0, std::memory_order_release);
    fServer.reset();
}

// Connection threads call into this object, so they must have ended before its members are
// destroyed.
void TRESTRemote::BeforeDestruction() {
    TBaseRemote::BeforeDestruction();
    StopServer();
}

// A request without an Authorization header passes when anonymous access is on. A header that is
// present must name a valid account: wrong credentials fail even where none would do.
bool TRESTRemote::Authenticate(const THTTPRequest& iRequest, THTTPAnswer& oAnswer) {
    bool passed = false;
    if (iRequest.Authorization.empty()) {
        passed = GetAnonymousAccess();
    } else {
        const std::string_view header = TrimBlanks(iRequest.Authorization);
        const size_t blank = header.find(' ');
        const std::string_view scheme = header.substr(0, blank);
        if (blank != std::string_view::npos && SameText(scheme, kBasicScheme)) {
            const std::string decoded = DecodeBase64(TrimBlanks(header.substr(blank + 1)));
            // Split at the first colon, so that a password may contain colons: "user:a:b" gives
            // the name "user" and the password "a:b".
            const size_t colon = decoded.find(':');
            if (colon != std::string::npos) {
                const std::string user = decoded.substr(0, colon);
                const std::string sent = RESTPasswordHash(user, decoded.substr(colon + 1));
                const int index = fUsers->IndexOfName(user);
                // Compared whether or not the account exists.
                const std::string stored = index >= 0 ? fUsers->GetValueFromIndex(index) : std::string(32, '-');
                // The comparison stands first because && would skip it for an unknown user if the
                // index were tested before it. The 32 dashes are as long as an MD5 in hex digits,
                // so the loop takes as many steps as for a real hash.
                passed = ConstantTimeEqual(stored, sent) && index >= 0;
            }
        }
    }
    if (!passed) {
        oAnswer.Status = 401;
        // With port 0 configured the system chooses the port, so the realm shows the one in use
        // and falls back to the setting while none is published.
        const uint16_t listening = GetListeningPort();
        oAnswer.Realm =
            fmt::sprintf(kRESTRealmFormat, GetInstance()->GetProductName(), listening ? listening : GetPort());
    }
    return passed;
}

THTTPAnswer TRESTRemote::HandleRequest(const THTTPRequest& iRequest) {
    THTTPAnswer answer;
    try {
        if (!Authenticate(iRequest, answer)) return answer;
        Dispatch(iRequest, answer);
    } catch (const std::exception& e) {
        // Starting again from an empty answer drops what Dispatch had set before the throw; a
        // leftover file name would make Serve send that file instead of the message.
        answer = THTTPAnswer();
        answer.Status = 500;
        answer.ContentType = "text/plain";
        answer.Body = e.what();
    }
    return answer;
}

void TRESTRemote::Dispatch(const THTTPRequest& iRequest, THTTPAnswer& oAnswer) {
    TRESTRequest request;
    TRESTResponse response;
    request.Path = iRequest.Path;
    request.Parameters = TStringsAdapter::CreateEmpty();
    for (const auto& [name, value] : iRequest.Parameters)
        request.Parameters->Add(name + "=" + value);
    // The body is split when the library found no parameters in the query or a form; otherwise it
    // is left alone, so form fields are not added twice.
    if (iRequest.Parameters.empty() && !iRequest.Body.empty())
        for (const std::string& entry : SplitBodyParameters(iRequest.Body))
            request.Parameters->Add(entry);
    request.Format = FormatFromPath(request.Path, request.Resource);
    if (request.Format == rfNone) request.Format = FormatFromAccept(iRequest.Accept);

    const bool get = iRequest.Method == "GET";
    const bool post = iRequest.Method == "POST";
    // The plug-ins share one response, so what one of them writes without setting Handled is still
    // there for the next. Methods other than GET and POST call no plug-in.
    for (const TRef<IRESTPlugin>& plugin : GetPlugins()) {
        if ((get || post) && fEnabledPlugins->IndexOf(plugin->GetID()) >= 0) {
            if (get)
                plugin->HandleGET(request, response);
            else
                plugin->HandlePOST(request, response);
        }
        if (!response.Handled) continue;
        // A file answer goes out as 200 whatever code the plug-in set. The header carries the base
        // name alone, so the client does not see the server's directories.
        if (!response.FileName.empty()) {
            oAnswer.Status = 200;
            oAnswer.Headers.emplace_back("Content-Disposition",
                                         fmt::format("attachment; filename=\"{}\"", BaseName(response.FileName)));
            oAnswer.FileName = response.FileName;
        } else {
            oAnswer.Status = response.Code;
            oAnswer.ContentType = response.ContentType;
            oAnswer.Body = std::move(response.Text);
        }
        return;
    }
    oAnswer.Status = 404;
    oAnswer.Body = kNotFoundText;
}

} // namespace korvandi
