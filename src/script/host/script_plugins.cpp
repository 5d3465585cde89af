/*
 * Gives each script host its import plug-ins in a fixed order. AddImportPlugins hands them to the
 * host once; at every compile each one's CompileImport passes the engine to the library function
 * or generated Declare that makes the declarations. The imports of forms and controls come in
 * through a function pointer shared by all hosts.
 */
#include "script/host/script_plugins.h"

#include <atomic>

#include "platform/exception.h"
#include "script/host/script_classes.h"
#include "script/host/script_xml.h"
#include "script_bindings/KorvandiInterfaces.h"
#include "script_bindings/KorvandiTypes.h"

namespace korvandi {

const TClassInfo TCoreScriptPlugin::ClassInfo = ScriptPluginClassInfo<TCoreScriptPlugin>("TCoreScriptPlugin");

// IKorvandiScript has no method that gives the engine, so it is reached through the concrete host
// class. Another implementation makes the cast null and ends in the exception.
TScriptEngine& CompilingEngine(IKorvandiScript& iScript)
{
    if (auto* host = dynamic_cast<TKorvandiScript*>(&iScript))
        return host->Engine();
    throw Exception("The script host declares no functions from declaration files");
}

namespace {

std::atomic<TScriptControlImports> gControlImports{nullptr};

} // namespace

void SetScriptControlImports(TScriptControlImports iAdd)
{
    // Pairs with the acquire load in AddImportPlugins. A host created before this call has already
    // collected its imports and gets no forms.
    gControlImports.store(iAdd, std::memory_order_release);
}

void TCoreScriptPlugin::AddImportPlugins(IKorvandiScript& iScript)
{
    // Each import may use what the imports before it declared.
    iScript.AddImportPlugin(std::make_unique<TPSDllPlugin>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_Classes>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_DateUtils>());
    if (TScriptControlImports add = gControlImports.load(std::memory_order_acquire))
        add(iScript); // Controls, StdCtrls, Forms
    iScript.AddImportPlugin(std::make_unique<TPSImport_XMLInterface>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_KorvandiTypes>());
    iScript.AddImportPlugin(std::make_unique<TPSImport_KorvandiInterfaces>());
}

void TPSImport_Classes::CompileImport(TScriptEngine& ioEngine)
{
    AddClassesLibrary(ioEngine);
}

void TPSImport_XMLInterface::CompileImport(TScriptEngine& ioEngine)
{
    AddXmlLibrary(ioEngine);
}

void TPSImport_KorvandiTypes::CompileImport(TScriptEngine& ioEngine)
{
    bindings::KorvandiTypes::Declare(ioEngine);
}

void TPSImport_DateUtils::CompileImport(TScriptEngine& ioEngine)
{
    AddDateLibrary(ioEngine);
}

} // namespace korvandi

namespace korvandi {

void TPSImport_KorvandiInterfaces::CompileImport(TScriptEngine& ioEngine)
{
    bindings::KorvandiInterfaces::Declare(ioEngine);
}

} // namespace korvandi
