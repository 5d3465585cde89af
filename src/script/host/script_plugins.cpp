#include "script/host/script_plugins.h"

namespace korvandi {

const TClassInfo TCoreScriptPlugin::ClassInfo = ScriptPluginClassInfo<TCoreScriptPlugin>("TCoreScriptPlugin");

void TCoreScriptPlugin::AddImportPlugins(IKorvandiScript& iScript)
{
    iScript.AddImportPlugin(std::make_unique<TPSDllPlugin>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_DateUtils>());
}

void TPSImport_DateUtils::CompileImport(TScriptEngine& ioEngine)
{
    AddDateLibrary(ioEngine);
}

} // namespace korvandi
