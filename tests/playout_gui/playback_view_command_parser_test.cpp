/*
 * Feeds command lines to the view command parser, one table row at a time, and compares each
 * result with the command expected. Small builders make the expected commands, starting from a
 * default one and setting the fields a form carries, so each table row stays one line. A refused
 * text is expected to give the default command, whereas a recognised command with an unknown
 * option name keeps its kind and switch but has no option. A mismatch is reported with both the
 * input and a readable form of the result.
 */
#include <gtest/gtest.h>

#include "playout/gui/playback_view_command_parser.h"

using namespace korvandi;

namespace {

using K = TViewCommandKind;
using S = TOptionSwitch;

// Leaves the fields other than the kind at their defaults, which is the whole expectation for
// words without arguments. The builders below start from it and add their own fields.
TViewCommand Of(K iKind) {
    TViewCommand result;
    result.Kind = iKind;
    return result;
}
// Passing std::nullopt expects the command to be recognised, with its switch read, although the
// name matched no option. That differs from a refused text, which is expected to equal the default
// command.
TViewCommand GUIOption(std::optional<TPlaylistGUIOption> iOption, S iSwitch) {
    TViewCommand result = Of(K::vckGUIOption);
    result.GUIOption = iOption;
    result.Switch = iSwitch;
    return result;
}
// Sets ProgressBarOption and leaves GUIOption at its default, so an option stored in the wrong
// field shows up in the failure text.
TViewCommand ProgressBar(std::optional<TProgressBarOption> iOption, S iSwitch) {
    TViewCommand result = Of(K::vckProgressBar);
    result.ProgressBarOption = iOption;
    result.Switch = iSwitch;
    return result;
}
// Takes the player counted from 0, while the text counts from 1: "PLAYER 1-9 LOAD" expects 8. The
// digit 0 expects -1, still with the load kind, so it is not the same as a refused text.
TViewCommand Load(int iPlayer) {
    TViewCommand result = Of(K::vckPlayerLoad);
    result.Player = iPlayer;
    return result;
}

// Prints enum values as numbers, so reordering an enum changes this text but not the comparison. A
// "-" stands for an option that is not set, which keeps it apart from an enumerator whose value is
// 0.
std::string Describe(const TViewCommand& iCommand) {
    return "kind " + std::to_string(static_cast<int>(iCommand.Kind)) + " option " +
           (iCommand.GUIOption ? std::to_string(static_cast<int>(*iCommand.GUIOption)) : "-") + "/" +
           (iCommand.ProgressBarOption ? std::to_string(static_cast<int>(*iCommand.ProgressBarOption)) : "-") +
           " switch " + std::to_string(static_cast<int>(iCommand.Switch)) + " player " +
           std::to_string(iCommand.Player);
}

TEST(PlaybackViewCommandParserTest, ReadsEveryWordAndRefusesItsHostileForms) {
    struct TCase {
        // Counted from 0, while the number in the text counts from 1: index 2 accepts "PLAYLIST 3
        // DELETE", and index 0 refuses "PLAYLIST 2 MOVE UP".
        int Index;
        std::string Text;
        TViewCommand Expected;
    };
    // The default command doubles as the expected answer for refused texts.
    const TViewCommand none;
    const std::vector<TCase> cases = {
        // Every word, for the playlist counted from 1.
        {0, "PLAYLIST 1 MOVE DOWN", Of(K::vckMoveDown)},
        {0, "PLAYLIST 1 MOVE UP", Of(K::vckMoveUp)},
        {0, "PLAYLIST 1 CURSOR UP", Of(K::vckCursorUp)},
        {0, "PLAYLIST 1 CURSOR DOWN", Of(K::vckCursorDown)},
        {0, "PLAYLIST 1 DELETE", Of(K::vckDelete)},
        {0, "PLAYLIST 1 MARKASPLAYED", Of(K::vckMarkAsPlayed)},
        {0, "PLAYLIST 1 RECYCLE", Of(K::vckRecycle)},
        {0, "PLAYLIST 1 RECYCLE ALL", Of(K::vckRecycleAll)},
        {0, "PLAYLIST 1 SKIPTOHERE", Of(K::vckSkipToHere)},
        {0, "PLAYLIST 1 EDIT", Of(K::vckEdit)},
        {0, "PLAYLIST 1 EVENTS", Of(K::vckEvents)},
        {0, "PLAYLIST 1 EVENTS NOW", none},
        {0, "PLAYLIST 1 MIXEDITOR SELECTION", Of(K::vckMixEditorSelection)},
        {0, "PLAYLIST 1 MIXEDITOR PREVIOUS", Of(K::vckMixEditorPrevious)},
        {0, "PLAYLIST 1 MIXEDITOR NEXT", Of(K::vckMixEditorNext)},
        {2, "PLAYLIST 3 DELETE", Of(K::vckDelete)},
        // Option names regardless of case; the switch words exactly.
        {0, "PLAYLIST 1 GUIOPTION Backtiming ON", GUIOption(plgoBacktiming, S::osOn)},
        {0, "PLAYLIST 1 GUIOPTION backtiming OFF", GUIOption(plgoBacktiming, S::osOff)},
        {0, "PLAYLIST 1 GUIOPTION EXPANDCONTAINERS ON/OFF", GUIOption(plgoExpandContainers, S::osOnOff)},
        {0, "PLAYLIST 1 GUIOPTION\tIcons\tON", GUIOption(plgoIcons, S::osOn)},
        {0, "PLAYLIST 1 GUIOPTION Icons\t\tON", GUIOption(std::nullopt, S::osOn)},
        {0, "PLAYLIST 1 PROGRESSBAR Enabled OFF", ProgressBar(pboEnabled, S::osOff)},
        {0, "PLAYLIST 1 PROGRESSBAR ignorecartwall ON/OFF", ProgressBar(pboIgnoreCartwall, S::osOnOff)},
        // A name no option has, the prefix kept, or a blank inside the
        // name still reads as the command, with no option to switch.
        {0, "PLAYLIST 1 GUIOPTION NoSuchOption ON", GUIOption(std::nullopt, S::osOn)},
        {0, "PLAYLIST 1 GUIOPTION plgoBacktiming ON", GUIOption(std::nullopt, S::osOn)},
        {0, "PLAYLIST 1 GUIOPTION Backtiming  ON", GUIOption(std::nullopt, S::osOn)},
        {0, "PLAYLIST 1 PROGRESSBAR  OFF", ProgressBar(std::nullopt, S::osOff)},
        // A switch word the pattern does not know, a missing one, lower case.
        {0, "PLAYLIST 1 GUIOPTION Backtiming TOGGLE", none},
        {0, "PLAYLIST 1 GUIOPTION Backtiming", none},
        {0, "PLAYLIST 1 GUIOPTION Backtiming on", none},
        {0, "PLAYLIST 1 GUIOPTION ON", none},
        // Player digits: one digit, counted from 1; 0 gives no player.
        {0, "PLAYER 1-1 LOAD", Load(0)},
        {0, "PLAYER 1-9 LOAD", Load(8)},
        {0, "PLAYER 1-0 LOAD", Load(-1)},
        {0, "PLAYER 1-2 LOAD now", Load(1)},
        {1, "PLAYER 2-3 LOAD", Load(2)},
        {0, "PLAYER 1-12 LOAD", none},
        {0, "PLAYER 1-99999999999999999999 LOAD", none},
        {0, "PLAYER 1- LOAD", none},
        {0, "PLAYER 1-x LOAD", none},
        {0, "PLAYER 1-1 load", none},
        {0, "PLAYER 2-1 LOAD", none},
        // Words end the text, with nothing after them and single blanks.
        {0, "PLAYLIST 1 MOVE DOWN ", none},
        {0, "PLAYLIST 1 MOVE  DOWN", none},
        {0, "PLAYLIST  1 MOVE DOWN", none},
        {0, " PLAYLIST 1 MOVE DOWN", none},
        {0, "PLAYLIST 1 move down", none},
        {0, "playlist 1 MOVE DOWN", none},
        {0, "PLAYLIST 1 RECYCLE ALL NOW", none},
        {0, "PLAYLIST 1 MIXEDITOR", none},
        {0, "PLAYLIST 1", none},
        {0, "PLAYLIST 1 ", none},
        {0, "", none},
        // Another playlist's, the playlist number in other spellings, one
        // too big for an int, and the playback control's own words.
        {0, "PLAYLIST 2 MOVE UP", none},
        {1, "PLAYLIST 1 MOVE UP", none},
        {0, "PLAYLIST 11 MOVE UP", none},
        {0, "PLAYLIST 01 MOVE UP", none},
        {0, "PLAYLIST +1 MOVE UP", none},
        {0, "PLAYLIST 99999999999999999999 MOVE UP", none},
        {0, "PLAYLIST 1 NEXT", none},
        {0, "PLAYLIST 1 OPTION Backtiming ON", none},
        {0, "AUTOMATION 1 PLAY", none},
        {0, "PLAYLIST 1 " + std::string(10000, 'X'), none},
    };
    for (const TCase& c : cases) {
        // The longest text has over 10000 characters, so the trace shows at most 60. Starting at
        // 0, substr also accepts the empty text.
        SCOPED_TRACE(std::to_string(c.Index) + ": \"" + c.Text.substr(0, 60) + "\"");
        // A new parser for each case, since the playlist index is given at construction; no case
        // can depend on an earlier one.
        const TViewCommand got = TPlaybackViewCommandParser(c.Index).Parse(c.Text);
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
        EXPECT_EQ(got, c.Expected) << Describe(got);
    }
}

} // namespace
