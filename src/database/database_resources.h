#pragma once

// The texts compiled into the music database library: the schema scripts
// "SQL_SCHEMA_LITE" (SQLite), "SQL_SCHEMA_PRO" (PostgreSQL) and
// "SQL_SCHEMA_PRO_MSSQL" (SQL Server), the upgrade steps "DB_UPGRADE_<version>"
// (every back end) or "DB_UPGRADE_<version>_LITE" / "_PRO", and the grants of
// the security roles "DB_PERMISSIONS_PG" and "DB_PERMISSIONS_MSSQL", kept as
// files under src/database/resources/.

#include <optional>
#include <string_view>
#include <vector>

namespace korvandi {

inline constexpr const char* kSchemaLiteResource = "SQL_SCHEMA_LITE";
inline constexpr const char* kSchemaProResource = "SQL_SCHEMA_PRO";
inline constexpr const char* kSchemaProMSSQLResource = "SQL_SCHEMA_PRO_MSSQL";

struct TDatabaseResource {
    std::string_view Name;
    std::string_view Text;
};

// Every compiled-in text, by name.
const std::vector<TDatabaseResource>& DatabaseResources();
// The text of the resource, its name compared without regard to case.
std::optional<std::string_view> FindDatabaseResource(std::string_view iName);

} // namespace korvandi
