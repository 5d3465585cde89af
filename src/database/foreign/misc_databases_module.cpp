#include "database/foreign/misc_databases_module.h"

#include "core/base/translate.h"
#include "core/object/factory.h"
#include "database/foreign/itunes_database.h"

namespace korvandi {

const TClassInfo TMiscDatabasesModule::ClassInfo = TClassInfo::Of<TMiscDatabasesModule>("TMiscDatabasesModule");

std::string TMiscDatabasesModule::GetDescription() {
    return _(kMiscDatabasesModuleDescription);
}

void TMiscDatabasesModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    // The on-the-fly folder database (TOnTheFlyDatabase) comes first, then:
    factory.RegisterClass(IDatabase::IID, TiTunesDatabase::ClassInfo.GetFactoryClass(), 0);
    // Still to come: the configuration pages TOnTheFlyDatabaseConfigForm and TiTunesDatabaseConfigForm.
}

} // namespace korvandi
