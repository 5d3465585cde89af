#pragma once

// Creating, checking and upgrading the schema of the music database, and the
// security roles of its server back ends. The setup dialogs of the database
// connections call these on a connection with the login that may change the
// schema; nothing here shows a window.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/interface.h"

namespace korvandi {

class IDBTemplate;
class IInstanceData;
class ISQLConnection;

inline constexpr const char* kSelectDatabaseFileFirst = "Please select a database file first.";
inline constexpr const char* kDatabaseIDNotFound = "Database ID not found in config table.";
inline constexpr const char* kDatabaseIDRetrieved = "Database ID retrieved successfully.";
inline constexpr const char* kCannotRetrieveSchemaVersion = "Cannot retrieve schema version.";
inline constexpr const char* kSetupCompleted = "Setup completed successfully.";
inline constexpr const char* kSchemaUpToDate = "Your database schema is up to date.";
inline constexpr const char* kSchemaNeedsUpgrade = "Your database schema needs to be upgraded.";
inline constexpr const char* kSoftwareTooOld =
    "This software version is too old for database schema. Please upgrade the Korvandi software.";
inline constexpr const char* kErrorUpgrading = "Error upgrading to version %d: %s";
inline constexpr const char* kUpgradeCompleted = "Upgrade completed successfully.";
inline constexpr const char* kRolePermissionsSet = "Role permissions set successfully.";
inline constexpr const char* kRoleExists = "%s: already exists";
inline constexpr const char* kRoleCreated = "%s: created";

// The back-end suffixes of the resource names.
inline constexpr const char* kLiteSuffix = "lite";
inline constexpr const char* kProPGSuffix = "pro";
inline constexpr const char* kProMSSQLSuffix = "pro_mssql";

// How a server back end lists and makes roles, and where its grants are.
struct TRoleSettings {
    std::string RoleQuery;
    std::string CreateFormat; // "%s" takes the role name
    std::string PermissionResource;
};
TRoleSettings PGRoleSettings();
TRoleSettings MSSQLRoleSettings();

// The connection URLs of the setup dialogs.
std::string SQLiteSetupURL(const std::string& iFile);
std::string PGSetupURL(const std::string& iProtocol, const std::string& iHost, const std::string& iDatabase);
std::string MSSQLSetupURL(const std::string& iHost, const std::string& iDatabase);
// A PostgreSQL connection prepared like the back end's own sessions: statements
// commit as they run, strings keep their backslashes.
TRef<ISQLConnection> ConnectPGSetup(const std::string& iURL, const std::string& iUser, const std::string& iPassword);
// A SQL Server connection, each statement committed as it runs.
TRef<ISQLConnection> ConnectMSSQLSetup(const std::string& iURL, const std::string& iUser,
                                       const std::string& iPassword);

// 32 upper-case hexadecimal digits: eight random groups of four.
std::string NewDatabaseID();
// The value of the config row "dbid", or nothing without such a row.
std::optional<std::string> ReadDatabaseID(ISQLConnection& iConnection);
// The same; no row raises "Database ID not found in config table.".
std::string RetrieveDatabaseID(ISQLConnection& iConnection);

// Creates every table of the back end's schema with its one station "Default",
// then stores a new database ID (handed to iOnID as soon as it is stored) and
// the schema version. A database that has tables already fails at the first
// of them. Answers the ID.
std::string SetupSchema(ISQLConnection& iConnection, const std::string& iSuffix,
                        const std::function<void(const std::string&)>& iOnID = {});

// The schema version of the config row "schemaversion"; no row raises
// "Cannot retrieve schema version.", a text that is no number EConvertError.
int GetSchemaVersion(ISQLConnection& iConnection);

enum class TSchemaCheck { UpToDate, NeedsUpgrade, TooNew };
TSchemaCheck CheckSchemaVersion(int iVersion);
// The message of a check's outcome.
std::string SchemaCheckMessage(TSchemaCheck iCheck);

// A template of the old layout (version 16 and before: its slots in the
// tables templateitems and templateitem_attributes) read as a template
// object. An unknown id raises "Invalid ID: <id>".
TRef<IDBTemplate> RebuildTemplateXML(ISQLConnection& iConnection, const TRef<IInstanceData>& iInstance,
                                     int iTemplateID);

struct TSchemaUpgrade {
    // Opens a new setup connection.
    std::function<TRef<ISQLConnection>()> Connect;
    std::string Suffix;
    TRef<IInstanceData> Instance;
    // Each step runs inside one transaction with its version row (SQLite and
    // PostgreSQL); SQL Server runs the statements as they come.
    bool StepTransactions = true;
    // Told before the first step (0) and after each completed step (its version).
    std::function<void(int)> OnVersion;
    // The version to stop at: the current one but for tests of single steps.
    int TargetVersion = 0;
};
// Brings the schema up step by step: "db_upgrade_<v>" or, where there is no
// such script, "db_upgrade_<v>_<suffix>", then the version row; the step to 17
// also rewrites every template's slots as XML. A failing step raises
// "Error upgrading to version <v>: <message>"; the steps before it stay done,
// and (with step transactions) nothing of the failing one stays.
void UpgradeSchema(const TSchemaUpgrade& iUpgrade);

// The security roles of the server back ends, one per user level in their order.
std::vector<std::string> SecurityRoleNames();
// Creates the roles the server does not have yet; answers one line per role
// ("<role>: created" or "<role>: already exists"), each ended by a carriage return.
std::string CreateSecurityRoles(ISQLConnection& iConnection, const TRoleSettings& iSettings);
// Grants each role its rights from the permission list: "GRANT ALL" for the
// names of "<role>_ALL", "GRANT SELECT" for those of "<role>_SELECT". Revokes nothing.
void SetRolePermissions(ISQLConnection& iConnection, const TRoleSettings& iSettings);

// The stations, by idx: (idx, name).
std::vector<std::pair<int, std::string>> ReadStations(ISQLConnection& iConnection);
void AddStation(ISQLConnection& iConnection, const std::string& iName);

// Copies iSource to iTarget, which must not exist; false when the copy failed.
bool CopyDatabaseFile(const std::string& iSource, const std::string& iTarget);

} // namespace korvandi
