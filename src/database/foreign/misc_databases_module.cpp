#include "database/foreign/misc_databases_module.h"

#include "core/base/translate.h"
#include "core/contracts/database_contracts.h"
#include "core/object/factory.h"
#include "database/foreign/itunes_database.h"
#include "database/foreign/playlist_database.h"

namespace korvandi {

const TClassInfo TMiscDatabasesModule::ClassInfo = TClassInfo::Of<TMiscDatabasesModule>("TMiscDatabasesModule");

std::string TMiscDatabasesModule::GetDescription() {
    return _(kMiscDatabasesModuleDescription);
}

// The database classes, then their dialogs (entered by the windows library,
// which this library cannot reach, in the order of the commented lines).
void TMiscDatabasesModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    factory.RegisterClass(IDatabase::IID, TOnTheFlyDatabase::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IDatabase::IID, TiTunesDatabase::ClassInfo.GetFactoryClass(), 0);
    // Windows library: kConfigFormCategory, TOnTheFlyDatabaseConfigForm
    // Windows library: kConfigFormCategory, TiTunesDatabaseConfigForm
}

} // namespace korvandi
