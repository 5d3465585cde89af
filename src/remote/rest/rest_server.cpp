/*
 * Turns HTTP requests into plug-in calls and plug-in responses into HTTP answers, behind a check
 * of Basic credentials. Activation makes the plug-in objects, then starts a server whose three
 * callbacks lead back here: one sets when a login may be checked, one admits or refuses, one
 * serves. Serving parses path, parameters and wanted format into a request record, offers it to
 * the enabled plug-ins until one handles it, and finishes the answer for sending. Accounts and
 * settings come from the configuration. Callbacks run on connection threads, so scalar settings
 * are atomics and the plug-in list is copied under a lock.
 */
#include "remote/rest/rest_server.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "core/base/regular_file.h"
#include "core/base/system_log.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "platform/exception.h"

namespace korvandi {

const TClassInfo TRESTRemote::ClassInfo =
    TBaseRemote::RemoteClassInfo<TRESTRemote>("TRESTRemote", "REST", kRESTRemoteDescription);

namespace {

constexpr std::string_view kBasicScheme = "Basic";


// The result is a view into iText, so the text behind it must outlive it. Text of blanks alone
// gives an empty view.
std::string_view TrimBlanks(std::string_view iText) {
    const size_t first = iText.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = iText.find_last_not_of(" \t");
    return iText.substr(first, last - first + 1);
}

// The weight of a q value: the integer part of 1000 times the number, held
// within the int range; text that is no number weighs 0.
int QualityWeight(std::string_view iText) {
    std::string text(TrimBlanks(iText));
    std::replace(text.begin(), text.end(), ',', '.');
    if (text.empty()) return 0;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be a number, so "0.5x" weighs 0. NaN is dropped here because it would
    // pass both range checks below and reach the cast, which is undefined for it.
    if (end != text.c_str() + text.size() || std::isnan(value)) return 0;
    // "0.5" becomes 500. Infinity stays infinite through trunc and is caught by the range checks,
    // which must come before the cast to int.
    const double weight = std::trunc(value * 1000.0);
    if (weight >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (weight <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(weight);
}

// Splits an entry of the Accept header as "(.*);\s*q=(.*)" does: at the last
// ";" followed by blanks and "q=".
bool SplitQuality(std::string_view iEntry, std::string_view& oType, std::string_view& oQuality) {
    // Runs from the end so that the last matching ";" wins: "text/html;level=1;q=0.4" gives the
    // type "text/html;level=1" and the quality "0.4". An earlier "q=" stays part of the type.
    for (size_t i = iEntry.size(); i-- > 0;) {
        if (iEntry[i] != ';') continue;
        size_t j = i + 1;
        while (j < iEntry.size() && (iEntry[j] == ' ' || iEntry[j] == '\t' || iEntry[j] == '\r' ||
                                     iEntry[j] == '\n' || iEntry[j] == '\f' || iEntry[j] == '\v'))
            ++j;
        // j is at most the entry's size here, where substr returns an empty view rather than
        // throwing, so a trailing ";" simply does not match.
        if (iEntry.substr(j, 2) == "q=") {
            oType = iEntry.substr(0, i);
            oQuality = iEntry.substr(j + 2);
            return true;
        }
    }
    return false;
}

// Goes by the lower-cased text after the last dot: "Song.MP3" gives "audio/mpeg". A name without a
// dot, or with an extension missing from the table, falls back to the generic binary type.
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

// Cuts at the last slash of either kind, so Windows and POSIX paths both lose their folders.
std::string BaseName(const std::string& iPath) {
    const size_t slash = iPath.find_last_of("/\\");
    return slash == std::string::npos ? iPath : iPath.substr(slash + 1);
}

} // namespace

bool ConstantTimeEqual(std::string_view iA, std::string_view iB) {
    const size_t length = std::max(iA.size(), iB.size());
    // Unequal lengths must count from the start: the loop pads the shorter text with zeros, so
    // "ab" and "ab" followed by a NUL byte would otherwise compare equal.
    unsigned char difference = iA.size() == iB.size() ? 0 : 1;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char a = i < iA.size() ? static_cast<unsigned char>(iA[i]) : 0;
        const unsigned char b = i < iB.size() ? static_cast<unsigned char>(iB[i]) : 0;
        // Differences are gathered instead of returning at the first one; an early exit would let
        // the run time tell how many leading characters match.
        difference |= static_cast<unsigned char>(a ^ b);
    }
    return difference == 0;
}

// A name as it may go into the log: control characters shown as "?", long
// names cut.
std::string LoggableName(std::string_view iName) {
    constexpr size_t kMaxLength = 64;
    std::string name;
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and turning
    // into "?". The cut is made in bytes, so a shortened name has 64 of them plus the dots.
    for (const char c : iName.substr(0, kMaxLength))
        name += static_cast<unsigned char>(c) < ' ' || c == '\x7f' ? '?' : c;
    if (iName.size() > kMaxLength) name += "...";
    return name;
}

// --- the HTTP layer ------------------------------------------------------------

THTTPAnswer RESTFailureAnswer(const std::exception& iError) {
    THTTPAnswer answer;
    answer.Status = 500;
    answer.ContentType = "text/plain";
    answer.Body = iError.what();
    return answer;
}

// The 401 case comes first and replaces any body. An answer with neither a 401 nor a file name
// passes through unchanged.
THTTPAnswer RESTAnswerToWire(THTTPAnswer iAnswer) {
    if (iAnswer.Status == 401) {
        iAnswer.Headers.emplace_back("WWW-Authenticate", "Basic realm=\"" + iAnswer.Realm + "\"");
        iAnswer.ContentType = "text/plain";
        iAnswer.Body = kUnauthorizedText;
    } else if (!iAnswer.FileName.empty()) {
        // Only a regular file is sent: a named pipe or a device would hold the answer.
        std::optional<std::string> content;
        // A thrown error and an empty result both leave content unset and end in the same 500. An
        // existing but empty file does set it, and goes out with an empty body.
        try {
            content = ReadRegularFile(iAnswer.FileName);
        } catch (const std::exception&) {
        }
        if (!content) {
            // A fresh answer is built so that the attachment header set for the file does not go
            // out with the error text.
            THTTPAnswer failed;
            failed.Status = 500;
            failed.ContentType = "text/plain";
            failed.Body = "File not found";
            return failed;
        }
        iAnswer.ContentType = ContentTypeOfFile(iAnswer.FileName);
        iAnswer.Body = std::move(*content);
    }
    return iAnswer;
}

// --- helpers -------------------------------------------------------------------------

TRESTRequest MakeRESTRequest(const THTTPRequest& iRequest) {
    TRESTRequest request;
    request.Path = iRequest.Path;
    request.Parameters = TStringsAdapter::CreateEmpty();
    for (const auto& [name, value] : iRequest.Parameters)
        request.Parameters->Add(name + "=" + value);
    if (iRequest.Parameters.empty() && !iRequest.Body.empty())
        for (const std::string& entry : SplitBodyParameters(iRequest.Body))
            request.Parameters->Add(entry);
    request.Format = FormatFromPath(request.Path, request.Resource);
    // The extension outranks the header: "/list.json" with an Accept of "text/xml" still gives
    // rfJSON. Accept decides only when the path has no known extension.
    if (request.Format == rfNone) request.Format = FormatFromAccept(iRequest.Accept);
    return request;
}

THTTPAnswer RESTResponseAnswer(TRESTResponse iResponse) {
    THTTPAnswer answer;
    // A file name outranks the rest of the response: its code, text and content type are ignored
    // and the status is 200. Only the name is passed on; RESTAnswerToWire reads the file and picks
    // its type.
    if (!iResponse.FileName.empty()) {
        answer.Status = 200;
        answer.Headers.emplace_back("Content-Disposition",
                                    fmt::format("attachment; filename=\"{}\"", BaseName(iResponse.FileName)));
        answer.FileName = iResponse.FileName;
    } else {
        answer.Status = iResponse.Code;
        answer.ContentType = std::move(iResponse.ContentType);
        answer.Body = std::move(iResponse.Text);
    }
    return answer;
}

bool SplitBasicCredentials(const std::string& iAuthorization, std::string& oUser, std::string& oPassword) {
    const std::string_view header = TrimBlanks(iAuthorization);
    const size_t blank = header.find(' ');
    if (blank == std::string_view::npos || !SameText(header.substr(0, blank), kBasicScheme)) return false;
    const std::string decoded = DecodeBase64(TrimBlanks(header.substr(blank + 1)));
    // Splits at the first colon, so a password may contain colons but a user name may not:
    // "ann:a:b" gives "ann" and "a:b". The outputs are written only on success.
    const size_t colon = decoded.find(':');
    if (colon == std::string::npos) return false;
    oUser = decoded.substr(0, colon);
    oPassword = decoded.substr(colon + 1);
    return true;
}

std::string RESTPasswordHash(const std::string& iUser, const std::string& iPassword) {
    // The numbered password keys in the configuration hold this result, so changing the salt or
    // the order of the parts would make the stored accounts stop matching.
    return MD5OfString(iUser + kPasswordSalt + iPassword);
}

TRESTFormat FormatFromPath(const std::string& iPath, std::string& oResource) {
    const size_t dot = iPath.find_last_of('.');
    if (dot == std::string::npos) {
        oResource = iPath;
        return rfNone;
    }
    // The extension is cut off even when it names no known format: "/song.mp3" gives the resource
    // "/song" and rfNone. The comparison below is case-sensitive.
    oResource = iPath.substr(0, dot);
    const std::string_view extension = std::string_view(iPath).substr(dot);
    if (extension == ".xml") return rfXML;
    if (extension == ".json") return rfJSON;
    return rfNone;
}

// Picks the heaviest entry that names XML or JSON. For "text/html, application/json;q=0.5,
// text/xml;q=0.9" the weights are 1000, 500 and 900; after sorting, text/html matches nothing and
// text/xml gives rfXML. The entries are views into iAccept, which outlives them. An empty header
// yields one empty entry and so rfNone.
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
    // The sort has to be stable: among entries of equal weight, the one the client wrote first
    // wins.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Weight > b.Weight; });
    for (const TEntry& entry : entries) {
        if (entry.Type == "text/xml" || entry.Type == "application/xml") return rfXML;
        if (entry.Type == "application/json") return rfJSON;
    }
    return rfNone;
}

// Quotes are dropped and only switch splitting off and on: a=1&b="x y" gives "a=1" and "b=x y". An
// unclosed quote runs to the end of the body.
std::vector<std::string> SplitBodyParameters(const std::string& iBody) {
    std::vector<std::string> entries;
    std::string current;
    bool quoted = false;
    // Tells an entry that is empty from no entry at all: a pair of quotes with nothing inside
    // gives an empty entry, while "&&" or a run of blanks gives none.
    bool any = false;
    for (const char c : iBody) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == '&' || static_cast<unsigned char>(c) <= ' ')) {
            if (any) entries.push_back(std::move(current));
            // The string may have just been moved from, which leaves its content unspecified;
            // clearing it makes it usable for the next entry.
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

void TRESTRemote::SetPort(uint16_t iValue) {
    TUpdateBracket bracket(*this);
    // exchange returns the old value, so setting the same port again flags no change. A running
    // server keeps its port; the new one is read by the next DoActivate.
    if (fPort.exchange(iValue, std::memory_order_relaxed) != iValue) AddChangeFlags(kAllChangeFlags);
}

void TRESTRemote::SetAnonymousAccess(bool iValue) {
    TUpdateBracket bracket(*this);
    // Unlike the port, this takes effect with the next request, since Authenticate reads it each
    // time.
    if (fAnonymousAccess.exchange(iValue, std::memory_order_relaxed) != iValue) AddChangeFlags(kAllChangeFlags);
}

void TRESTRemote::SetBindAddress(const std::string& iValue) {
    std::lock_guard lock(fPluginsLock);
    fBindAddress = iValue;
}

std::vector<TRef<IRESTPlugin>> TRESTRemote::GetPlugins() {
    // Hands out a copy, so Dispatch can call plug-ins without holding the lock while an activation
    // swaps the list.
    std::lock_guard lock(fPluginsLock);
    return fPlugins;
}

void TRESTRemote::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    const int32_t port = config.ReadInteger(iCategory, iSection, kRESTPortKey, GetPort());
    // Checked before the cast, which would wrap 70000 to 4464. Throwing here also leaves the
    // account list as it was, because it is cleared only afterwards.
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
    // The unnumbered key holds the password itself and is hashed on loading; the numbered keys
    // below already hold hashes and are taken as they are.
    if (!legacyUser.empty())
        setAccount(legacyUser,
                   RESTPasswordHash(legacyUser, config.ReadString(iCategory, iSection, kRESTLegacyPasswordKey, "")));
    // Numbers must run from 0 without a gap: with User0, User1 and User3, the loop ends at the
    // missing User2 and never reads User3.
    for (int n = 0;; ++n) {
        const std::string user = config.ReadString(iCategory, iSection, fmt::sprintf(kRESTUserKey, n), "");
        if (user.empty()) break;
        setAccount(user, config.ReadString(iCategory, iSection, fmt::sprintf(kRESTPasswordKey, n), ""));
    }
    fAnonymousAccess.store(config.ReadOnOff(iCategory, iSection, kRESTAnonymousAccessKey, GetAnonymousAccess()),
                           std::memory_order_relaxed);
    // The current list is the default, so a missing key leaves the enabled plug-ins as they are.
    fEnabledPlugins->SetCommaText(
        config.ReadString(iCategory, iSection, kRESTEnabledPluginsKey, fEnabledPlugins->GetCommaText()));
}

void TRESTRemote::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    config.WriteInteger(iCategory, iSection, kRESTPortKey, GetPort());
    const int count = fUsers->GetCount();
    // Writes accounts under consecutive numbers from 0, as the loop in DoLoadConfig expects.
    for (int n = 0; n < count; ++n) {
        config.WriteString(iCategory, iSection, fmt::sprintf(kRESTUserKey, n), fUsers->GetName(n));
        config.WriteString(iCategory, iSection, fmt::sprintf(kRESTPasswordKey, n), fUsers->GetValueFromIndex(n));
    }
    config.WriteOnOff(iCategory, iSection, kRESTAnonymousAccessKey, GetAnonymousAccess());
    config.WriteString(iCategory, iSection, kRESTEnabledPluginsKey, fEnabledPlugins->GetCommaText());
}

void TRESTRemote::DoActivate() {
    // The objects are made before the lock is taken, so no factory or plug-in code runs under it.
    std::vector<TRef<IRESTPlugin>> plugins;
    if (IFactory* factory = GetInstance()->GetFactory())
        for (const TRef<IFactoryClass>& plugin : factory->GetClasses(IRESTPlugin::IID))
            if (TRef<IRESTPlugin> object = Supports<IRESTPlugin>(plugin->CreateInstance(GetInstance())))
                plugins.push_back(object);
    std::string host;
    {
        std::lock_guard lock(fPluginsLock);
        fPlugins = std::move(plugins);
        host = fBindAddress;
    }
    // The old server has to go before a new one is made, since both may want the same port.
    StopServer();
    THTTPServer::THandler handler;
    handler.Delay = [this](const THTTPRequest& iRequest) { return LoginTurn(iRequest); };
    // Authenticate sets only the status and the realm of a refusal, so the challenge header and
    // the text are added here.
    handler.Admit = [this](const THTTPRequest& iRequest, THTTPAnswer& oAnswer) {
        const bool admitted = Authenticate(iRequest, oAnswer);
        if (!admitted) oAnswer = RESTAnswerToWire(std::move(oAnswer));
        return admitted;
    };
    // An exception from a plug-in ends here as a 500 answer. Assigning a new answer discards
    // whatever Dispatch had filled in.
    handler.Serve = [this](const THTTPRequest& iRequest) {
        THTTPAnswer answer;
        try {
            Dispatch(iRequest, answer);
        } catch (const std::exception& e) {
            answer = RESTFailureAnswer(e);
        }
        return RESTAnswerToWire(std::move(answer));
    };
    fServer = std::make_unique<THTTPServer>(host, GetPort(), std::move(handler));
    // With a configured port of 0 the real number is known only once the server exists, so it is
    // taken from there.
    fListeningPort.store(fServer->Port(), std::memory_order_release);
    if (GetAnonymousAccess()) SystemLog(lcWarning, fmt::sprintf(_(kAnonymousAccessWarning), GetPort()));
}

void TRESTRemote::DoDeactivate() {
    StopServer();
}

void TRESTRemote::StopServer() {
    // The port is withdrawn first, so that GetListeningPort does not report a server that is being
    // taken down. Calling this with no server running does no harm.
    fListeningPort.store(0, std::memory_order_release);
    fServer.reset();
}

void TRESTRemote::BeforeDestruction() {
    TBaseRemote::BeforeDestruction();
    // The server's callbacks hold a plain pointer to this object, so the server must be gone
    // before the members they use are destroyed.
    StopServer();
}

// Without an Authorization header the anonymous setting alone decides. With one, the credentials
// must be right, even when anonymous access is on. A malformed header counts as a failed login
// with an empty name.
bool TRESTRemote::Authenticate(const THTTPRequest& iRequest, THTTPAnswer& oAnswer) {
    bool passed = false;
    std::string user;
    if (iRequest.Authorization.empty()) {
        passed = GetAnonymousAccess();
    } else {
        std::string password;
        if (SplitBasicCredentials(iRequest.Authorization, user, password)) {
            const std::string sent = RESTPasswordHash(user, password);
            const int index = fUsers->IndexOfName(user);
            // Compared whether or not the account exists.
            const std::string stored = index >= 0 ? fUsers->GetValueFromIndex(index) : std::string(32, '-');
            passed = ConstantTimeEqual(stored, sent) && index >= 0;
        }
    }
    const uint16_t listening = GetListeningPort();
    // The configured port stands in while no listening port is published, as when a request
    // arrives before DoActivate has stored it.
    const int port = listening ? listening : GetPort();
    // Requests without credentials leave the login guard alone: they neither clear an address's
    // failures nor add to them.
    if (!iRequest.Authorization.empty()) {
        if (passed) {
            fLoginGuard.Passed(iRequest.Address);
        } else {
            fLoginGuard.Failed(iRequest.Address, std::chrono::steady_clock::now());
            SystemLog(lcWarning, fmt::sprintf(_(kFailedLoginMessage), port, LoggableName(user), iRequest.Address));
        }
    }
    if (!passed) {
        oAnswer.Status = 401;
        oAnswer.Realm = fmt::sprintf(kRESTRealmFormat, GetInstance()->GetProductName(), port);
    }
    oAnswer.Unauthenticated = passed && iRequest.Authorization.empty();
    return passed;
}

// Runs the check and the dispatch in one call, without the LoginTurn delay. The answer is not yet
// in its final form: a 401 lacks its challenge and a file is only named, until RESTAnswerToWire
// has run.
THTTPAnswer TRESTRemote::HandleRequest(const THTTPRequest& iRequest) {
    THTTPAnswer answer;
    try {
        if (!Authenticate(iRequest, answer)) return answer;
        Dispatch(iRequest, answer);
    } catch (const std::exception& e) {
        answer = RESTFailureAnswer(e);
    }
    return answer;
}

std::optional<std::chrono::steady_clock::time_point> TRESTRemote::LoginTurn(const THTTPRequest& iRequest) {
    const auto now = std::chrono::steady_clock::now();
    // Only a request that sends credentials can guess a password.
    if (iRequest.Authorization.empty()) return now;
    return fLoginGuard.TakeTurn(iRequest.Address, now);
}

void TRESTRemote::Dispatch(const THTTPRequest& iRequest, THTTPAnswer& oAnswer) {
    const TRESTRequest request = MakeRESTRequest(iRequest);
    TRESTResponse response;
    const bool get = iRequest.Method == "GET";
    const bool post = iRequest.Method == "POST";
    for (const TRef<IRESTPlugin>& plugin : GetPlugins()) {
        // The enabled list is consulted for each request, so a change to it needs no new
        // activation. Methods other than GET and POST are offered to no plug-in.
        if ((get || post) && fEnabledPlugins->IndexOf(plugin->GetID()) >= 0) {
            if (get)
                plugin->HandleGET(request, response);
            else
                plugin->HandlePOST(request, response);
        }
        // The first plug-in to mark the response as handled ends the search; later ones are not
        // asked. When none does, the 404 below is the answer.
        if (!response.Handled) continue;
        oAnswer = RESTResponseAnswer(std::move(response));
        return;
    }
    oAnswer.Status = 404;
    oAnswer.Body = kNotFoundText;
}

} // namespace korvandi
