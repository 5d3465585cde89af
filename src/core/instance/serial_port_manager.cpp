#include "core/instance/serial_port_manager.h"

#include <sys/stat.h>

#include <fmt/format.h>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

#include "core/base/strings_adapter.h"
#include "core/base/text.h"
#include "core/config/configuration.h"
#include "core/instance/com_port.h"
#include "core/object/class_info.h"
#include "platform/platform.h"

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
        if (number > std::numeric_limits<int32_t>::max()) return -1;
    }
    return i == 3 ? -1 : static_cast<int32_t>(number);
}

} // namespace

std::string ComPortDevice(IConfiguration& iConfig, const std::string& iName, int32_t iNumber) {
    const std::string device = iConfig.ReadString(kSerialCategory, iName, kSerialDeviceKey, "");
    if (!device.empty()) return device;
    return fmt::format("{}ttyS{}", kDeviceFolder, static_cast<int64_t>(iNumber) - 1);
}

// Opening a line to see whether it is there would toggle its control lines
// and can block, so presence is read from the file system only.
bool SerialDevicePresent(const std::string& iDevice, const std::string& iSysClassTty) {
    struct stat info {};
    const std::string_view name = std::string_view(iDevice).substr(iDevice.rfind('/') + 1);
    if (iDevice.rfind(kDeviceFolder, 0) == 0 && !name.empty()) {
        const std::string entry = IncludeTrailingPathDelimiter(iSysClassTty) + std::string(name);
        if (::stat(entry.c_str(), &info) == 0) {
            // Serial lines without hardware behind them report UART type 0.
            std::ifstream type(entry + "/type");
            int value = -1;
            if (type >> value) return value != 0;
            return true;
        }
    }
    // A device file of its own, such as a configured pseudo terminal.
    return ::stat(iDevice.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

const TClassInfo TSerialPortManager::ClassInfo =
    TClassInfo::Of<TSerialPortManager>("TSerialPortManager").Description("Serial port manager");

void TSerialPortManager::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    IConfiguration& config = ConfigOf(*GetInstance());
    for (int32_t number = 1; number <= kMaxComPort; ++number) {
        const std::string name = fmt::format("COM{}", number);
        if (SerialDevicePresent(ComPortDevice(config, name, number))) fPortNames.Add(name);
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

TComPortAdapter* TSerialPortManager::FindOrCreate(const std::string& iName) {
    for (const auto& [name, port] : fPorts)
        if (SameText(name, iName)) return port;
    const int32_t number = PortNumber(iName);
    if (number < 0) throw Exception(fmt::format(fmt::runtime(kInvalidPort), iName));
    IConfiguration& config = ConfigOf(*GetInstance());
    const TComPortSettings settings = ReadComPortSettings(config, iName);
    TComPortAdapter* port = CreateObject<TComPortAdapter>(GetInstance()).Detach();
    port->Setup(iName, number, ComPortDevice(config, iName, number), settings);
    fPorts.emplace_back(iName, port);
    return port;
}

void TSerialPortManager::BeforeDestruction() {
    std::vector<std::pair<std::string, TComPortAdapter*>> ports;
    {
        TWriteLock lock(*GetLock());
        ports.swap(fPorts);
    }
    for (auto& entry : ports)
        entry.second->Free();
    TUpdateObject::BeforeDestruction();
}

} // namespace korvandi
