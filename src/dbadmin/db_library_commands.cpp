/*
 * Carries out library tab work that needs no window: classifying file names, deleting folder
 * memberships and building file dialog filters from registered classes. The functions share no
 * state.
 */
#include "dbadmin/db_library_commands.h"

#include "core/base/strings_adapter.h"
#include "core/base/value_conversions.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/base_list.h"
#include "database/sql_connection.h"
#include "database/update_transaction.h"

namespace korvandi {

bool IsURLFileName(const std::string& iName) {
    return GetURLKind(iName) != 0;
}

void RemoveItemsFromFolder(IKorvandiDB& iDB, int iFolder, const std::vector<int>& iIDs) {
    InUpdateTransaction(iDB, [&](ISQLConnection& iConnection) {
        TRef<ISQLPreparedStatement> statement = iConnection.PrepareStatement(kRemoveFromFolderSQL);
        // One prepared statement serves all the ids; an id that is not in the folder matches no
        // row and changes nothing.
        for (const int id : iIDs) {
            statement->SetInt(1, id);
            statement->SetInt(2, iFolder);
            statement->ExecuteUpdate();
        }
    });
}

namespace {

// "*.csv" gives "csv"; the first pattern of a list counts.
std::string MaskExtension(const std::string& iMask) {
    // "*.csv;*.txt" is cut to "*.csv" and gives "csv", while "*.*" gives an empty string because
    // its extension is itself a wildcard.
    std::string mask = iMask.substr(0, iMask.find(';'));
    const size_t dot = mask.rfind('.');
    if (dot == std::string::npos) return {};
    mask = mask.substr(dot + 1);
    if (mask.find_first_of("*?") != std::string::npos) return {};
    return mask;
}

} // namespace

TDBFilterChoices CollectDBFilters(IFactory& iFactory, const TGUID& iIID) {
    TDBFilterChoices result;
    for (const TRef<IFactoryClass>& factoryClass : iFactory.GetClasses(iIID)) {
        const TRef<IFileStorageClass> storage = Supports<IFileStorageClass>(factoryClass);
        if (!storage) continue;
        const TRef<IStrings> types = storage->GetFileFilter();
        // Each file type adds one entry to all three members, repeating the class when it has
        // several types, so one index fits both vectors.
        for (int i = 0; i < types->GetCount(); ++i) {
            const std::string mask = types->GetValueFromIndex(i);
            result.Filter += types->GetName(i) + "|" + mask + "|";
            result.Classes.push_back(factoryClass);
            result.Extensions.push_back(MaskExtension(mask));
        }
    }
    // Drops the "|" left after the last mask; pop_back on an empty string would be undefined.
    if (!result.Filter.empty()) result.Filter.pop_back();
    return result;
}

} // namespace korvandi
