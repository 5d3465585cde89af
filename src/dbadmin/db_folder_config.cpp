/*
 * Loads and replaces the folder_config rows of one folder at the connection's station. Loading
 * spreads the rows over two named fields and a list of remaining pairs; saving deletes the stored
 * rows and inserts what it is given. To change one setting, a caller therefore loads the whole
 * configuration, edits it and saves it whole.
 */
#include "dbadmin/db_folder_config.h"

#include "core/object/base_list.h"
#include "database/korvandi_db.h"
#include "database/update_transaction.h"

namespace korvandi {

TDBFolderConfig LoadFolderConfig(IKorvandiDB& iDB, int iFolder) {
    const uint32_t station = iDB.GetStation();
    TReadBracket bracket(iDB);
    TRef<ISQLPreparedStatement> query = iDB.GetConnection()->PrepareStatement(
        "SELECT name, value FROM folder_config WHERE station=? AND folder=? ORDER BY name");
    query->SetInt(1, station);
    query->SetInt(2, iFolder);
    TDBFolderConfig config;
    for (TRef<ISQLResultSet> rows = query->ExecuteQuery(); rows->Next();) {
        const std::string name = rows->GetString(1);
        const std::string value = rows->GetString(2);
        // A name that is neither of the two known ones lands in Others, so a load followed by a
        // save writes it back unchanged.
        if (name == kFolderOpenerName)
            config.Opener = value;
        else if (name == kFolderCloserName)
            config.Closer = value;
        else
            config.Others.emplace_back(name, value);
    }
    return config;
}

void SaveFolderConfig(IKorvandiDB& iDB, int iFolder, const TDBFolderConfig& iConfig) {
    const uint32_t station = iDB.GetStation();
    InUpdateTransaction(iDB, [&](ISQLConnection& iConnection) {
        TRef<ISQLPreparedStatement> clear =
            iConnection.PrepareStatement("DELETE FROM folder_config WHERE station=? AND folder=?");
        clear->SetInt(1, station);
        clear->SetInt(2, iFolder);
        clear->ExecuteUpdate();
        TRef<ISQLPreparedStatement> insert = iConnection.PrepareStatement(
            "INSERT INTO folder_config (station, folder, name, value) VALUES (?, ?, ?, ?)");
        insert->SetInt(1, station);
        // Station and folder are bound once and stay bound; add changes only parameters 3 and 4
        // before each run.
        insert->SetInt(2, iFolder);
        const auto add = [&](const std::string& iName, const std::string& iValue) {
            insert->SetString(3, iName);
            insert->SetString(4, iValue);
            insert->ExecuteUpdate();
        };
        if (!iConfig.Opener.empty()) add(kFolderOpenerName, iConfig.Opener);
        if (!iConfig.Closer.empty()) add(kFolderCloserName, iConfig.Closer);
        // Others must not hold the opener or closer name, or that name would be inserted a second
        // time; loading never puts one there.
        for (const auto& [name, value] : iConfig.Others)
            add(name, value);
    });
}

} // namespace korvandi
