#pragma once

// A lock for what only one test process on the machine may hold at a time:
// a fixed port, JACK's registry of servers. The lock file lives in the
// system's folder for lock files (beside /tmp only where that is missing)
// and is given up when the object ends or the process dies.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace korvandi::test {

class TMachineLock {
public:
    explicit TMachineLock(const std::string& iName) {
        fFile = open(Path(iName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fFile >= 0) flock(fFile, LOCK_EX);
    }
    ~TMachineLock() {
        if (fFile >= 0) close(fFile);
    }
    TMachineLock(const TMachineLock&) = delete;
    TMachineLock& operator=(const TMachineLock&) = delete;

private:
    static std::string Path(const std::string& iName) {
        const std::string file = "/korvandi-" + iName + ".lock";
        if (access("/run/lock", W_OK) == 0) return "/run/lock" + file;
        const char* tmp = getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + file;
    }

    int fFile = -1;
};

} // namespace korvandi::test
