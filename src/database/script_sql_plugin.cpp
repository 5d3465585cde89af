/*
 * Makes the SQL layer and the music database known to a script's compiler. The two plug-ins add
 * import plug-ins to a script, and the CompileImport of each of those passes the engine to the
 * Declare function of one bindings unit. The SQL plug-in also declares its functions and keeps the
 * driver manager object it hands to the script.
 */
#include "database/script_sql_plugin.h"

#include "database/script_database_objects.h"
#include "script_bindings/DBInterfaces.h"
#include "script_bindings/DBTypes.h"
#include "script_bindings/FakeIZInterface.h"
#include "script_bindings/SQLDatabases.h"
#include "script_bindings/SQLInterface.h"
#include "script_bindings/ZDbcIntfs.h"

namespace korvandi {

const TClassInfo TSQLDatabasesScriptPlugin::ClassInfo =
    ScriptPluginClassInfo<TSQLDatabasesScriptPlugin>("TSQLDatabasesScriptPlugin");
const TClassInfo TDBLiteScriptPlugin::ClassInfo = ScriptPluginClassInfo<TDBLiteScriptPlugin>("TDBLiteScriptPlugin");

void TPSImport_fakeIZInterface::CompileImport(TScriptEngine& ioEngine) {
    bindings::FakeIZInterface::Declare(ioEngine);
}

void TPSImport_ZDbcIntfs::CompileImport(TScriptEngine& ioEngine) {
    bindings::ZDbcIntfs::Declare(ioEngine);
}

void TPSImport_SQLInterface::CompileImport(TScriptEngine& ioEngine) {
    bindings::SQLInterface::Declare(ioEngine);
}

void TSQLDatabasesScriptPlugin::AddImportPlugins(IKorvandiScript& iScript) {
    iScript.AddImportPlugin(std::make_unique<TPSImport_fakeIZInterface>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_ZDbcIntfs>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_SQLInterface>());
}

// The bindings receive this plug-in as well, since ZeosDriverManager is a method that needs its
// state.
void TSQLDatabasesScriptPlugin::RegisterFunctions(IKorvandiScript& iScript) {
    bindings::SQLDatabases::Declare(CompilingEngine(iScript), this);
}

TNativeRef TSQLDatabasesScriptPlugin::ZeosDriverManager() {
    // Wrapped at the first call and kept until Detach clears it; a call after that wraps the same
    // native manager anew.
    if (!fDriverManager) fDriverManager = ScriptObjectOf(SQLDriverManager());
    return fDriverManager;
}

void TPSImport_DBTypes::CompileImport(TScriptEngine& ioEngine) {
    bindings::DBTypes::Declare(ioEngine);
}

void TPSImport_DBInterfaces::CompileImport(TScriptEngine& ioEngine) {
    bindings::DBInterfaces::Declare(ioEngine);
}

void TDBLiteScriptPlugin::AddImportPlugins(IKorvandiScript& iScript) {
    iScript.AddImportPlugin(std::make_unique<TPSImport_DBTypes>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_DBInterfaces>());
}

} // namespace korvandi
