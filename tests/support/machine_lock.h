#pragma once

// A lock for what only one test process on the machine may hold at a time:
// a fixed port, JACK's registry of servers. The lock file lives in the
// system's folder for lock files (beside /tmp only where that is missing)
// and is given up when the object ends or the process dies.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace korvandi::test {

class TMachineLock {
public:
    // A process that holds the lock already holds it once more: a test that
    // keeps a lock across objects that each take it (a server it stops and
    // starts again) is not held up by itself.
    explicit TMachineLock(const std::string& iName) : fName(iName) {
        std::lock_guard<std::mutex> guard(Mutex());
        THeld& held = Held()[fName];
        if (held.Count++ > 0) return;
        held.File = open(Path(fName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (held.File >= 0) flock(held.File, LOCK_EX);
    }
    ~TMachineLock() {
        std::lock_guard<std::mutex> guard(Mutex());
        THeld& held = Held()[fName];
        if (--held.Count > 0) return;
        if (held.File >= 0) close(held.File);
        held.File = -1;
    }
    TMachineLock(const TMachineLock&) = delete;
    TMachineLock& operator=(const TMachineLock&) = delete;

private:
    struct THeld {
        int File = -1;
        int Count = 0;
    };
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::map<std::string, THeld>& Held() {
        static std::map<std::string, THeld> held;
        return held;
    }
    static std::string Path(const std::string& iName) {
        const std::string file = "/korvandi-" + iName + ".lock";
        if (access("/run/lock", W_OK) == 0) return "/run/lock" + file;
        const char* tmp = getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + file;
    }

    std::string fName;
};

} // namespace korvandi::test
