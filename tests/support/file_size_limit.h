#pragma once

// Lets no file of the process grow past a few bytes while it lives, so that
// writes fail as on a full disk (with EFBIG); the signal the kernel would
// send for it is ignored meanwhile.

#include <signal.h>
#include <sys/resource.h>

#include <stdexcept>

namespace korvandi::test {

class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t iBytes) {
        fOldHandler = ::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &fOld) != 0) throw std::runtime_error("getrlimit failed");
        rlimit limit = fOld;
        limit.rlim_cur = iBytes;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
    }
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &fOld);
        ::signal(SIGXFSZ, fOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit fOld{};
    sighandler_t fOldHandler;
};

} // namespace korvandi::test
