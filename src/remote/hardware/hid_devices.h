#pragma once

// HID devices of the system behind a small interface, so the IO-Warrior
// remote and its dialog can run against a fake. The system's devices are
// listed by hidapi (hidraw) and read and written on their hidraw node; a
// read blocks until a report comes, the device goes away or the reader is
// cancelled.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvandi {

struct THidDeviceInfo {
    std::string Path;
    uint16_t VendorID = 0;
    uint16_t ProductID = 0;
    std::string Serial;
    // Report lengths in bytes, the report ID byte included.
    int InputReportLength = 0;
    int OutputReportLength = 0;
};

class IHidDevice {
public:
    virtual ~IHidDevice() = default;
    // Blocks until the next input report (its data, without a report ID);
    // false once the device is gone or Cancel was called.
    virtual bool ReadReport(std::string& oData) = 0;
    // Any thread: a blocked or later ReadReport returns false.
    virtual void Cancel() = 0;
    // An output report, byte 0 the report ID. Raises when it cannot be written.
    virtual void WriteReport(const std::string& iReport) = 0;
};

class IHidDevices {
public:
    virtual ~IHidDevices() = default;
    virtual std::vector<THidDeviceInfo> Enumerate() = 0;
    // Raises Exception with the system's text.
    virtual std::unique_ptr<IHidDevice> Open(const THidDeviceInfo& iDevice) = 0;
};

IHidDevices& HidDevices();
// For tests: iDevices stands for the system's devices until set back to null.
void SetHidDevices(IHidDevices* iDevices);

// The lengths in bytes (report ID included) of the longest input and output
// report a report descriptor declares; 0 for a kind it declares none of.
void HidReportLengths(const std::string& iDescriptor, int& oInput, int& oOutput);

} // namespace korvandi
