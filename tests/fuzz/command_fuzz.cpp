// Feeds arbitrary bytes to the command language's readers the way a serial
// device's characters reach them: the serial remote cuts them into lines, in
// chunks of sizes the first byte chooses, and every line goes to the
// playback command parser of a playlist (also chosen by the first byte) and
// to the instance's SYSTEMLOG pattern. The bytes are read twice: as they are,
// and with each line's first byte chosen among the commands' keywords.
// Checks: the lines do not depend on how the characters were cut into
// chunks, hold no carriage return and keep the length bound; reading a
// command is repeatable; a switched option is on, off or toggled as asked.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/korvandi_reg_expr.h"
#include "core/instance/korvandi_instance.h"
#include "fuzz_support.h"
#include "line_starts.h"
#include "playout/playback_command_parser.h"
#include "remote/serial_remote.h"

using namespace korvandi;
using korvandi::test::Fail;

namespace {

constexpr const char* kLineStarts[] = {
    "AUTOMATION 1 ",     "AUTOMATION 2 ON/OFF", "PLAYLIST 1 ",        "PLAYLIST 1 SWAP ",
    "PLAYLIST 2 SWAP 1 ", "PLAYLIST 1 OPTION ", "PLAYLIST 1 OPTION AutoMix ON", "PLAYLIST 1 CHECK",
    "PLAYLIST 1 LOAD ",  "PLAYLIST 1 INSERTFILE ", "PLAYLIST 1 NEXT", "ALL PLAYERS ",
    "ALL PLAYERS START", "SYSTEMLOG ",          "",
};

// The lines of iBytes, sent in chunks of iChunk characters (0: all at once),
// and what is left after them.
std::vector<std::string> Lines(std::string_view iBytes, size_t iChunk, std::string& oPending) {
    TSerialLineFramer framer;
    std::vector<std::string> lines;
    const auto line = [&](const std::string& iLine) { lines.push_back(iLine); };
    const size_t step = iChunk == 0 ? iBytes.size() + 1 : iChunk;
    for (size_t at = 0; at < iBytes.size(); at += step)
        framer.Add(iBytes.substr(at, step), line, [] {});
    oPending = framer.Pending();
    return lines;
}

void ReadCommand(const TPlaybackCommandParser& iParser, const std::string& iLine) {
    const TPlaybackCommand command = iParser.Parse(iLine);
    if (!(iParser.Parse(iLine) == command)) Fail("a command reads differently the second time", iLine);
    if (command.Kind == TPlaybackCommandKind::pckOption && command.Option) {
        const TPlaybackControlOption option = *command.Option;
        for (const TPlaybackControlOptions before : {TPlaybackControlOptions{}, TPlaybackControlOptions{option}}) {
            const bool on = TPlaybackCommandParser::Switched(before, option, command.Switch).Contains(option);
            const bool expected = command.Switch == TOptionSwitch::osOn ||
                                  (command.Switch == TOptionSwitch::osOnOff && !before.Contains(option));
            if (on != expected) Fail("an option switched the wrong way", iLine);
        }
    }
    TKorvandiRegExpr systemLog(kCommandSystemLogPattern);
    if (systemLog.Exec(iLine) && iLine.find(systemLog.Match(1)) == std::string::npos)
        Fail("the log text is not part of the command", iLine);
}

void Check(std::string_view iBytes, uint8_t iMode) {
    std::string pending;
    const std::vector<std::string> lines = Lines(iBytes, 0, pending);
    std::string chunkedPending;
    if (Lines(iBytes, 1 + iMode % 7, chunkedPending) != lines || chunkedPending != pending)
        Fail("the lines depend on the chunks", iBytes);
    if (pending.size() > kMaxSerialLineLength || pending.find('\r') != std::string::npos)
        Fail("the pending text breaks the bounds", pending);
    const TPlaybackCommandParser parser((iMode >> 3) % 4);
    for (const std::string& line : lines) {
        if (line.size() > kMaxSerialLineLength || line.find('\r') != std::string::npos)
            Fail("a line breaks the bounds", line);
        ReadCommand(parser, line);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    if (iSize < 1) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(iData) + 1, iSize - 1);
    Check(bytes, iData[0]);
    Check(fuzz::WithLineStarts(bytes, kLineStarts, "\r"), iData[0]);
    return 0;
}
