#pragma once

// The SQL layer's back ends, for the layer's own use (sql_connection.h is the
// interface everyone else takes).

#include <string>
#include <string_view>

#include "database/sql_connection.h"

namespace korvandi {

TRef<ISQLConnection> ConnectSQLite(const std::string& iURL, const std::string& iFilename);

struct TPostgresTarget {
    std::string Host;
    std::string Port;
    std::string Database;
};
TRef<ISQLConnection> ConnectPostgres(const std::string& iURL, const TPostgresTarget& iTarget,
                                     const std::string& iUser, const std::string& iPassword);

// Binds a variant by its kind.
void BindVariant(ISQLPreparedStatement& iStatement, int iIndex, const TVariant& iValue);

// The text with every "?" outside quoted texts, quoted names and comments
// numbered "$1", "$2", ... for PostgreSQL; oCount receives the number.
std::string NumberPlaceholders(std::string_view iSQL, int& oCount);

} // namespace korvandi
