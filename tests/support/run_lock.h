#pragma once

// A lock that the test processes of one run share, for what only one of them
// may hold at a time (a fixed port, a JACK server start). It lives in the
// run's runtime folder, which the test script makes for each run, and is
// given up when the object ends or the process dies.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace korvandi::test {

class TRunLock {
public:
    explicit TRunLock(const std::string& iName) {
        fFile = open(Path(iName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fFile >= 0) flock(fFile, LOCK_EX);
    }
    ~TRunLock() {
        if (fFile >= 0) close(fFile);
    }
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

private:
    static std::string Path(const std::string& iName) {
        for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
            const char* folder = getenv(variable);
            if (folder && *folder) return std::string(folder) + "/korvandi-" + iName + ".lock";
        }
        return "/tmp/korvandi-" + iName + ".lock";
    }

    int fFile = -1;
};

} // namespace korvandi::test
