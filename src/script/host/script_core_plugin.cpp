// The global functions of the core script plug-in: what every script can call
// besides the standard functions. Methods reach the instance through the
// plug-in; plain functions need nothing but their arguments.

#include <atomic>
#include <cmath>
#include <filesystem>

#include "core/base/application_title.h"
#include "core/base/random.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/remote_controller.h"
#include "core/contracts/playout_contracts.h"
#include "core/instance/database_list.h"
#include "platform/clock.h"
#include "script/script_stdlib.h"
#include "script/host/script_core_functions.h"
#include "script/host/script_plugins.h"
#include "script/host/script_core_objects.h"
#include "script/script_folder.h"

namespace korvandi {

namespace {

// Null until SetScriptPlayoutAccess stores a pointer. The release store pairs with the acquire
// loads, so a thread that sees the pointer also sees what was written to the object before it was
// published. The object is not owned here.
std::atomic<const TScriptPlayoutAccess*> gPlayoutAccess{nullptr};

// The declarations that take no object: the compiler receives these texts.
void DeclarePlainFunctions(IKorvandiScript& iScript) {
    iScript.AddFunction([](TNativeArgs& a) { a.ResultStr(PercentEncode(a.Str(0))); },
                        "function URLEncode(iString: string): string;");
    iScript.AddFunction([](TNativeArgs& a) { a.ResultInt(ScriptISOWeek(a.Float(0))); },
                        "function ISOWeek(DateTime: TDateTime): integer;");
    iScript.AddFunction(
        [](TNativeArgs& a) {
            // The overload taking an error_code reports trouble instead of throwing, so a missing
            // path simply gives the script false. A folder gives false too, since only regular
            // files count.
            std::error_code error;
            a.ResultBool(std::filesystem::is_regular_file(ScriptPath(a.Str(0)), error));
        },
        "function FileExists(const FileName: string): Boolean;");
    // A time value already is a number of seconds, so both conversions hand the number through:
    // 2.5 seconds are the time value 2.5.
    iScript.AddFunction([](TNativeArgs& a) { a.ResultFloat(a.Float(0)); },
                        "function SecondsToTimeValue(iSeconds: double): TTimeValue;");
    iScript.AddFunction([](TNativeArgs& a) { a.ResultFloat(a.Float(0)); },
                        "function TimeValueToSeconds(iValue: TTimeValue): double;");
    iScript.AddFunction([](TNativeArgs& a) { a.ResultFloat(TStandardLibrary::Exp(a.Float(0))); },
                        "function Exp(const X: Extended): Extended;");
    iScript.AddFunction([](TNativeArgs& a) { a.ResultFloat(TStandardLibrary::Ln(a.Float(0))); },
                        "function Ln(const X: Extended): Extended;");
    // The value comes last in the script's declaration, after the format and the truncate flag, so
    // the indexes here must change together with the text.
    iScript.AddFunction([](TNativeArgs& a) { a.ResultStr(FormatScriptTimeValue(a.Str(0), a.Bool(1), a.Float(2))); },
                        "function FormatTimeValue(iFormat: string; iTruncate: boolean; iValue: TTimeValue): string;");
}

} // namespace

// Has to run before the scripts that need playout compile, because RegisterFunctions looks at the
// pointer only then. A script compiled while it was set keeps the playout functions, and these use
// the pointer without a test, so it must stay set and its object alive as long as such scripts can
// run.
void SetScriptPlayoutAccess(const TScriptPlayoutAccess* iAccess) {
    gPlayoutAccess.store(iAccess, std::memory_order_release);
}

// The host calls this from CompileOrRaise, the one phase in which it accepts declarations. Each
// text binds a script name to a method, and the argument indexes used in that method follow the
// order of the parameters in the text. The engine is given a bare pointer to this plug-in, so the
// plug-in must live as long as the script can call it.
void TCoreScriptPlugin::RegisterFunctions(IKorvandiScript& iScript) {
    // Time values are seconds. The import of the core types declares the
    // type; a host without that import still gets the time functions.
    if (auto* host = dynamic_cast<TKorvandiScript*>(&iScript)) host->Engine().AddType("TTimeValue", "Double");
    using T = TCoreScriptPlugin;
    iScript.AddMethodOf<&T::SystemLogMethod>(this, "procedure SystemLog(iMessage: string);");
    iScript.AddMethodOf<&T::RunScriptMethod>(this, "procedure RunScript(iFilename: string);");
    iScript.AddMethodOf<&T::ExecuteCommandMethod>(this, "procedure ExecuteCommand(iCommand: string);");
    iScript.AddMethodOf<&T::ShellExecuteMethod>(this, "procedure ShellExecute(iProgram, iParameters: string);");
    iScript.AddMethodOf<&T::ShellExecuteHiddenMethod>(this,
                                                       "procedure ShellExecuteHidden(iProgram, iParameters: string);");
    iScript.AddMethodOf<&T::RandomMethod>(this, "function Random(iRange: integer): integer;");
    iScript.AddFunction([](TNativeArgs& a) { RequestApplicationTitle(a.Str(0)); },
                        "procedure SetApplicationTitle(iValue: string);");
    iScript.AddMethodOf<&T::PlaylistCountMethod>(this, "function PlaylistCount: integer;");
    iScript.AddMethodOf<&T::SelectPlaylistMethod>(this, "function SelectPlaylist(iIndex: integer): boolean;");
    // Read once, so the playout functions are declared together or not at all. Without playout
    // their names are unknown to the compiler, and the methods behind them cannot be reached with
    // a null pointer from such a script.
    const bool playout = gPlayoutAccess.load(std::memory_order_acquire) != nullptr;
    if (playout) {
        iScript.AddMethodOf<&T::PlaylistMethod>(this, "function Playlist(iIndex: integer): IPlaybackControl;");
        iScript.AddMethodOf<&T::CurrentPlaylistMethod>(this, "function CurrentPlaylist: IPlaybackControl;");
        // PlaybackControl and CurrentPlaybackControl are second names for the two functions above
        // and share their methods, so a change to one pair changes both.
        iScript.AddMethodOf<&T::PlaylistMethod>(this, "function PlaybackControl(iIndex: integer): IPlaybackControl;");
        iScript.AddMethodOf<&T::CurrentPlaylistMethod>(this, "function CurrentPlaybackControl: IPlaybackControl;");
        iScript.AddMethodOf<&T::CartwallMethod>(this, "function Cartwall: ICartwallControl;");
    }
    iScript.AddMethodOf<&T::DatabaseCountMethod>(this, "function DatabaseCount: integer;");
    iScript.AddMethodOf<&T::SelectDatabaseMethod>(this, "function SelectDatabase(iIndex: integer): boolean;");
    iScript.AddMethodOf<&T::DatabaseMethod>(this, "function Database(iIndex: integer): IDatabase;");
    iScript.AddMethodOf<&T::CurrentDatabaseMethod>(this, "function CurrentDatabase: IDatabase;");
    iScript.AddMethodOf<&T::ComPortMethod>(this, "function ComPort(iPort: string): IComPort;");
    iScript.AddMethodOf<&T::EngineMethod>(this, "function Engine: IEngine;");
    iScript.AddMethodOf<&T::FactoryMethod>(this, "function Factory: IFactory;");
    iScript.AddMethodOf<&T::ConfigMethod>(this, "function Config: IConfiguration;");
    iScript.AddMethodOf<&T::FakeNowMethod>(this, "function FakeNow: TDateTime;");
    iScript.AddMethodOf<&T::InstanceMethod>(this, "function Instance: IInstanceData;");
    iScript.AddMethodOf<&T::SleepMethod>(this, "procedure Sleep(milliseconds: Cardinal);");
    iScript.AddMethodOf<&T::IntToHexMethod>(this, "function IntToHex(Value: int64; Digits: integer): string;");
    iScript.AddMethodOf<&T::FindFilesMethod>(this,
                                             "function FindFiles(iPattern: string; iRecursive: boolean): IStrings;");
    iScript.AddMethodOf<&T::GetRuntimeDataMethod>(this, "function GetRuntimeData(iKey: string): string;");
    iScript.AddMethodOf<&T::SetRuntimeDataMethod>(this, "procedure SetRuntimeData(iKey: string; iValue: string);");
    iScript.AddMethodOf<&T::FileAgeMethod>(
        this, "function FileAge(const FileName: string; out FileDateTime: TDateTime): Boolean;");
    DeclarePlainFunctions(iScript);
}

// Turns a missing instance into an exception, which lets the methods below use the result without
// a test of their own.
IInstanceData& TCoreScriptPlugin::Instance() {
    if (!GetInstance()) throw Exception("The script runs without an instance");
    return *GetInstance();
}

void TCoreScriptPlugin::SystemLogMethod(TNativeArgs& ioArgs) {
    SystemLog(lcInfo, ioArgs.Str(0));
}

void TCoreScriptPlugin::RunScriptMethod(TNativeArgs& ioArgs) {
    FindScriptingModule(Instance())->RunScript(ioArgs.Str(0));
}

void TCoreScriptPlugin::ExecuteCommandMethod(TNativeArgs& ioArgs) {
    // Without a remote controller the command is dropped without an error, and the script goes on.
    if (TRef<IRemoteController> controller = Instance().GetRemoteController())
        controller->ExecuteCommand(ioArgs.Str(0));
}

// Common path of the visible and the hidden variant. A failure is logged and then thrown on, so
// the log keeps it whatever becomes of the exception further up.
void TCoreScriptPlugin::ShellExecuteWith(TNativeArgs& ioArgs, bool iHidden) {
    try {
        ShellExecuteProgram(ioArgs.Str(0), ioArgs.Str(1), iHidden);
    } catch (const std::exception& e) {
        SystemLog(lcError, e.what());
        throw;
    }
}

void TCoreScriptPlugin::ShellExecuteMethod(TNativeArgs& ioArgs) {
    ShellExecuteWith(ioArgs, false);
}

void TCoreScriptPlugin::ShellExecuteHiddenMethod(TNativeArgs& ioArgs) {
    ShellExecuteWith(ioArgs, true);
}

void TCoreScriptPlugin::RandomMethod(TNativeArgs& ioArgs) {
    // The test comes before the cast, because a range of -1 would otherwise turn into 4294967295.
    // Zero and negative ranges give 0 without asking the generator.
    const int64_t range = ioArgs.Int(0);
    ioArgs.ResultInt(range > 0 ? RandomBelow(static_cast<uint32_t>(range)) : 0);
}

// Used where a playlist or the cartwall is wanted, which makes no sense without an engine: the
// script gets a translated message instead of a null reference.
TRef<IEngine> TCoreScriptPlugin::RequireEngine() {
    TRef<IEngine> engine = Instance().GetEngine();
    if (!engine) throw Exception(_(kScriptNoEngine));
    return engine;
}

int TCoreScriptPlugin::PlaylistCount() {
    return RequireEngine()->GetPlaybackControlCount();
}

void TCoreScriptPlugin::PlaylistMethod(TNativeArgs& ioArgs) {
    const TScriptPlayoutAccess* access = gPlayoutAccess.load(std::memory_order_acquire);
    // The temporary engine reference lives to the end of the whole statement, so the engine stays
    // held while the control is fetched and wrapped. The index is handed on as given; the range
    // test is in SelectPlaylist only.
    ioArgs.ResultObject(ScriptObjectOf(access->PlaybackControl(*RequireEngine(), static_cast<int>(ioArgs.Int(0)))));
}

void TCoreScriptPlugin::CurrentPlaylistMethod(TNativeArgs& ioArgs) {
    const TScriptPlayoutAccess* access = gPlayoutAccess.load(std::memory_order_acquire);
    // A negative index stands for no selection and means the first playlist. The index was
    // compared with the count when it was selected and is not compared again here.
    ioArgs.ResultObject(
        ScriptObjectOf(access->PlaybackControl(*RequireEngine(), fCurrentPlaylistIndex < 0 ? 0 : fCurrentPlaylistIndex)));
}

void TCoreScriptPlugin::CartwallMethod(TNativeArgs& ioArgs) {
    const TScriptPlayoutAccess* access = gPlayoutAccess.load(std::memory_order_acquire);
    ioArgs.ResultObject(ScriptObjectOf(access->CartwallControl(*RequireEngine())));
}

void TCoreScriptPlugin::EngineMethod(TNativeArgs& ioArgs) {
    // Asks the instance directly and not through RequireEngine, so a missing engine does not raise
    // the translated exception here; the empty reference goes on to ScriptObjectOf.
    ioArgs.ResultObject(ScriptObjectOf(Instance().GetEngine()));
}

void TCoreScriptPlugin::PlaylistCountMethod(TNativeArgs& ioArgs) {
    ioArgs.ResultInt(PlaylistCount());
}

void TCoreScriptPlugin::SelectPlaylistMethod(TNativeArgs& ioArgs) {
    // Compared in 64 bits before it is narrowed: 4294967296 would become 0 as an int and pass.
    // With three playlists 0 to 2 are accepted. A negative index gives false before the engine is
    // asked for, while any other index raises if there is no engine. A refused index leaves the
    // former selection in place.
    const int64_t index = ioArgs.Int(0);
    if (index < 0 || index >= PlaylistCount()) {
        ioArgs.ResultBool(false);
        return;
    }
    fCurrentPlaylistIndex = static_cast<int>(index);
    ioArgs.ResultBool(true);
}

void TCoreScriptPlugin::DatabaseCountMethod(TNativeArgs& ioArgs) {
    // No list counts as zero databases, so a script can ask for the count first and avoid the
    // exception that DatabaseAt raises in that case.
    TRef<IDatabaseList> databases = Instance().GetDatabases();
    ioArgs.ResultInt(databases ? databases->GetCount() : 0);
}

void TCoreScriptPlugin::SelectDatabaseMethod(TNativeArgs& ioArgs) {
    TRef<IDatabaseList> databases = Instance().GetDatabases();
    const int64_t index = ioArgs.Int(0);
    // The list is tested first, so a missing one gives false and is not used for the count. As
    // with playlists, the index is compared in 64 bits and a refused one keeps the old selection.
    const bool valid = databases && index >= 0 && index < databases->GetCount();
    if (valid) fCurrentDatabaseIndex = static_cast<int>(index);
    ioArgs.ResultBool(valid);
}

// Shared by Database and CurrentDatabase. Only the missing list is dealt with here; the index goes
// to the list's GetItem without a range test.
TRef<IDatabase> TCoreScriptPlugin::DatabaseAt(int64_t iIndex) {
    TRef<IDatabaseList> databases = Instance().GetDatabases();
    if (!databases) throw Exception("The instance has no databases");
    return databases->GetItem(static_cast<int>(iIndex));
}

void TCoreScriptPlugin::DatabaseMethod(TNativeArgs& ioArgs) {
    ioArgs.ResultObject(ScriptObjectOf(DatabaseAt(ioArgs.Int(0))));
}

void TCoreScriptPlugin::CurrentDatabaseMethod(TNativeArgs& ioArgs) {
    ioArgs.ResultObject(ScriptObjectOf(DatabaseAt(fCurrentDatabaseIndex)));
}

void TCoreScriptPlugin::ComPortMethod(TNativeArgs& ioArgs) {
    TRef<ISerialPortManager> ports = Instance().GetSerialPortManager();
    if (!ports) throw Exception("The instance has no serial ports");
    ioArgs.ResultObject(ScriptObjectOf(ports->GetPort(ioArgs.Str(0))));
}

void TCoreScriptPlugin::FactoryMethod(TNativeArgs& ioArgs) {
    ioArgs.ResultObject(ScriptObjectOf(TRef<IFactory>(Instance().GetFactory())));
}

void TCoreScriptPlugin::InstanceMethod(TNativeArgs& ioArgs) {
    ioArgs.ResultObject(ScriptObjectOf(TRef<IInstanceData>(&Instance())));
}

void TCoreScriptPlugin::ConfigMethod(TNativeArgs& ioArgs) {
    ioArgs.ResultObject(ScriptObjectOf(Instance().GetConfig()));
}

void TCoreScriptPlugin::FakeNowMethod(TNativeArgs& ioArgs) {
    ioArgs.ResultFloat(Instance().FakeNow());
}

void TCoreScriptPlugin::SleepMethod(TNativeArgs& ioArgs) {
    // The script type is an unsigned 32-bit number, and the cast keeps it so: -1 becomes
    // 4294967295 milliseconds, close to 50 days, and not a negative wait.
    const uint64_t milliseconds = static_cast<uint32_t>(ioArgs.Int(0));
    // A cancel or the run's time limit ends the wait of a run at once.
    if (TRuntime* runtime = ioArgs.Runtime())
        runtime->Sleep(milliseconds);
    else
        Clock().Sleep(milliseconds);
}

void TCoreScriptPlugin::IntToHexMethod(TNativeArgs& ioArgs) {
    ioArgs.ResultStr(IntToHexText(ioArgs.Int(0), static_cast<int>(ioArgs.Int(1))));
}

void TCoreScriptPlugin::FindFilesMethod(TNativeArgs& ioArgs) {
    TRef<TStringsAdapter> files = TStringsAdapter::CreateEmpty();
    // A relative pattern searches the script's folder; the names found stay relative to it.
    const std::string& pattern = ioArgs.Str(0);
    // An absolute pattern leaves the folder empty, so nothing is put in front of it and the names
    // found come back whole.
    std::string folder = pattern.starts_with('/') ? std::string() : ScriptFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    for (const std::string& file : FindMatchingFiles(folder + pattern, ioArgs.Bool(1)))
        files->Add(file.substr(folder.size()));
    ioArgs.ResultObject(ScriptObjectOf(TRef<IStrings>(files.Get())));
}

void TCoreScriptPlugin::GetRuntimeDataMethod(TNativeArgs& ioArgs) {
    // The values are kept by the instance and not by this plug-in, so they do not end with the
    // script host.
    ioArgs.ResultStr(Instance().GetRuntimeData(ioArgs.Str(0)));
}

void TCoreScriptPlugin::SetRuntimeDataMethod(TNativeArgs& ioArgs) {
    Instance().SetRuntimeData(ioArgs.Str(0), ioArgs.Str(1));
}

void TCoreScriptPlugin::FileAgeMethod(TNativeArgs& ioArgs) {
    double value = 0;
    const bool found = ScriptFileAge(ScriptPath(ioArgs.Str(0)), value);
    // The out parameter is written only for a file that was found. Otherwise this method leaves
    // the script's variable as it is, and the script has to look at the result first.
    if (found) ioArgs.SetFloat(1, value);
    ioArgs.ResultBool(found);
}

} // namespace korvandi
