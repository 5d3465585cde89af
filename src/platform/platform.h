#pragma once

// The thin layer between the system and the operating system. Nothing outside
// src/platform calls the OS for these services directly.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include <string_view>

namespace korvandi {

// A re-entrant exclusive lock: the thread that holds it may enter again and
// must leave as often as it entered.
class TCriticalSection {
public:
    void Enter() { fMutex.lock(); }
    void Leave() { fMutex.unlock(); }
    bool TryEnter() { return fMutex.try_lock(); }
    // Lockable, so std::lock_guard and std::unique_lock work on it.
    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    std::recursive_mutex fMutex;
};

// Milliseconds since an arbitrary start, never wrapping. Read through the
// process clock (clock.h), so tests can drive it.
uint64_t GetTickCount64();

// Copies a file; an existing destination is replaced only with iOverwrite.
// Raises EOSError with the system's text on failure; the destination is left
// untouched when the copy fails.
void CopyFileChecked(const std::string& iSource, const std::string& iDest, bool iOverwrite);
// The same; without iSync the copy takes its name before its data reached
// the disk, for a caller that syncs many copies at once (SyncFiles) before
// it relies on them.
void CopyFileChecked(const std::string& iSource, const std::string& iDest, bool iOverwrite, bool iSync);

// Puts the files' data and their entries in their folders on disk: the
// writes of all of them are started before the first is waited for. Raises
// EOSError with the system's text on failure.
void SyncFiles(const std::vector<std::string>& iFiles);

// True when the path lies on a network file system (NFS, CIFS/SMB, ...).
bool IsUNCPath(const std::string& iPath);

// The user's temporary folder with a trailing separator.
std::string GetTempFolder();

// Opens a file or URL with its associated program (xdg-open), without waiting.
void ShellOpen(const std::string& iFile, const std::string& iParams = {});

// The kernel id of the calling thread.
uint64_t CurrentThreadID();

// Names the calling thread. The whole name is what GetCurrentThreadName and
// crash reports give; the kernel (ps, top, debuggers) keeps 15 bytes of a
// name and gets ShortThreadName of it.
void SetCurrentThreadName(const std::string& iName);
// The name the calling thread gave itself; for a thread that never did, the
// kernel's name of it.
std::string GetCurrentThreadName();
// The name as the kernel keeps it, at most 15 bytes: a longer name has its
// words shortened to their capitals ("MessageThread" to "MT") from the first
// on, but never its last, until it fits, so "MessageThread TPlaybackControl"
// becomes "MT TPControl"; if even that is too long, its end is kept.
std::string ShortThreadName(std::string_view iName);
// The whole name of the calling thread, empty when it never named itself.
// Safe in a signal handler.
const char* CurrentThreadFullName();

// The folder of the running executable, with a trailing separator.
std::string GetProgramFolder();
// The full file name of the running executable.
std::string GetProgramFileName();

// The computer's name, at most 15 characters, or "" on failure.
std::string GetComputerNameText();

// Shell folder numbers the system asks for.
inline constexpr int CSIDL_PERSONAL = 5;
inline constexpr int CSIDL_MYMUSIC = 13;
inline constexpr int CSIDL_APPDATA = 26;
inline constexpr int CSIDL_LOCAL_APPDATA = 28;
inline constexpr int CSIDL_COMMON_APPDATA = 35;

// The folder for a shell folder number, with no trailing separator, or "" when
// it does not exist or has no counterpart here.
std::string GetSpecialFolder(int iCSIDL);

// The machine-wide application data folder: $XDG_DATA_HOME, or ~/.local/share.
// Unlike GetSpecialFolder, it is returned even when it does not exist yet.
std::string GetApplicationDataFolder();

// Process priority index: 0 realtime, 1 high, 2 above normal, 3 normal,
// 4 below normal, 5 idle.
int GetProcessPriority();
// Applies to every thread of the process. Raises ERangeError for an index
// outside 0..5; returns false with oError set when the system refuses.
bool SetProcessPriority(int iIndex, std::string* oError = nullptr);

// How many nice levels lie between the highest priority and the lowest:
// lowering a thread by this many takes it to the lowest.
inline constexpr int kThreadPriorityRange = 39;
// Lowers the calling thread's priority by iSteps nice levels, to the lowest at
// most; the process's other threads keep theirs (Linux keeps the nice value
// per thread). Answers false, leaving it as it was, when the system refuses.
bool LowerThreadPriority(int iSteps);

// The program's version as compiled in; returns whether it could be read.
bool GetProgramFileVersion(int& oMajor, int& oMinor, int& oRelease, int& oBuild);

// Path helpers for this platform.
inline constexpr char PathDelim = '/';
std::string IncludeTrailingPathDelimiter(const std::string& iPath);
// Makes a path absolute against the current directory and removes "." and ".." parts.
std::string ExpandFileName(const std::string& iPath);
// Creates a folder and all missing parents; returns whether the folder exists afterwards.
bool ForceDirectories(const std::string& iPath);
bool DirectoryExists(const std::string& iPath);
bool FileExists(const std::string& iPath);

} // namespace korvandi
