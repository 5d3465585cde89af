/*
 * Gives byte access to parallel port registers through ppdev ioctls, with an exchangeable
 * implementation behind PortRegisters(). A TIOPort opens its register's port on construction and
 * asks PortRegisters() again on each later access, so a replacement set afterwards also serves
 * objects that already exist. The system implementation turns an address into a port number and a
 * register offset, then keeps one descriptor per port in a map that its callers share under one
 * lock.
 */
#include "remote/hardware/parallel_port.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "platform/exception.h"

namespace korvandi {

namespace {

// Number() returns the index in this table and Port() puts it into the device path, so the order
// must not change.
constexpr uint16_t kBases[] = {0x378, 0x278, 0x3BC};

class TPpdevRegisters final : public IPortRegisters {
public:
    ~TPpdevRegisters() override {
        // Port() stores a descriptor only once it is claimed, so each one here is released before
        // it is closed.
        for (const auto& [number, fd] : fPorts) {
            ioctl(fd, PPRELEASE);
            close(fd);
        }
    }
    void Open(uint16_t iAddress) override {
        std::lock_guard lock(fLock);
        Port(iAddress);
    }
    uint8_t Read(uint16_t iAddress) override {
        std::lock_guard lock(fLock);
        const int fd = Port(iAddress);
        unsigned char value = 0;
        const unsigned long request = Register(iAddress) == 0 ? PPRDATA : Register(iAddress) == 1 ? PPRSTATUS : PPRCONTROL;
        Check(ioctl(fd, request, &value), iAddress);
        return value;
    }
    void Write(uint16_t iAddress, uint8_t iValue) override {
        std::lock_guard lock(fLock);
        const int fd = Port(iAddress);
        unsigned char value = iValue;
        if (Register(iAddress) == 1) throw Exception(fmt::format("Register {:X}h cannot be written", iAddress));
        Check(ioctl(fd, Register(iAddress) == 0 ? PPWDATA : PPWCONTROL, &value), iAddress);
    }

private:
    // For 37Ah this gives port 0 and Register() gives 2, while 37Bh is past the base plus 2 and
    // throws.
    static int Number(uint16_t iAddress) {
        for (int n = 0; n < 3; ++n)
            if (iAddress >= kBases[n] && iAddress <= kBases[n] + 2) return n;
        throw Exception(fmt::format("No parallel port at {:X}h", iAddress));
    }
    static int Register(uint16_t iAddress) { return iAddress - kBases[Number(iAddress)]; }
    static void Check(int iResult, uint16_t iAddress) {
        if (iResult < 0) throw Exception(fmt::format("Port {:X}h: {}", iAddress, std::strerror(errno)));
    }
    // Under fLock.
    int Port(uint16_t iAddress) {
        const int number = Number(iAddress);
        if (const auto found = fPorts.find(number); found != fPorts.end()) return found->second;
        const std::string path = "/dev/parport" + std::to_string(number);
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) throw Exception(path + ": " + std::strerror(errno));
        if (ioctl(fd, PPCLAIM) < 0) {
            // The text is built before close(), which may overwrite errno.
            const std::string cause = path + ": " + std::strerror(errno);
            close(fd);
            throw Exception(cause);
        }
        // Stored only after open and claim have succeeded, so a failed attempt leaves no entry and
        // the next access tries again.
        fPorts[number] = fd;
        return fd;
    }

    std::mutex fLock;
    std::map<int, int> fPorts;
};

// Not owned; null selects the system's registers.
std::atomic<IPortRegisters*> gReplacement{nullptr};

} // namespace

IPortRegisters& PortRegisters() {
    static TPpdevRegisters system;
    IPortRegisters* replacement = gReplacement.load(std::memory_order_acquire);
    return replacement ? *replacement : system;
}

void SetPortRegisters(IPortRegisters* iRegisters) {
    gReplacement.store(iRegisters, std::memory_order_release);
}

TIOPort::TIOPort(uint16_t iAddress) : fAddress(iAddress) {
    try {
        PortRegisters().Open(iAddress);
    } catch (const Exception& e) {
        SystemLog(lcError, e.Message());
        throw Exception(_(kIOPortLoadError));
    }
}

TRef<IIOPort> IOPort(uint16_t iPort) {
    return MakeRef<TIOPort>(iPort);
}

} // namespace korvandi
