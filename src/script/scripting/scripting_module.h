#pragma once

// The scripting module and the run-script action. The module answers
// "RUNSCRIPT <file>" commands of the remote controller on a message thread of
// its own, one after the other, and offers RunScript to the on-air window,
// the run-script action and scripts (IScriptingModule).

#include <mutex>
#include <string>
#include <vector>

#include "core/contracts/scripting_contracts.h"
#include "core/object/module.h"
#include "playout/built_in_actions.h"

namespace korvandi {

inline constexpr const char* kScriptingModuleDescription = "KorvandiScript";
inline constexpr const char* kRunScriptPattern = "^RUNSCRIPT\\s(.*)";
inline constexpr const char* kErrorRunningScriptLog = "Error running script %s: %s";
inline constexpr const char* kScriptsNestTooDeeply = "Scripts run each other too deeply (more than %d levels)";
inline constexpr int kMaxScriptNesting = 16;
inline constexpr const char* kScriptingStopped = "The scripting module has stopped";
inline constexpr const char* kScriptIsBinary = "Cannot run \"%s\": it holds binary data, not script text";

// Runs one script file on the calling thread: the current directory becomes
// the configured folder of scripts (when one is set; a failure to change is
// ignored), a relative name resolves against it, and the text is compiled and
// run by a host of its own. A file that is missing, a folder, no regular file
// or holds binary data raises before anything compiles; compile and run-time
// errors raise too. Scripts that run scripts nest at most kMaxScriptNesting
// deep on one thread: a script that runs itself ends with an error, not with
// the thread's stack.
class TKorvandiScript;

// The scripts running through a module, so that the module's end can stop
// them: a script in an endless loop must not hold the program's shutdown.
class TRunningScripts {
public:
    // Raises "The scripting module has stopped" once StopAll ran.
    void Add(TKorvandiScript& iScript);
    void Remove(TKorvandiScript& iScript);
    // Every running script ends at its next loop turn or call with
    // "Script cancelled", at once from a Sleep; no script starts afterwards.
    void StopAll();

private:
    std::mutex fLock;
    std::vector<TKorvandiScript*> fScripts;
    bool fStopped = false;
};

void RunScriptFile(const TRef<IInstanceData>& iInstance, const std::string& iFilename,
                   TRunningScripts* ioRunning = nullptr);

// The text of a script file; raises for a missing file, a folder, anything
// but a regular file (a pipe would block the reading thread) and binary data.
std::string ReadScriptText(const std::string& iFilename);

// The script file filter of the file dialogs: "KorvandiScript files (*.kvs)|*.kvs|All files|*.*".
std::string ScriptFileFilter();

class TScriptingModule final : public TBaseModule, public virtual IScriptingModule {
public:
    static const TClassInfo ClassInfo;
    explicit TScriptingModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}

    std::string GetDescription() override { return kScriptingModuleDescription; }
    void Initialize() override;
    void Finalize() override;
    void RunScript(const std::string& iFilename) override;
    TRef<INotificationScriptList> GetNotificationScripts() override;

protected:
    // A script run by a command holds no lock of the module: it reaches into
    // the engine and the other modules, which take their own.
    void BeforeHandleMessage() override {}
    void AfterHandleMessage() override {}
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;

private:
    TRunningScripts fRunning;
    std::mutex fNotificationScriptsLock;
    TRef<INotificationScriptList> fNotificationScripts;
};

// Runs the script file named by the action's file name (placeholders expanded
// when the action uses variables) through the scripting module.
class TRunScriptAction final : public TBaseFileAction {
public:
    static const TClassInfo ClassInfo;
    explicit TRunScriptAction(const TCreateArgs& iArgs) : TBaseFileAction(iArgs) {}
    std::string GetFileFilter() override { return ScriptFileFilter(); }
    // The file name is read under the action's bracket; the script runs after
    // it is left, since a script host is entered holding no object lock.
    void Execute(int iPlaylist, int iTimeOffset) override;

protected:
    // Expands the file name (Execute runs the script).
    void DoExecute(int iPlaylist, int iTimeOffset) override;

private:
    std::string fExpandedFilename; // under the bracket
};

} // namespace korvandi
