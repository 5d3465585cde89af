/*
 * Finds the machine's serial ports at construction and hands out one shared port object for each
 * port name. The configuration can map a COM name to a device path; otherwise the path follows
 * from the number. Ports are created on first request inside the update bracket, stay in fPorts,
 * and are freed when the manager is destroyed.
 */
#include "core/serial_port_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <limits>
#include <utility>
#include <vector>

#include "core/class_info.h"
#include "core/com_port.h"
#include "core/configuration.h"
#include "core/strings_adapter.h"
#include "core/text.h"

namespace korvandi {

namespace {

// The number of a name that begins with "COM" and digits (letter case does
// not count, anything after the digits is ignored); -1 otherwise.
int32_t PortNumber(const std::string& iName) {
    if (iName.size() < 4 || !SameText(iName.substr(0, 3), "COM")) return -1;
    int64_t number = 0;
    size_t i = 3;
    for (; i < iName.size() && iName[i] >= '0' && iName[i] <= '9'; ++i) {
        number = number * 10 + (iName[i] - '0');
        // Tested after each digit, so the 64-bit sum cannot overflow however long the name is:
        // COM2147483648 already gives -1.
        if (number > std::numeric_limits<int32_t>::max()) return -1;
    }
    return i == 3 ? -1 : static_cast<int32_t>(number);
}

// Present: it opens, or another program holds it.
bool DevicePresent(const std::string& iPath) {
    // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the port
    // from becoming the process's controlling terminal.
    const int fd = ::open(iPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EBUSY || errno == EACCES;
}

} // namespace

std::string ComPortDevice(IConfiguration& iConfig, const std::string& iName, int32_t iNumber) {
    const std::string device = iConfig.ReadString(kSerialCategory, iName, kSerialDeviceKey, "");
    if (!device.empty()) return device;
    // The device numbers count from 0, so COM1 becomes /dev/ttyS0.
    return fmt::format("/dev/ttyS{}", static_cast<int64_t>(iNumber) - 1);
}

const TClassInfo TSerialPortManager::ClassInfo =
    TClassInfo::Of<TSerialPortManager>("TSerialPortManager").Description("Serial port manager");

void TSerialPortManager::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    IConfiguration& config = ConfigOf(*GetInstance());
    for (int32_t number = 1; number <= kMaxComPort; ++number) {
        const std::string name = fmt::format("COM{}", number);
        if (DevicePresent(ComPortDevice(config, name, number))) fPortNames.Add(name);
    }
}

TRef<IStrings> TSerialPortManager::GetPortList() {
    TReadLock lock(*GetLock());
    return TStringsAdapter::CreateCopy(fPortNames);
}

TRef<IComPort> TSerialPortManager::GetPort(const std::string& iName) {
    BeginUpdate();
    try {
        TRef<IComPort> port = FindOrCreate(iName);
        EndUpdate();
        return port;
    } catch (...) {
        EndUpdate();
        throw;
    }
}

// Must run inside the update bracket, as it reads and extends fPorts. Names match without regard
// to case, so "com1" and "COM1" share one port, set up under the spelling that came first.
TComPortAdapter* TSerialPortManager::FindOrCreate(const std::string& iName) {
    for (const auto& [name, port] : fPorts)
        if (SameText(name, iName)) return port;
    const int32_t number = PortNumber(iName);
    if (number < 0) throw Exception(fmt::format(fmt::runtime(kInvalidPort), iName));
    IConfiguration& config = ConfigOf(*GetInstance());
    const TComPortSettings settings = ReadComPortSettings(config, iName);
    // Detach passes the reference to the manager, whose raw pointer in fPorts stays valid until
    // BeforeDestruction frees the port.
    TComPortAdapter* port = CreateObject<TComPortAdapter>(GetInstance()).Detach();
    port->Setup(iName, number, ComPortDevice(config, iName, number), settings);
    fPorts.emplace_back(iName, port);
    return port;
}

void TSerialPortManager::BeforeDestruction() {
    std::vector<std::pair<std::string, TComPortAdapter*>> ports;
    {
        TWriteLock lock(*GetLock());
        // The list is emptied under the lock, but the ports are freed after its release, so their
        // teardown does not run while the lock is held.
        ports.swap(fPorts);
    }
    for (auto& entry : ports)
        entry.second->Free();
    TUpdateObject::BeforeDestruction();
}

} // namespace korvandi
