#pragma once

// The script plug-ins of the music database library.
//
// TSQLDatabasesScriptPlugin (registered by the SQL databases module) declares
// the SQL layer's interfaces under the names scripts use (IZConnection,
// IZPreparedStatement, IZResultSet ...), the SQL database interface
// ISQLDatabase, and the function ZeosDriverManager: the layer's one driver
// manager, which connects by URL ("zdbc:sqlite-3:<file>", "zdbc:postgresql://...").
//
// TDBLiteScriptPlugin (registered by the local music database module, after
// the SQL one) declares the music database's types, constants and
// interfaces, so that a script casts a database to IKorvandiDB.

#include <memory>
#include <string>

#include "script/host/script_plugins.h"

namespace korvandi {

class TPSImport_fakeIZInterface final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_fakeIZInterface"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

class TPSImport_ZDbcIntfs final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_ZDbcIntfs"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

class TPSImport_SQLInterface final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_SQLInterface"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

class TSQLDatabasesScriptPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TSQLDatabasesScriptPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    void AddImportPlugins(IKorvandiScript& iScript) override;
    void RegisterFunctions(IKorvandiScript& iScript) override;
    void Detach() override { fDriverManager.Reset(); }

    // The same script object at every call of one script.
    TNativeRef ZeosDriverManager();

private:
    TNativeRef fDriverManager;
};

class TPSImport_DBTypes final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_DBTypes"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

class TPSImport_DBInterfaces final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_DBInterfaces"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

class TDBLiteScriptPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TDBLiteScriptPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    void AddImportPlugins(IKorvandiScript& iScript) override;
    void RegisterFunctions(IKorvandiScript&) override {}
    void Detach() override {}
};

} // namespace korvandi
