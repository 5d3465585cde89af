#pragma once

// The base of every script plug-in, the core plug-in every host creates first
// and the import plug-ins the core plug-in attaches.

#include <string>

#include "core/contracts/database_contracts.h"
#include "core/contracts/playout_contracts.h"
#include "core/object/update_object.h"
#include "script/host/script_host.h"
#include "script/host/script_imports.h"

namespace korvandi {

// A script plug-in class's descriptor: its type description, and no message queue.
template <class T>
TClassInfo ScriptPluginClassInfo(std::string iClassName)
{
    return TClassInfo::Of<T>(std::move(iClassName)).TypeDescription("KorvandiScript extension").Queue(TQueueKind::qkNone);
}

// The engine of the host iScript while it compiles, for a plug-in whose
// RegisterFunctions declares the functions of its declaration file (the
// generated Declare) bound to itself. Raises for a host of another kind.
TScriptEngine& CompilingEngine(IKorvandiScript& iScript);

// The engine's playlists and cart wall as objects: their interfaces are the
// playout's, above the host, so the library that owns them sets this while
// the program is assembled (iAccess lives as long as the process). Without
// it the core plug-in does not declare Playlist, PlaybackControl,
// CurrentPlaylist, CurrentPlaybackControl and Cartwall.
struct TScriptPlayoutAccess {
    // The engine's playlist iIndex (0-based); raises for an index out of range.
    TRef<IInterface> (*PlaybackControl)(IEngine& iEngine, int iIndex);
    // The engine's cart wall; null when the cart wall is off.
    TRef<IInterface> (*CartwallControl)(IEngine& iEngine);
};
void SetScriptPlayoutAccess(const TScriptPlayoutAccess* iAccess);

// The imports of forms and controls (Controls, StdCtrls, Forms) live in a
// library with windows, above the host: it installs this while the program
// is assembled, and the core plug-in attaches them in their place. Without
// it scripts have no forms.
using TScriptControlImports = void (*)(IKorvandiScript& iScript);
void SetScriptControlImports(TScriptControlImports iAdd);

// Every script plug-in derives from it and implements the three operations of IScriptPlugin.
class TBaseScriptPlugin : public TUpdateObject, public virtual IScriptPlugin {
public:
    explicit TBaseScriptPlugin(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
};

// The plug-in of the core script API; the host creates it itself, before the
// plug-ins of the factory. It declares the global functions every script has
// (script_core_plugin.cpp) and keeps the script's playlist and database
// selection, so every script starts with playlist 0 and database 0.
class TCoreScriptPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TCoreScriptPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    void AddImportPlugins(IKorvandiScript& iScript) override;
    void RegisterFunctions(IKorvandiScript& iScript) override;
    void Detach() override {}

private:
    void SystemLogMethod(TNativeArgs& ioArgs);
    void RunScriptMethod(TNativeArgs& ioArgs);
    void ExecuteCommandMethod(TNativeArgs& ioArgs);
    void ShellExecuteMethod(TNativeArgs& ioArgs);
    void ShellExecuteHiddenMethod(TNativeArgs& ioArgs);
    void RandomMethod(TNativeArgs& ioArgs);
    void PlaylistCountMethod(TNativeArgs& ioArgs);
    void SelectPlaylistMethod(TNativeArgs& ioArgs);
    void PlaylistMethod(TNativeArgs& ioArgs);
    void CurrentPlaylistMethod(TNativeArgs& ioArgs);
    void CartwallMethod(TNativeArgs& ioArgs);
    void EngineMethod(TNativeArgs& ioArgs);
    void DatabaseCountMethod(TNativeArgs& ioArgs);
    void SelectDatabaseMethod(TNativeArgs& ioArgs);
    void DatabaseMethod(TNativeArgs& ioArgs);
    void CurrentDatabaseMethod(TNativeArgs& ioArgs);
    void ComPortMethod(TNativeArgs& ioArgs);
    void FactoryMethod(TNativeArgs& ioArgs);
    void ConfigMethod(TNativeArgs& ioArgs);
    void FakeNowMethod(TNativeArgs& ioArgs);
    void InstanceMethod(TNativeArgs& ioArgs);
    void SleepMethod(TNativeArgs& ioArgs);
    void IntToHexMethod(TNativeArgs& ioArgs);
    void FindFilesMethod(TNativeArgs& ioArgs);
    void GetRuntimeDataMethod(TNativeArgs& ioArgs);
    void SetRuntimeDataMethod(TNativeArgs& ioArgs);
    void FileAgeMethod(TNativeArgs& ioArgs);
    void ShellExecuteWith(TNativeArgs& ioArgs, bool iHidden);
    int PlaylistCount();
    TRef<IEngine> RequireEngine();
    TRef<IDatabase> DatabaseAt(int64_t iIndex);
    IInstanceData& Instance();

    // Touched only by the plug-in's own script (one thread at a time).
    // The playlist chosen with SelectPlaylist; -1: none, which means playlist 0.
    int fCurrentPlaylistIndex = -1;
    int fCurrentDatabaseIndex = 0;
};

// Lets scripts declare functions of libraries ("external 'name@library'").
// They compile; calling one is a run-time error, as no library code is
// loaded into the process.
class TPSDllPlugin final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSDllPlugin"; }
    void CompileImport(TScriptEngine& ioEngine) override { ioEngine.ExternalRoutines = true; }
};

// The date and time functions (Now, EncodeDate, FormatDateTime, IncDay, DaysBetween ...).
class TPSImport_DateUtils final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_DateUtils"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

// The class library types: string lists, streams, fonts (Classes.pas).
class TPSImport_Classes final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_Classes"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

// The XML DOM and its helper functions (XMLInterface.pas).
class TPSImport_XMLInterface final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_XMLInterface"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

// The core types and constants (KorvandiTypes.pas).
class TPSImport_KorvandiTypes final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_KorvandiTypes"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

// The core interfaces (KorvandiInterfaces.pas).
class TPSImport_KorvandiInterfaces final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_KorvandiInterfaces"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

} // namespace korvandi
