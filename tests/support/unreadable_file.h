#pragma once

// A file the calling thread may not read, also where the tests run as root:
// the file has no permission bits, and for the guard's life the thread's
// effective capabilities lack those that pass over them (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH). Capabilities belong to a thread: other threads of
// the process keep theirs, so what opens the file must run on this one.

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace korvandi::test {

class TUnreadableFile {
public:
    explicit TUnreadableFile(std::string iPath, const std::string& iContent = "RIFF") : fPath(std::move(iPath)) {
        std::ofstream(fPath, std::ios::binary) << iContent;
        ::chmod(fPath.c_str(), 0);
        fHeader.version = _LINUX_CAPABILITY_VERSION_3;
        fHeader.pid = 0;
        if (::syscall(SYS_capget, &fHeader, fSaved) != 0) return;
        __user_cap_data_struct dropped[2] = {fSaved[0], fSaved[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            dropped[cap / 32].effective &= ~(1u << (cap % 32));
        fDropped = ::syscall(SYS_capset, &fHeader, dropped) == 0;
    }
    ~TUnreadableFile() {
        if (fDropped) ::syscall(SYS_capset, &fHeader, fSaved);
        ::chmod(fPath.c_str(), 0600);
    }
    TUnreadableFile(const TUnreadableFile&) = delete;
    TUnreadableFile& operator=(const TUnreadableFile&) = delete;

    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
    __user_cap_header_struct fHeader{};
    __user_cap_data_struct fSaved[2]{};
    bool fDropped = false;
};

} // namespace korvandi::test
