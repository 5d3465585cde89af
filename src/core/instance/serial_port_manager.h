#pragma once

// Serial ports: the instance's serial port manager lists the ports of the
// machine and hands out one shared port object per port name, so that a remote
// and an action can use the same port. A port object reads its line settings
// from the "serial" category, writes texts on the GUI thread (in the order
// they were sent, from any thread) and sends every piece of received data to
// its observers as "COMPORT_DATA".
//
// Port names are "COM" and a number. On this system a name maps onto a device
// file (ComPortDevice, the one place of that mapping): the key "Device" in the
// port's section of "serial" gives the path (such as /dev/ttyUSB0); without it
// COMn is /dev/ttyS(n-1). The port list is read from /sys/class/tty without
// opening any line.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/base/string_list.h"
#include "core/object/update_object.h"

namespace korvandi {

class IConfiguration;
class IStrings;

inline constexpr const char* kSerialCategory = "serial";
inline constexpr const char* kSerialBaudRateKey = "BaudRate";
inline constexpr const char* kSerialByteSizeKey = "ByteSize";
inline constexpr const char* kSerialParityKey = "Parity";
inline constexpr const char* kSerialStopBitsKey = "StopBits";
inline constexpr const char* kSerialRxBufferKey = "RxBuffer";
inline constexpr const char* kSerialTxBufferKey = "TxBuffer";
inline constexpr const char* kSerialDeviceKey = "Device";

inline constexpr const char* kMsgComPortSendData = "COMPORT_SENDDATA";
inline constexpr const char* kMsgComPortData = "COMPORT_DATA";

inline constexpr const char* kInvalidPort = "Invalid port: {}";
inline constexpr const char* kComError = "COM Error {}: {}";
inline constexpr const char* kInvalidBufferSize = "Invalid buffer size: {}";
inline constexpr const char* kCannotOpenPort = "Cannot open {} ({}): {}";
inline constexpr const char* kInvalidBaudRate = "Invalid baud rate: {}";

// The highest port number looked for when the port list is made.
inline constexpr int kMaxComPort = 256;

class IComPort : public virtual IObservable {
public:
    static constexpr TGUID IID = GUID("{B5931A7C-4F77-483F-8E95-D1C77CD046A3}");
    // Parity "E", "M", "N", "O" or "S" (any other leaves it); stop bits 1,
    // 1.5 or 2 (any other value leaves them). Data bits below 7 count as 7,
    // above 8 as 8.
    virtual void SetParameters(int32_t iBaudRate, uint8_t iByteSize, char iParity, float iStopBits) = 0;
    virtual void SetRxBuffer(int32_t iSize) = 0;
    virtual void SetTxBuffer(int32_t iSize) = 0;
    // Raise when the device is missing or cannot be set up. Users are
    // counted: one user's Close leaves the line open for the others.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Queues the text for writing on the GUI thread and returns at once.
    virtual void SendStr(const std::string& iTx) = 0;
    // The port number.
    virtual int32_t GetPort() = 0;
    virtual void SetDTR(bool iValue) = 0;
};

class ISerialPortManager : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{42011D6F-542A-431D-85D8-F93FB7B83D4C}");
    // A copy of the names of the ports present when the manager was made.
    virtual TRef<IStrings> GetPortList() = 0;
    // The one port object for the name (letter case does not count), made on
    // first request; raises "Invalid port: %s" unless the name is "COM" and digits.
    virtual TRef<IComPort> GetPort(const std::string& iName) = 0;
};

class TComPortAdapter;

// Made by the instance; lists the ports present when it is made and frees the
// port objects, in the order they were made, when it goes.
class TSerialPortManager final : public TUpdateObject, public ISerialPortManager {
public:
    static const TClassInfo ClassInfo;
    explicit TSerialPortManager(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}

    TRef<IStrings> GetPortList() override;
    TRef<IComPort> GetPort(const std::string& iName) override;

protected:
    void AfterConstruction() override;
    void BeforeDestruction() override;

private:
    TComPortAdapter* FindOrCreate(const std::string& iName);

    // Guarded by the object's lock.
    TStringList fPortNames;
    std::vector<std::pair<std::string, TComPortAdapter*>> fPorts;
};

inline constexpr const char* kDeviceFolder = "/dev/";
inline constexpr const char* kSysClassTty = "/sys/class/tty";

// The device file of a port: the "Device" key of its section, else /dev/ttyS(n-1).
std::string ComPortDevice(IConfiguration& iConfig, const std::string& iName, int32_t iNumber);
// Whether the device is there, without opening it: a line of /dev/ that the
// kernel lists under iSysClassTty with a UART behind it, or a character device
// file elsewhere.
bool SerialDevicePresent(const std::string& iDevice, const std::string& iSysClassTty = kSysClassTty);

} // namespace korvandi
