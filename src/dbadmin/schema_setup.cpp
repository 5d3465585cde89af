#include "dbadmin/schema_setup.h"

#include <filesystem>
#include <fmt/format.h>
#include <fmt/printf.h>
#include <map>
#include <random>
#include <sstream>

#include "core/base/enums_item.h"
#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/object/base_list.h"
#include "database/database_resources.h"
#include "database/db_template.h"
#include "database/korvandi_db.h"
#include "database/korvandi_db_pro.h"
#include "database/sql_connection.h"
#include "dbadmin/schema_script.h"

namespace korvandi {

namespace {

// The version whose step rewrites the templates from their old tables.
constexpr int kTemplateXMLVersion = 17;

void Run(ISQLConnection& iConnection, const std::string& iSQL) {
    iConnection.CreateStatement()->Execute(iSQL);
}

// The names of one key's value in a permission list ("key=name name ...").
std::vector<std::string> PermissionNames(const std::map<std::string, std::string>& iList, const std::string& iKey) {
    std::vector<std::string> names;
    const auto found = iList.find(iKey);
    if (found == iList.end()) return names;
    std::istringstream words(found->second);
    for (std::string word; words >> word;)
        names.push_back(word);
    return names;
}

struct TOldTemplateSlot {
    int Folder = 0;
    std::string ItemType;
    bool Fixed = false;
    bool Optional = false;
    int Pos = 0;
};

} // namespace

TRoleSettings PGRoleSettings() {
    return {"SELECT groname FROM pg_group", "CREATE ROLE %s NOLOGIN", "db_permissions_pg"};
}

TRoleSettings MSSQLRoleSettings() {
    return {"SELECT name FROM sysusers WHERE issqlrole=1", "CREATE ROLE %s", "db_permissions_mssql"};
}

std::string SQLiteSetupURL(const std::string& iFile) {
    return "zdbc:sqlite-3:" + iFile;
}

std::string PGSetupURL(const std::string& iProtocol, const std::string& iHost, const std::string& iDatabase) {
    return "zdbc:" + iProtocol + "://" + iHost + "/" + iDatabase;
}

std::string MSSQLSetupURL(const std::string& iHost, const std::string& iDatabase) {
    // The server back end's own ODBC connection string (FreeTDS).
    return "zdbc:odbc:///" + MSSQLConnectionString(iHost, iDatabase);
}

TRef<ISQLConnection> ConnectPGSetup(const std::string& iURL, const std::string& iUser, const std::string& iPassword) {
    TRef<ISQLConnection> connection = SQLConnect(iURL, iUser, iPassword);
    // Off without an isolation level: the driver starts no transaction of its
    // own, so each statement commits as it runs.
    connection->SetAutoCommit(false);
    connection->CreateStatement()->Execute("SET standard_conforming_strings TO off");
    return connection;
}

TRef<ISQLConnection> ConnectMSSQLSetup(const std::string& iURL, const std::string& iUser,
                                       const std::string& iPassword) {
    TRef<ISQLConnection> connection = SQLConnect(iURL, iUser, iPassword);
    connection->SetAutoCommit(true);
    return connection;
}

std::string NewDatabaseID() {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> group(0, 0xFFFF);
    std::string id;
    for (int i = 0; i < 8; ++i)
        id += fmt::format("{:04X}", group(random));
    return id;
}

std::optional<std::string> ReadDatabaseID(ISQLConnection& iConnection) {
    TRef<ISQLResultSet> rows =
        iConnection.CreateStatement()->ExecuteQuery("SELECT value FROM config WHERE name='dbid'");
    if (!rows->Next()) return std::nullopt;
    return rows->GetString(1);
}

std::string RetrieveDatabaseID(ISQLConnection& iConnection) {
    std::optional<std::string> id = ReadDatabaseID(iConnection);
    if (!id) throw EMessage(_(kDatabaseIDNotFound));
    return *id;
}

std::string SetupSchema(ISQLConnection& iConnection, const std::string& iSuffix,
                        const std::function<void(const std::string&)>& iOnID) {
    ExecuteScript(iConnection, "sql_schema_" + iSuffix);
    const std::string id = NewDatabaseID();
    TRef<ISQLPreparedStatement> insert = iConnection.PrepareStatement("INSERT INTO config VALUES(?, ?)");
    insert->SetString(1, "dbid");
    insert->SetString(2, id);
    insert->ExecuteUpdate();
    if (iOnID) iOnID(id);
    insert->SetString(1, "schemaversion");
    insert->SetString(2, std::to_string(kSchemaVersion));
    insert->ExecuteUpdate();
    return id;
}

int GetSchemaVersion(ISQLConnection& iConnection) {
    TRef<ISQLResultSet> rows =
        iConnection.CreateStatement()->ExecuteQuery("SELECT value FROM config WHERE name='schemaversion'");
    if (!rows->Next()) throw EMessage(_(kCannotRetrieveSchemaVersion));
    return StrToInt(rows->GetString(1));
}

TSchemaCheck CheckSchemaVersion(int iVersion) {
    return iVersion == kSchemaVersion ? TSchemaCheck::UpToDate
           : iVersion < kSchemaVersion ? TSchemaCheck::NeedsUpgrade
                                       : TSchemaCheck::TooNew;
}

std::string SchemaCheckMessage(TSchemaCheck iCheck) {
    switch (iCheck) {
    case TSchemaCheck::UpToDate: return _(kSchemaUpToDate);
    case TSchemaCheck::NeedsUpgrade: return _(kSchemaNeedsUpgrade);
    case TSchemaCheck::TooNew: break;
    }
    return _(kSoftwareTooOld);
}

TRef<IDBTemplate> RebuildTemplateXML(ISQLConnection& iConnection, const TRef<IInstanceData>& iInstance,
                                     int iTemplateID) {
    TRef<IDBTemplate> result = CreateDBTemplate(iInstance);
    TUpdateBracket bracket(*result);
    {
        TRef<ISQLPreparedStatement> query =
            iConnection.PrepareStatement("SELECT name, description FROM templates WHERE idx=?");
        query->SetInt(1, iTemplateID);
        TRef<ISQLResultSet> rows = query->ExecuteQuery();
        if (!rows->Next()) throw EMessage(fmt::sprintf(_(kInvalidTemplateID), iTemplateID));
        result->SetID(iTemplateID);
        result->SetName(rows->GetString(1));
        result->SetDescription(rows->GetString(2));
    }
    // Every slot is read before its filters: a query is read to its end
    // before the next one runs on the connection.
    std::vector<TOldTemplateSlot> slots;
    {
        TRef<ISQLPreparedStatement> query = iConnection.PrepareStatement(
            "SELECT folder, itemtype, fixed, optional, pos FROM templateitems WHERE template=? ORDER BY pos");
        query->SetInt(1, iTemplateID);
        TRef<ISQLResultSet> rows = query->ExecuteQuery();
        while (rows->Next())
            slots.push_back({rows->GetInt(1), rows->GetString(2), rows->GetInt(3) == 1, rows->GetInt(4) == 1,
                             rows->GetInt(5)});
    }
    TRef<ISQLPreparedStatement> filters = iConnection.PrepareStatement(
        "SELECT name, value FROM templateitem_attributes WHERE template=? AND pos=? ORDER BY name");
    for (const TOldTemplateSlot& slot : slots) {
        TRef<TRandomDBTemplateItem> item = CreateObject<TRandomDBTemplateItem>(iInstance);
        item->SetFolder(slot.Folder);
        item->SetItemType(StrToPlaylistItemType(slot.ItemType, pitUnknown));
        item->SetFixed(slot.Fixed);
        item->SetOptional(slot.Optional);
        filters->SetInt(1, iTemplateID);
        filters->SetInt(2, slot.Pos);
        TRef<ISQLResultSet> rows = filters->ExecuteQuery();
        TRef<IStrings> attributes = item->GetAttributes();
        while (rows->Next())
            attributes->SetValue(rows->GetString(1), rows->GetString(2));
        rows.Reset();
        result->Add(TRef<IInterface>(static_cast<IRandomDBTemplateItem*>(item.Get())));
    }
    return result;
}

void UpgradeSchema(const TSchemaUpgrade& iUpgrade) {
    const int target = iUpgrade.TargetVersion > 0 ? iUpgrade.TargetVersion : kSchemaVersion;
    TRef<ISQLConnection> connection = iUpgrade.Connect();
    TRef<ISQLPreparedStatement> setVersion = connection->PrepareStatement("UPDATE config SET value=? WHERE name=?");
    setVersion->SetString(2, "schemaversion");
    if (iUpgrade.OnVersion) iUpgrade.OnVersion(0);
    // Read on a connection of its own, which is gone before the first step writes.
    int version = GetSchemaVersion(*iUpgrade.Connect());
    while (version < target) {
        ++version;
        bool inTransaction = false;
        try {
            if (iUpgrade.StepTransactions) {
                Run(*connection, "BEGIN");
                inTransaction = true;
            }
            std::vector<TRef<IDBTemplate>> templates;
            if (version == kTemplateXMLVersion) {
                std::vector<int> ids;
                {
                    TRef<ISQLResultSet> rows = connection->CreateStatement()->ExecuteQuery("SELECT idx FROM templates");
                    while (rows->Next())
                        ids.push_back(rows->GetInt(1));
                }
                for (int id : ids)
                    templates.push_back(RebuildTemplateXML(*connection, iUpgrade.Instance, id));
            }
            std::string script = fmt::format("db_upgrade_{}", version);
            if (!FindDatabaseResource(script)) script = fmt::format("db_upgrade_{}_{}", version, iUpgrade.Suffix);
            ExecuteScript(*connection, script);
            setVersion->SetString(1, std::to_string(version));
            setVersion->ExecuteUpdate();
            if (version == kTemplateXMLVersion) {
                TRef<ISQLPreparedStatement> update =
                    connection->PrepareStatement("UPDATE templates SET xmldata=? WHERE idx=?");
                for (const TRef<IDBTemplate>& hourTemplate : templates) {
                    update->SetString(1, hourTemplate->GetXMLUTF8(ofNone, false));
                    update->SetInt(2, hourTemplate->GetID());
                    update->ExecuteUpdate();
                }
            }
            if (inTransaction) Run(*connection, "COMMIT");
        } catch (const std::exception& e) {
            const std::string message = fmt::sprintf(_(kErrorUpgrading), version, e.what());
            if (inTransaction) {
                try {
                    Run(*connection, "ROLLBACK");
                } catch (const std::exception&) {
                    // The connection is broken: the server drops the transaction itself.
                }
            }
            throw EMessage(message);
        }
        if (iUpgrade.OnVersion) iUpgrade.OnVersion(version);
    }
}

std::vector<std::string> SecurityRoleNames() {
    std::vector<std::string> names;
    for (int level = ulReadOnly; level <= ulAdmin; ++level)
        names.push_back(UserLevelRole(static_cast<TDBUserLevel>(level)));
    return names;
}

std::string CreateSecurityRoles(ISQLConnection& iConnection, const TRoleSettings& iSettings) {
    std::vector<std::string> existing;
    {
        TRef<ISQLResultSet> rows = iConnection.CreateStatement()->ExecuteQuery(iSettings.RoleQuery);
        while (rows->Next())
            existing.push_back(rows->GetString(1));
    }
    std::string report;
    for (const std::string& role : SecurityRoleNames()) {
        if (std::find(existing.begin(), existing.end(), role) != existing.end()) {
            report += fmt::sprintf(_(kRoleExists), role);
        } else {
            Run(iConnection, fmt::sprintf(iSettings.CreateFormat, role));
            report += fmt::sprintf(_(kRoleCreated), role);
        }
        report += '\r';
    }
    return report;
}

void SetRolePermissions(ISQLConnection& iConnection, const TRoleSettings& iSettings) {
    const std::optional<std::string_view> resource = FindDatabaseResource(iSettings.PermissionResource);
    if (!resource) throw EMessage(fmt::sprintf(_(kResourceNotFound), iSettings.PermissionResource));
    std::map<std::string, std::string> list;
    std::istringstream lines{std::string(*resource)};
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t equals = line.find('=');
        if (equals != std::string::npos) list[line.substr(0, equals)] = line.substr(equals + 1);
    }
    for (const std::string& role : SecurityRoleNames()) {
        for (const std::string& name : PermissionNames(list, role + "_ALL"))
            Run(iConnection, fmt::format("GRANT ALL ON {} TO {}", name, role));
        for (const std::string& name : PermissionNames(list, role + "_SELECT"))
            Run(iConnection, fmt::format("GRANT SELECT ON {} TO {}", name, role));
    }
}

std::vector<std::pair<int, std::string>> ReadStations(ISQLConnection& iConnection) {
    std::vector<std::pair<int, std::string>> stations;
    TRef<ISQLResultSet> rows = iConnection.CreateStatement()->ExecuteQuery("SELECT idx, name FROM stations ORDER BY idx");
    while (rows->Next())
        stations.emplace_back(rows->GetInt(1), rows->GetString(2));
    return stations;
}

void AddStation(ISQLConnection& iConnection, const std::string& iName) {
    TRef<ISQLPreparedStatement> insert = iConnection.PrepareStatement("INSERT INTO stations (name) VALUES (?)");
    insert->SetString(1, iName);
    insert->ExecuteUpdate();
}

bool CopyDatabaseFile(const std::string& iSource, const std::string& iTarget) {
    std::error_code error;
    return std::filesystem::copy_file(iSource, iTarget, std::filesystem::copy_options::none, error) && !error;
}

} // namespace korvandi
