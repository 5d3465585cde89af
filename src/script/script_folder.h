#pragma once

// The folder a running script's relative file names resolve against: the
// folder of its script file. The process's current folder is the whole
// program's (players, file browsers and the database resolve against it on
// other threads), so a script never changes it; each run names its folder
// for its own thread instead, and the host's file functions resolve through
// ScriptPath.

#include <string>

namespace korvandi {

// iName made absolute against the running script's folder when it is
// relative and a script with a folder runs on this thread; otherwise as it is.
std::string ScriptPath(const std::string& iName);

// The running script's folder on this thread; empty when there is none.
std::string ScriptFolder();

// The folder of the script file iFile as an absolute path; empty when the
// name has no folder part (a script without a file).
std::string ScriptFolderOf(const std::string& iFile);

// Makes iFolder the running script's folder on this thread while it lives
// (an empty one leaves the current one); the one before comes back after.
class TScriptFolderScope {
public:
    explicit TScriptFolderScope(const std::string& iFolder);
    ~TScriptFolderScope();
    TScriptFolderScope(const TScriptFolderScope&) = delete;
    TScriptFolderScope& operator=(const TScriptFolderScope&) = delete;

private:
    const std::string* fOuter;
    bool fSet;
};

} // namespace korvandi
