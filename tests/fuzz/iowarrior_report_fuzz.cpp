// Feeds arbitrary bytes to the IO-Warrior remote's handling of what a board
// sends: input reports of any length and bytes taken into the pin levels of
// boards of every size, and report descriptors read for their lengths.
// Checks: only pins of the board's data bytes change, in ascending order,
// each reported going low exactly when its level bit is now clear; the levels
// hold the report's bytes afterwards; the same report again changes nothing;
// report lengths are never negative.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "remote/hardware/hid_devices.h"
#include "remote/hardware/iowarrior_remote.h"

using namespace korvandi;
using korvandi::test::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    int input = 0, output = 0;
    HidReportLengths(std::string(bytes), input, output);
    if (input < 0 || output < 0) Fail("a negative report length", bytes);
    if (bytes.empty()) return 0;
    const size_t dataBytes = uint8_t(bytes[0]) % 9;
    TIOWarriorLevels levels;
    levels.fill(0xFF);
    std::string_view reports = bytes.substr(1);
    while (!reports.empty()) {
        const size_t length = std::min<size_t>(reports.size(), uint8_t(reports[0]) % 10);
        const std::string_view report = reports.substr(0, length);
        reports.remove_prefix(std::max<size_t>(length, 1));
        const TIOWarriorLevels before = levels;
        const auto changes = ApplyIOWarriorReport(levels, dataBytes, report);
        int last = -1;
        for (const auto& [pin, low] : changes) {
            if (pin <= last) Fail("pins out of order", report);
            last = pin;
            if (size_t(pin) >= std::min(dataBytes, levels.size()) * 8) Fail("a pin beyond the board changed", report);
            const bool clear = (levels[size_t(pin / 8)] & (1u << (pin % 8))) == 0;
            if (clear != low) Fail("a pin reported the wrong way", report);
            if (((before[size_t(pin / 8)] ^ levels[size_t(pin / 8)]) & (1u << (pin % 8))) == 0) Fail("an unchanged pin", report);
        }
        for (size_t i = 0; i < std::min({report.size(), dataBytes, levels.size()}); ++i)
            if (levels[i] != uint8_t(report[i])) Fail("the levels do not hold the report", report);
        if (!ApplyIOWarriorReport(levels, dataBytes, report).empty()) Fail("the same report changed pins again", report);
    }
    return 0;
}
