#include "database/sql_connection.h"

#include "database/sql_drivers.h"

namespace korvandi {

namespace {

constexpr std::string_view kURLPrefix = "zdbc:";
constexpr std::string_view kSQLiteProtocol = "sqlite-3";
constexpr std::string_view kPostgresProtocol = "postgresql";
constexpr std::string_view kODBCProtocol = "odbc";

// "postgresql", or with a server version: "postgresql-7", "postgresql-8" ...
// (libpq speaks to every one of them alike).
bool IsPostgresProtocol(std::string_view iProtocol) {
    if (iProtocol == kPostgresProtocol) return true;
    if (!iProtocol.starts_with(kPostgresProtocol) || iProtocol.size() < kPostgresProtocol.size() + 2 ||
        iProtocol[kPostgresProtocol.size()] != '-')
        return false;
    for (const char c : iProtocol.substr(kPostgresProtocol.size() + 1))
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

std::vector<TSQLDriverInfo> SQLDrivers() {
    return {{"sqlite", {std::string(kSQLiteProtocol)}},
            {"postgresql", {std::string(kPostgresProtocol)}},
            {"odbc", {std::string(kODBCProtocol)}}};
}

TRef<ISQLConnection> SQLConnect(const std::string& iURL, const std::string& iUser,
                                const std::string& iPassword) {
    const std::string_view url(iURL);
    if (!url.starts_with(kURLPrefix)) throw ESQLError("Unsupported database URL: " + iURL);
    std::string_view rest = url.substr(kURLPrefix.size());
    const size_t colon = rest.find(':');
    const std::string_view protocol = rest.substr(0, colon);
    if (colon != std::string_view::npos && protocol == kSQLiteProtocol)
        return ConnectSQLite(iURL, std::string(rest.substr(colon + 1)));
    if (colon != std::string_view::npos && protocol == kODBCProtocol && rest.substr(colon).starts_with(":///"))
        return ConnectODBC(iURL, std::string(rest.substr(colon + 4)), iUser, iPassword);
    if (colon != std::string_view::npos && IsPostgresProtocol(protocol) &&
        rest.substr(colon).starts_with("://")) {
        // host[:port]/database
        const std::string_view location = rest.substr(colon + 3);
        const size_t slash = location.find('/');
        const std::string_view server = location.substr(0, slash);
        TPostgresTarget target;
        if (slash != std::string_view::npos) target.Database = location.substr(slash + 1);
        // A bracketed IPv6 address keeps its colons.
        const size_t bracket = server.rfind(']');
        const size_t portColon = server.rfind(':');
        if (portColon != std::string_view::npos &&
            (bracket == std::string_view::npos || portColon > bracket)) {
            target.Host = server.substr(0, portColon);
            target.Port = server.substr(portColon + 1);
        } else {
            target.Host = server;
        }
        if (target.Host.size() > 2 && target.Host.front() == '[' && target.Host.back() == ']')
            target.Host = target.Host.substr(1, target.Host.size() - 2);
        return ConnectPostgres(iURL, target, iUser, iPassword);
    }
    throw ESQLError("Unsupported database protocol: " + std::string(protocol));
}

void BindVariant(ISQLPreparedStatement& iStatement, int iIndex, const TVariant& iValue) {
    switch (iValue.Kind()) {
    case TVariant::TKind::vkEmpty:
    case TVariant::TKind::vkNull:
        iStatement.SetNull(iIndex, stString);
        break;
    case TVariant::TKind::vkBoolean:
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

std::string NumberPlaceholders(std::string_view iSQL, int& oCount) {
    std::string result;
    result.reserve(iSQL.size() + 8);
    oCount = 0;
    size_t i = 0;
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
