/*
 * Opens SQL connections from "zdbc:<protocol>:<rest>" URLs and holds helpers for filling and
 * rewriting statements. SQLConnect splits off the protocol, parses the remainder in the form that
 * protocol uses and passes the pieces to the matching driver's connect function; a URL that fits
 * no branch raises ESQLError. SQLDrivers describes the same drivers for listing. BindVariant and
 * NumberPlaceholders stand apart from connecting and keep no state.
 */
#include "database/sql_connection.h"

#include "database/sql_drivers.h"

#include <algorithm>
#include <cstdlib>

namespace korvandi {

namespace {

constexpr std::string_view kURLPrefix = "zdbc:";
constexpr std::string_view kSQLiteProtocol = "sqlite-3";
constexpr std::string_view kPostgresProtocol = "postgresql";
constexpr std::string_view kODBCProtocol = "odbc";
constexpr std::string_view kSociDriver = "soci";

// The SOCI back end a protocol is served by; empty for none.
std::string SociBackend(std::string_view iProtocol) {
    // Both names share one back end, but SQLConnect still checks the name in the URL against the
    // protocols SOCI offers.
    if (iProtocol == "mysql" || iProtocol == "mariadb") return "mysql";
    if (iProtocol == "firebird") return "firebird";
    return {};
}

struct TServerLocation {
    std::string Host;
    std::string Port;
    std::string Database;
    // name=value pairs after a "?" of the database part.
    std::vector<std::pair<std::string, std::string>> Parameters;
};

// "host[:port]/database[?name=value[&...]]"
TServerLocation ParseLocation(std::string_view iLocation, bool iParameters) {
    TServerLocation result;
    // The first slash ends the server part, so later ones, as in a socket path, stay in the
    // database part. Without a slash, the whole text is the server and the database stays empty.
    const size_t slash = iLocation.find('/');
    const std::string_view server = iLocation.substr(0, slash);
    if (slash != std::string_view::npos) {
        std::string_view database = iLocation.substr(slash + 1);
        // With iParameters false a "?" is an ordinary character of the database name.
        const size_t question = iParameters ? database.find('?') : std::string_view::npos;
        if (question != std::string_view::npos) {
            std::string_view rest = database.substr(question + 1);
            database = database.substr(0, question);
            // "connect_timeout=5&unix_socket=/tmp/s" gives two pairs. A name without "=" gets an
            // empty value, and "a=1&&b=2" yields a pair with an empty name in the middle. Values
            // are taken as written, with no percent decoding.
            while (!rest.empty()) {
                const size_t amp = rest.find('&');
                const std::string_view pair = rest.substr(0, amp);
                const size_t equals = pair.find('=');
                result.Parameters.emplace_back(std::string(pair.substr(0, equals)),
                                               equals == std::string_view::npos ? std::string()
                                                                                : std::string(pair.substr(equals + 1)));
                rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
            }
        }
        result.Database = database;
    }
    // A bracketed IPv6 address keeps its colons.
    const size_t bracket = server.rfind(']');
    // The last colon starts the port unless it lies inside brackets. In "[::1]:5432" the bracket
    // is at 4 and the colon at 5, so the port is "5432"; in "[::1]" the last colon is at 2, and
    // the whole text is the host.
    const size_t portColon = server.rfind(':');
    if (portColon != std::string_view::npos && (bracket == std::string_view::npos || portColon > bracket)) {
        result.Host = server.substr(0, portColon);
        result.Port = server.substr(portColon + 1);
    } else {
        result.Host = server;
    }
    // The brackets belong to the URL syntax, so the driver gets "::1" for "[::1]".
    if (result.Host.size() > 2 && result.Host.front() == '[' && result.Host.back() == ']')
        result.Host = result.Host.substr(1, result.Host.size() - 2);
    return result;
}

// Seconds as milliseconds; raises for anything but a positive whole number.
uint64_t LimitMs(const std::string& iName, const std::string& iValue) {
    char* end = nullptr;
    const unsigned long long seconds = std::strtoull(iValue.c_str(), &end, 10);
    // "5" gives 5000, while "5s" fails because parsing stops at the "s". The upper bound of one
    // day also catches "-5", which strtoull wraps to a huge number, and keeps the multiplication
    // below from overflowing.
    if (iValue.empty() || *end != 0 || seconds == 0 || seconds > 86400)
        throw ESQLError("Invalid value of " + iName + ": " + iValue);
    return seconds * 1000;
}

// "postgresql", or with a server version: "postgresql-7", "postgresql-8" ...
// (libpq speaks to every one of them alike).
bool IsPostgresProtocol(std::string_view iProtocol) {
    if (iProtocol == kPostgresProtocol) return true;
    // At least a hyphen and one digit must follow the name: "postgresql-8" passes, "postgresql-"
    // is too short, and "postgresql-8.1" fails at the dot. The length test must precede the
    // indexing.
    if (!iProtocol.starts_with(kPostgresProtocol) || iProtocol.size() < kPostgresProtocol.size() + 2 ||
        iProtocol[kPostgresProtocol.size()] != '-')
        return false;
    for (const char c : iProtocol.substr(kPostgresProtocol.size() + 1))
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

std::vector<TSQLDriverInfo> SQLDrivers() {
    std::vector<TSQLDriverInfo> drivers = {{"sqlite", {std::string(kSQLiteProtocol)}},
                                           {"postgresql", {std::string(kPostgresProtocol)}},
                                           {"odbc", {std::string(kODBCProtocol)}}};
    // SOCI is listed only when it offers at least one protocol, so the list has three or four
    // entries.
    if (std::vector<std::string> protocols = SociProtocols(); !protocols.empty())
        drivers.push_back({std::string(kSociDriver), std::move(protocols)});
    return drivers;
}

TRef<ISQLConnection> SQLConnect(const std::string& iURL, const std::string& iUser,
                                const std::string& iPassword) {
    const std::string_view url(iURL);
    if (!url.starts_with(kURLPrefix)) throw ESQLError("Unsupported database URL: " + iURL);
    // These views point into iURL, which outlives them; pieces are copied to strings where a
    // driver takes them.
    std::string_view rest = url.substr(kURLPrefix.size());
    const size_t colon = rest.find(':');
    // With no colon the protocol is all of the rest. The branches below test for that case before
    // using colon as an offset, because substr from npos would throw std::out_of_range.
    const std::string_view protocol = rest.substr(0, colon);
    // Everything after the protocol's colon is the file, so "zdbc:sqlite-3:C:/a.db" opens
    // "C:/a.db" with its own colon intact.
    if (colon != std::string_view::npos && protocol == kSQLiteProtocol)
        return ConnectSQLite(iURL, std::string(rest.substr(colon + 1)));
    if (colon != std::string_view::npos && protocol == kODBCProtocol && rest.substr(colon).starts_with(":///"))
        return ConnectODBC(iURL, std::string(rest.substr(colon + 4)), iUser, iPassword);
    if (colon != std::string_view::npos && IsPostgresProtocol(protocol) &&
        rest.substr(colon).starts_with("://")) {
        // host[:port]/database
        const TServerLocation location = ParseLocation(rest.substr(colon + 3), false);
        TPostgresTarget target{location.Host, location.Port, location.Database};
        return ConnectPostgres(iURL, target, iUser, iPassword);
    }
    if (const std::string backend = colon == std::string_view::npos ? std::string() : SociBackend(protocol);
        !backend.empty() && rest.substr(colon).starts_with("://")) {
        // A protocol that SociBackend knows may still not be offered by SOCI here; that gets its
        // own error instead of "Unsupported".
        const std::vector<std::string> offered = SociProtocols();
        if (std::find(offered.begin(), offered.end(), protocol) == offered.end())
            throw ESQLError("No driver for the database protocol: " + std::string(protocol));
        // host[:port]/database[?connect_timeout=s&read_timeout=s&unix_socket=path]
        const TServerLocation location = ParseLocation(rest.substr(colon + 3), true);
        TSociTarget target;
        target.Backend = backend;
        target.Host = location.Host;
        target.Port = location.Port;
        target.Database = location.Database;
        // An unknown name raises, so a misspelt limit is not silently dropped. If a name is
        // repeated, the last value wins.
        for (const auto& [name, value] : location.Parameters) {
            if (name == "connect_timeout")
                target.ConnectLimitMs = LimitMs(name, value);
            else if (name == "read_timeout")
                target.CallLimitMs = LimitMs(name, value);
            else if (name == "unix_socket")
                target.Socket = value;
            else
                throw ESQLError("Unknown parameter of the database URL: " + name);
        }
        return ConnectSoci(iURL, target, iUser, iPassword);
    }
    // Also reached by a known protocol whose rest has the wrong form, such as "zdbc:odbc:music".
    throw ESQLError("Unsupported database protocol: " + std::string(protocol));
}

void BindVariant(ISQLPreparedStatement& iStatement, int iIndex, const TVariant& iValue) {
    switch (iValue.Kind()) {
    case TVariant::TKind::vkEmpty:
    case TVariant::TKind::vkNull:
        // The statement wants a type even for a null, and an empty variant carries none, so string
        // is used.
        iStatement.SetNull(iIndex, stString);
        break;
    case TVariant::TKind::vkBoolean:
        // Booleans are stored as the integers 1 and 0.
        iStatement.SetInt(iIndex, iValue.AsBoolean() ? 1 : 0);
        break;
    case TVariant::TKind::vkInteger:
        iStatement.SetInt(iIndex, iValue.AsInteger());
        break;
    case TVariant::TKind::vkDouble:
        iStatement.SetFloat(iIndex, static_cast<float>(iValue.AsDouble()));
        break;
    case TVariant::TKind::vkDateTime:
        iStatement.SetTimestamp(iIndex, iValue.AsDouble());
        break;
    case TVariant::TKind::vkString:
        iStatement.SetString(iIndex, iValue.AsString());
        break;
    default:
        throw ESQLError("Cannot bind this kind of value to parameter " + std::to_string(iIndex));
    }
}

// Rewrites "?" placeholders as "$1", "$2" and so on, leaving quoted text and comments alone. "a =
// ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2" with oCount 2.
std::string NumberPlaceholders(std::string_view iSQL, int& oCount) {
    std::string result;
    result.reserve(iSQL.size() + 8);
    oCount = 0;
    size_t i = 0;
    // Copies from i through the end mark and moves i past it. If the mark is missing, the rest of
    // the text is copied, so an unclosed quote or comment ends the loop.
    const auto copyUntil = [&](std::string_view iEnd) {
        const size_t end = iSQL.find(iEnd, i);
        const size_t stop = end == std::string_view::npos ? iSQL.size() : end + iEnd.size();
        result.append(iSQL.substr(i, stop - i));
        i = stop;
    };
    while (i < iSQL.size()) {
        const char c = iSQL[i];
        if (c == '\'' || c == '"') {
            // A doubled quote inside closes and opens again: the same text.
            result += c;
            ++i;
            // The opening quote is already copied and skipped, or the search would find it as its
            // own end. The view on it makes a single quote close only with a single quote, and a
            // double with a double.
            copyUntil(std::string_view(&iSQL[i - 1], 1));
        } else if (c == '-' && i + 1 < iSQL.size() && iSQL[i + 1] == '-') {
            copyUntil("\n");
        } else if (c == '/' && i + 1 < iSQL.size() && iSQL[i + 1] == '*') {
            result += "/*";
            i += 2;
            copyUntil("*/");
        } else if (c == '?') {
            result += '$' + std::to_string(++oCount);
            ++i;
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

} // namespace korvandi
