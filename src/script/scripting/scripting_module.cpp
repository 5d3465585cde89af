#include "script/scripting/scripting_module.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fmt/printf.h>

#include "core/base/korvandi_reg_expr.h"
#include "core/base/main_thread_call.h"
#include "core/base/regular_file.h"
#include "core/base/string_list.h"
#include "core/base/system_log.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/config/enum_config.h"
#include "core/config/remote_controller.h"
#include "core/object/base_message.h"
#include "core/object/factory.h"
#include "database/script_database.h"
#include "platform/platform.h"
#include "playlist/item_helpers.h"
#include "script/host/script_core_functions.h"
#include "script/host/script_host.h"
#include "script/script_folder.h"
#include "script/scripting/notification_scripts.h"

namespace korvandi {

const TClassInfo TScriptingModule::ClassInfo =
    TClassInfo::Of<TScriptingModule>("TScriptingModule").Queue(TQueueKind::qkThread);

const TClassInfo TRunScriptAction::ClassInfo = [] {
    TClassInfo info = ActionClassInfo<TRunScriptAction>("TRunScriptAction");
    info.Description("Run script").Category("Miscellaneous");
    return info;
}();

// The script text of a file, or the reason it is none.
std::string ReadScriptText(const std::string& iFilename) {
    // A folder, a pipe or a device is no script, and a pipe or a device would
    // block the thread: only a regular file is read.
    std::string bytes = ReadRegularFile(iFilename);
    // A program or a sound file shows itself by NUL bytes, which no script text has.
    if (bytes.find('\0') != std::string::npos) throw Exception(fmt::sprintf(_(kScriptIsBinary), iFilename));
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    TStringList lines;
    lines.SetText(TextFileBytesToUTF8(bytes));
    return lines.Text();
}


void TRunningScripts::Add(TKorvandiScript& iScript) {
    std::lock_guard lock(fLock);
    if (fStopped) throw Exception(_(kScriptingStopped));
    fScripts.push_back(&iScript);
}

void TRunningScripts::Remove(TKorvandiScript& iScript) {
    std::lock_guard lock(fLock);
    std::erase(fScripts, &iScript);
}

void TRunningScripts::StopAll() {
    std::lock_guard lock(fLock);
    fStopped = true;
    for (TKorvandiScript* script : fScripts)
        script->Engine().Cancel();
}

void RunScriptFile(const TRef<IInstanceData>& iInstance, const std::string& iFilename, TRunningScripts* ioRunning) {
    thread_local int depth = 0;
    if (depth >= kMaxScriptNesting) throw Exception(fmt::sprintf(_(kScriptsNestTooDeeply), kMaxScriptNesting));
    struct TLevel {
        TLevel() { ++depth; }
        ~TLevel() { --depth; }
    } level;
    // A relative name is in the configured folder of scripts; without one,
    // in the folder of the script that runs it, or the program's. The
    // process's current folder is every thread's: it stays as it is.
    std::string filename = iFilename;
    if (!filename.empty() && filename.front() != '/') {
        std::string folder;
        if (TRef<IConfiguration> config = iInstance ? iInstance->GetConfig() : nullptr)
            folder = ReadDefaultDirectory(*config, ddRunScript, "");
        filename = folder.empty() ? ScriptPath(filename) : (std::filesystem::path(folder) / filename).string();
        std::error_code error;
        if (std::string absolute = std::filesystem::absolute(filename, error).string(); !error) filename = absolute;
    }
    const std::string text = ReadScriptText(filename);
    TKorvandiScript script(iInstance);
    // Left before the host goes.
    struct TRegistration {
        TRunningScripts* Running;
        TKorvandiScript& Script;
        ~TRegistration() {
            if (Running) Running->Remove(Script);
        }
    };
    if (ioRunning) ioRunning->Add(script);
    const TRegistration registration{ioRunning, script};
    script.SetScriptFilename(filename);
    script.SetScript(text);
    script.CompileOrRaise();
    script.ExecuteOrRaise();
}

std::string ScriptFileFilter() { return GetScriptFileFilter(); }

void TScriptingModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    factory.RegisterClass(IDatabase::IID, TScriptDatabase::ClassInfo.GetFactoryClass(), 0);
    factory.RegisterClass(IAction::IID, TRunScriptAction::ClassInfo.GetFactoryClass(), 0);
    RegisterNotificationScriptClass(factory);
    if (TRef<IRemoteController> controller = GetInstance()->GetRemoteController())
        controller->AddObserver(GetMessageHandle());
    // The scripts stay inactive until the playout's start-up.
    TRef<INotificationScriptList> scripts = CreateObject<TNotificationScriptList>(GetInstance());
    scripts->LoadConfig(kScriptingCategory, kNotificationScriptSectionPattern);
    std::lock_guard lock(fNotificationScriptsLock);
    fNotificationScripts = scripts;
}

void TScriptingModule::Finalize() {
    // A script waiting for the main thread (a desktop it loads) would wait for
    // ever once that thread waits for the script's end below.
    CancelMainThreadCalls();
    TRef<INotificationScriptList> scripts;
    {
        std::lock_guard lock(fNotificationScriptsLock);
        scripts = std::move(fNotificationScripts);
    }
    // Each entry is deactivated as it leaves: ONUNLOAD runs.
    if (scripts) {
        scripts->SetActive(false);
        scripts->Clear();
    }
    if (TRef<IRemoteController> controller = GetInstance()->GetRemoteController())
        controller->RemoveObserver(GetMessageHandle());
    fRunning.StopAll();
    TBaseModule::Finalize();
}

TRef<INotificationScriptList> TScriptingModule::GetNotificationScripts() {
    std::lock_guard lock(fNotificationScriptsLock);
    return fNotificationScripts;
}

void TScriptingModule::RunScript(const std::string& iFilename) {
    RunScriptFile(GetInstance(), iFilename, &fRunning);
}

void TScriptingModule::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseModule::HandleMessage(iMessage);
    // The module's thread runs just below normal priority: a long script
    // gives way to the audio and dispatch threads.
    thread_local bool lowered = false;
    if (!std::exchange(lowered, true)) LowerThreadPriority(1);
    if (iMessage->GetMessageType() != kMsgExecute || iMessage->GetDataCount() < 1) return;
    TKorvandiRegExpr pattern(kRunScriptPattern);
    if (!pattern.Exec(iMessage->GetData(0).AsString())) return;
    const std::string filename = pattern.Match(1);
    try {
        RunScript(filename);
    } catch (const std::exception& e) {
        SystemLog(lcError, fmt::sprintf(_(kErrorRunningScriptLog), filename, e.what()));
    }
}

void TRunScriptAction::Execute(int iPlaylist, int iTimeOffset) {
    std::string filename;
    {
        TUpdateBracket bracket(*this);
        DoExecute(iPlaylist, iTimeOffset);
        filename = std::exchange(fExpandedFilename, std::string());
    }
    FindScriptingModule(*GetInstance())->RunScript(filename);
}

void TRunScriptAction::DoExecute(int, int iTimeOffset) {
    fExpandedFilename = ApplyVariables(Data(), iTimeOffset);
}

} // namespace korvandi
