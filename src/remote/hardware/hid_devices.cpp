/*
 * Lists the system's HID devices through hidapi, then opens, reads and writes them directly on
 * their device nodes. Enumerate takes path, IDs and serial from hidapi, but the report lengths
 * come from the node's report descriptor, which ReadDescriptor fetches and HidReportLengths
 * parses. An opened device pairs its node with an event descriptor, so one thread can sit in
 * ReadReport while another ends the wait through Cancel. Callers get the device list from
 * HidDevices, which returns a replacement while SetHidDevices has one in place.
 */
#include "remote/hardware/hid_devices.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/exception.h"

namespace korvandi {

namespace {

// Takes a wchar_t as a whole code point, as it is on Linux, and writes one to four bytes for it:
// 0xE9 becomes 0xC3 0xA9. Null gives an empty string, so a device without a serial number is
// listed with an empty Serial.
std::string Utf8(const wchar_t* iText) {
    std::string text;
    for (; iText && *iText; ++iText) {
        const uint32_t c = uint32_t(*iText);
        if (c < 0x80) {
            text += char(c);
        } else if (c < 0x800) {
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += char(0xE0 | (c >> 12));
            text += char(0x80 | ((c >> 6) & 0x3F));
            text += char(0x80 | (c & 0x3F));
        } else {
            text += char(0xF0 | (c >> 18));
            text += char(0x80 | ((c >> 12) & 0x3F));
            text += char(0x80 | ((c >> 6) & 0x3F));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}

// Empty on failure, for instance when the user may not open the node; HidReportLengths then gives
// 0 for both lengths.
std::string ReadDescriptor(const std::string& iPath) {
    const int fd = open(iPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string descriptor;
    int size = 0;
    hidraw_report_descriptor raw{};
    if (ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
        // HIDIOCGRDESC takes the number of bytes to copy from this field, so it has to be set
        // before the call.
        raw.size = uint32_t(size);
        if (ioctl(fd, HIDIOCGRDESC, &raw) == 0) descriptor.assign(reinterpret_cast<const char*>(raw.value), raw.size);
    }
    close(fd);
    return descriptor;
}

class THidrawDevice final : public IHidDevice {
public:
    explicit THidrawDevice(const THidDeviceInfo& iInfo) {
        fDevice = open(iInfo.Path.c_str(), O_RDWR | O_CLOEXEC);
        if (fDevice < 0) throw Exception(iInfo.Path + ": " + std::strerror(errno));
        fCancel = eventfd(0, EFD_CLOEXEC);
    }
    ~THidrawDevice() override {
        close(fDevice);
        if (fCancel >= 0) close(fCancel);
    }
    bool ReadReport(std::string& oData) override {
        char buffer[256];
        for (;;) {
            pollfd waits[2] = {{fDevice, POLLIN, 0}, {fCancel, POLLIN, 0}};
            if (poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            // Cancellation wins over a report that is already waiting. Nothing reads the event
            // descriptor's counter back to zero, so it stays readable and later calls return false
            // as well.
            if (waits[1].revents != 0 || (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
            const ssize_t got = read(fDevice, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            oData.assign(buffer, size_t(got));
            return true;
        }
    }
    void Cancel() override {
        const uint64_t one = 1;
        if (fCancel >= 0 && write(fCancel, &one, sizeof(one)) < 0) {}
    }
    void WriteReport(const std::string& iReport) override {
        // hidraw takes one whole report per write, so a short count is treated as a failure just
        // like -1.
        if (write(fDevice, iReport.data(), iReport.size()) != ssize_t(iReport.size()))
            throw Exception(std::string("HID output report: ") + std::strerror(errno));
    }

private:
    int fDevice = -1;
    int fCancel = -1;
};

class TSystemHidDevices final : public IHidDevices {
public:
    std::vector<THidDeviceInfo> Enumerate() override {
        std::vector<THidDeviceInfo> devices;
        if (hid_init() != 0) return devices;
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* d = list; d; d = d->next) {
            THidDeviceInfo info;
            info.Path = d->path ? d->path : "";
            info.VendorID = d->vendor_id;
            info.ProductID = d->product_id;
            info.Serial = Utf8(d->serial_number);
            // A node whose descriptor could not be read still joins the list, with both lengths 0.
            HidReportLengths(ReadDescriptor(info.Path), info.InputReportLength, info.OutputReportLength);
            devices.push_back(std::move(info));
        }
        hid_free_enumeration(list);
        return devices;
    }
    std::unique_ptr<IHidDevice> Open(const THidDeviceInfo& iDevice) override {
        return std::make_unique<THidrawDevice>(iDevice);
    }
};

// Not owned: whoever sets it keeps the object alive while it is in place. The release store pairs
// with the acquire load, so a thread that sees the pointer also sees the finished object behind
// it.
std::atomic<IHidDevices*> gReplacement{nullptr};

} // namespace

IHidDevices& HidDevices() {
    static TSystemHidDevices system;
    IHidDevices* replacement = gReplacement.load(std::memory_order_acquire);
    return replacement ? *replacement : system;
}

void SetHidDevices(IHidDevices* iDevices) {
    gReplacement.store(iDevices, std::memory_order_release);
}

// Walks the descriptor item by item. Report size and count hold until another item changes them,
// and an Input or Output item adds size times count bits to the current report ID. The bytes 75 08
// 95 02 81 02 declare two 8-bit input fields: 16 bits, so oInput is 2 + 1 = 3 and oOutput is 0. A
// cut-off item ends the walk, and what was counted before it stands.
void HidReportLengths(const std::string& iDescriptor, int& oInput, int& oOutput) {
    // Bits per report ID of each kind; the report ID byte is counted when a
    // descriptor uses IDs, and as report ID 0 (written, not read) otherwise.
    std::map<int, uint32_t> inputBits, outputBits;
    uint32_t reportSize = 0, reportCount = 0;
    int reportID = 0;
    size_t at = 0;
    while (at < iDescriptor.size()) {
        const uint8_t prefix = uint8_t(iDescriptor[at]);
        if (prefix == 0xFE) { // a long item: skip it
            if (at + 1 >= iDescriptor.size()) break;
            // Prefix, size byte and tag byte make 3, followed by the data.
            at += 3 + uint8_t(iDescriptor[at + 1]);
            continue;
        }
        // The low two bits code the data length: 0, 1 and 2 stand for themselves, 3 for four
        // bytes.
        const size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (at + 1 + size > iDescriptor.size()) break;
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value |= uint32_t(uint8_t(iDescriptor[at + 1 + i])) << (8 * i);
        switch (prefix & 0xFC) {
        case 0x74: reportSize = value; break;
        case 0x94: reportCount = value; break;
        case 0x84: reportID = int(value & 0xFF); break;
        case 0x80: inputBits[reportID] += reportSize * reportCount; break;
        case 0x90: outputBits[reportID] += reportSize * reportCount; break;
        default: break;
        }
        at += 1 + size;
    }
    auto longest = [](const std::map<int, uint32_t>& iBits) {
        uint32_t bits = 0;
        for (const auto& [id, count] : iBits)
            bits = std::max(bits, count);
        // Rounds up to whole bytes before adding the report ID byte: 12 bits give 2 + 1 = 3.
        return bits == 0 ? 0 : int((bits + 7) / 8) + 1;
    };
    oInput = longest(inputBits);
    oOutput = longest(outputBits);
}

} // namespace korvandi
