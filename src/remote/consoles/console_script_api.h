#pragma once

// What scripts see of the DHD RM4200D and Barth D.MAX consoles: the script
// plug-ins (TDHDScriptPlugin, registered by the DHD module; TDMAXScriptPlugin,
// registered by the D.MAX module) with their imports, declared from
// resources/RM4200D*.pas and resources/DMAX*.pas, the adapters of the remotes
// and actions, and the native lookups behind "RM4200DRemote" and "DMAXRemote".

#include <string>

#include "remote/consoles/dhd_actions.h"
#include "remote/consoles/dhd_remote.h"
#include "remote/consoles/dmax_remote.h"
#include "remote/remote_script_objects.h"
#include "script/host/script_plugins.h"

namespace korvandi {

inline constexpr const char* kUnableToLocateRemote = "Unable to locate remote: %s";

// The iIndex-th (from 0) RM4200D remote of the instance's remote controller;
// raises "Unable to locate remote: %s" with the lookup's message.
TRef<IRM4200DRemote> RM4200DRemote(IInstanceData& iInstance, int iIndex);
// The iIndex-th (from 0) D.MAX remote; raises as RM4200DRemote does.
TRef<IDMAXRemote> DMAXRemote(IInstanceData& iInstance, int iIndex);

// The console remotes and actions as scripts hold them; nil for other objects.
TNativeRef ConsoleScriptObjectOf(const TRef<IInterface>& iObject);

// --- DHD RM4200D -----------------------------------------------------------------------------

class TDHDScriptPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TDHDScriptPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    // The types' import first: the interfaces use them.
    void AddImportPlugins(IKorvandiScript& iScript) override;
    // Declares RM4200DRemote.
    void RegisterFunctions(IKorvandiScript& iScript) override;
    void Detach() override {}

    TNativeRef RM4200DRemote(int32_t iIndex);
};

class TPSImport_RM4200DTypes final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_RM4200DTypes"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

class TPSImport_RM4200DInterfaces final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_RM4200DInterfaces"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

// --- Barth D.MAX ------------------------------------------------------------------------------

class TDMAXScriptPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TDMAXScriptPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    void AddImportPlugins(IKorvandiScript& iScript) override;
    // Declares DMAXRemote.
    void RegisterFunctions(IKorvandiScript& iScript) override;
    void Detach() override {}

    TNativeRef DMAXRemote(int32_t iIndex);
};

class TPSImport_DMAXTypes final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_DMAXTypes"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

class TPSImport_DMAXInterface final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_DMAXInterface"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

} // namespace korvandi
