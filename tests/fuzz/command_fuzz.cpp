// Feeds arbitrary bytes to the command language's readers the way a serial
// device's characters reach them: the serial remote cuts them into lines, in
// chunks of sizes the first byte chooses, and every line goes to the
// playback command parser and the on-air playlist view's command parser of a
// playlist (also chosen by the first byte) and to the instance's SYSTEMLOG
// pattern. The bytes are read twice: as they are, and with each line's first
// byte chosen among the commands' keywords.
// Checks: the lines do not depend on how the characters were cut into
// chunks, hold no carriage return and keep the length bound; reading a
// command is repeatable; no line is a command of both the playback control
// and its view (it would be carried out twice); a command the view takes
// names its playlist and carries only the values of its kind; a switched
// option is on, off or toggled as asked.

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
#include "playout/gui/playback_view_command_parser.h"
#include "playout/playback_command_parser.h"
#include "remote/serial_remote.h"

using namespace korvandi;
using korvandi::test::Fail;

namespace {

constexpr const char* kLineStarts[] = {
    "AUTOMATION 1 ",     "AUTOMATION 2 ON/OFF", "PLAYLIST 1 ",        "PLAYLIST 1 SWAP ",
    "PLAYLIST 2 SWAP 1 ", "PLAYLIST 1 OPTION ", "PLAYLIST 1 OPTION AutoMix ON", "PLAYLIST 1 CHECK",
    "PLAYLIST 1 LOAD ",  "PLAYLIST 1 INSERTFILE ", "PLAYLIST 1 NEXT", "ALL PLAYERS ",
    "ALL PLAYERS START", "SYSTEMLOG ",          "PLAYLIST 1 GUIOPTION ", "PLAYLIST 1 PROGRESSBAR ",
    "PLAYLIST 1 MIXEDITOR ", "PLAYLIST 1 MOVE ", "PLAYLIST 1 RECYCLE", "PLAYER 1-", "",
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

// Switching iOption of a set as iSwitch asks, from off and from on.
template <class TSet> void CheckSwitched(typename TSet::TValue iOption, TOptionSwitch iSwitch, const std::string& iLine) {
    for (const TSet before : {TSet{}, TSet{iOption}}) {
        const bool on = TPlaybackCommandParser::Switched(before, iOption, iSwitch).Contains(iOption);
        const bool expected =
            iSwitch == TOptionSwitch::osOn || (iSwitch == TOptionSwitch::osOnOff && !before.Contains(iOption));
        if (on != expected) Fail("an option switched the wrong way", iLine);
    }
}

void ReadViewCommand(int iIndex, const std::string& iLine, bool iControlTakesIt) {
    const TPlaybackViewCommandParser parser(iIndex);
    const TViewCommand command = parser.Parse(iLine);
    if (!(parser.Parse(iLine) == command)) Fail("a view command reads differently the second time", iLine);
    if (command.Kind == TViewCommandKind::vckNone) {
        if (!(command == TViewCommand{})) Fail("a text for someone else carries values", iLine);
        return;
    }
    if (iControlTakesIt) Fail("a command of both the playback control and its view", iLine);
    const std::string number = std::to_string(iIndex + 1);
    const bool load = command.Kind == TViewCommandKind::vckPlayerLoad;
    if (!iLine.starts_with(load ? "PLAYER " + number + "-" : "PLAYLIST " + number + " "))
        Fail("a view command does not name its playlist", iLine);
    const bool guiOption = command.Kind == TViewCommandKind::vckGUIOption;
    const bool progressBar = command.Kind == TViewCommandKind::vckProgressBar;
    if ((command.GUIOption && !guiOption) || (command.ProgressBarOption && !progressBar) ||
        (command.Switch != TOptionSwitch::osOn && !guiOption && !progressBar) || (command.Player != -1 && !load) ||
        command.Player < -1 || command.Player > 8)
        Fail("a view command carries values of another kind", iLine);
    if (command.GUIOption) CheckSwitched<TPlaylistGUIOptions>(*command.GUIOption, command.Switch, iLine);
    if (command.ProgressBarOption)
        CheckSwitched<TProgressBarOptions>(*command.ProgressBarOption, command.Switch, iLine);
}

void ReadCommand(int iIndex, const std::string& iLine) {
    const TPlaybackCommandParser parser(iIndex);
    const TPlaybackCommand command = parser.Parse(iLine);
    if (!(parser.Parse(iLine) == command)) Fail("a command reads differently the second time", iLine);
    if (command.Kind == TPlaybackCommandKind::pckOption && command.Option)
        CheckSwitched<TPlaybackControlOptions>(*command.Option, command.Switch, iLine);
    ReadViewCommand(iIndex, iLine, command.Kind != TPlaybackCommandKind::pckNone);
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
    const int index = (iMode >> 3) % 4;
    for (const std::string& line : lines) {
        if (line.size() > kMaxSerialLineLength || line.find('\r') != std::string::npos)
            Fail("a line breaks the bounds", line);
        ReadCommand(index, line);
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
