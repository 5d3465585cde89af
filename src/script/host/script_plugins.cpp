#include "script/host/script_plugins.h"

#include "platform/exception.h"

namespace korvandi {

const TClassInfo TCoreScriptPlugin::ClassInfo = ScriptPluginClassInfo<TCoreScriptPlugin>("TCoreScriptPlugin");

TScriptEngine& CompilingEngine(IKorvandiScript& iScript)
{
    if (auto* host = dynamic_cast<TKorvandiScript*>(&iScript))
        return host->Engine();
    throw Exception("The script host declares no functions from declaration files");
}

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
