// Feeds arbitrary bytes to the MIDI remote's handling of what a device sends:
// the first bytes make a list of events (a pattern of three bytes and a
// command holding placeholders), the rest is cut into messages of lengths
// the bytes choose, short ones and system-exclusive ones of any length.
// Checks: a system-exclusive message runs nothing; a short message runs the
// commands of exactly the events whose pattern matches, in list order, each
// expanded; an expanded command is never longer than the command written.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "remote/hardware/midi_remote.h"

using namespace korvandi;
using korvandi::test::Fail;

namespace {

constexpr const char* kCommands[] = {"", "PLAYER $DATA1 START", "FADER $DATA2;X", "$STATUS$DATA1$DATA2",
                                     "$DATA$DATA22", "$data2", "A;B;$STATUS"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    if (bytes.empty()) return 0;
    const size_t eventCount = uint8_t(bytes[0]) % 8;
    bytes.remove_prefix(1);
    std::vector<TMidiEvent> events;
    for (size_t i = 0; i < eventCount && bytes.size() >= 4; ++i) {
        const uint32_t pattern = uint32_t(uint8_t(bytes[0])) << 16 | uint32_t(uint8_t(bytes[1])) << 8 | uint8_t(bytes[2]);
        events.push_back({pattern, kCommands[uint8_t(bytes[3]) % std::size(kCommands)]});
        bytes.remove_prefix(4);
    }
    while (!bytes.empty()) {
        // One in five messages takes the rest (a long system-exclusive one), the others 1 to 4 bytes.
        const uint8_t choice = uint8_t(bytes[0]);
        const size_t length = choice % 5 == 0 ? bytes.size() : std::min<size_t>(bytes.size(), 1 + choice % 4);
        const std::string message(bytes.substr(0, length));
        bytes.remove_prefix(length);
        const TMidiInputResult result = HandleMidiBytes(message, events);
        if (result.SysEx) {
            if (!result.Commands.empty()) Fail("a system-exclusive message ran a command", message);
            continue;
        }
        std::vector<std::string> expected;
        for (const TMidiEvent& event : events)
            if (MidiPatternMatches(event.Pattern, result.Status, result.Data1, result.Data2))
                expected.push_back(ExpandMidiCommand(event.Command, result.Status, result.Data1, result.Data2));
        if (result.Commands != expected) Fail("the commands run differ from the matching events", message);
        size_t matched = 0;
        for (const TMidiEvent& event : events) {
            if (!MidiPatternMatches(event.Pattern, result.Status, result.Data1, result.Data2)) continue;
            if (result.Commands[matched].size() > event.Command.size()) Fail("an expanded command grew", message);
            ++matched;
        }
    }
    return 0;
}
