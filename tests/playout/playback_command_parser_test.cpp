/*
 * Table-driven checks of how a command text becomes a TPlaybackCommand, and of how one switch
 * changes a set of options. The builder functions make the expected commands: each starts from a
 * default command and sets just the fields that its kind carries. The first test parses each text
 * with a parser made for one playlist index and compares the result with the expected command. The
 * second calls the parser's static option switching directly. No playlist or player is created, so
 * whether a command can be carried out is not tested here.
 */
#include <gtest/gtest.h>

#include <climits>

#include "playout/playback_command_parser.h"

using namespace korvandi;

namespace {

using K = TPlaybackCommandKind;
using W = TAutomationWord;
using S = TOptionSwitch;

// Fields other than Kind keep their defaults. Used alone, it is the expectation for commands
// without arguments and, with pckNone, for texts that are refused.
TPlaybackCommand Of(K iKind) {
    TPlaybackCommand result;
    result.Kind = iKind;
    return result;
}
// An empty word is still an automation command: "AUTOMATION 1 play" matches the pattern, so it
// must not come out as pckNone.
TPlaybackCommand Automation(std::optional<W> iWord) {
    TPlaybackCommand result = Of(K::pckAutomation);
    result.Word = iWord;
    return result;
}
// Takes players counted from 0, while the text counts from 1: "SWAP  3   1" is Swap(2, 0). The
// parser does no range check, so "SWAP 0 1" gives -1 for the first player. A number too large for
// an int is expected as INT_MAX itself, not as one less.
TPlaybackCommand Swap(int iPlayer1, int iPlayer2) {
    TPlaybackCommand result = Of(K::pckSwap);
    result.Player1 = iPlayer1;
    result.Player2 = iPlayer2;
    return result;
}
// An empty option stands for a name that is unknown or may not be switched, such as
// AllowAutomation; the switch that was read is kept all the same. A bad switch word, as in
// "CleanUpHistory on", gives pckNone instead.
TPlaybackCommand Option(std::optional<TPlaybackControlOption> iOption, S iSwitch) {
    TPlaybackCommand result = Of(K::pckOption);
    result.Option = iOption;
    result.Switch = iSwitch;
    return result;
}
TPlaybackCommand File(K iKind, const std::string& iFile) {
    TPlaybackCommand result = Of(iKind);
    result.File = iFile;
    return result;
}
// These texts name no playlist, so a parser of any index accepts them; the case with index 3
// covers that.
TPlaybackCommand AllPlayers(TPlayerCommand iCommand) {
    TPlaybackCommand result = Of(K::pckAllPlayers);
    result.PlayerCommand = iCommand;
    return result;
}

// Shows an absent word or option as "-" and enums as their numbers, so a failed comparison tells
// which field differs.
std::string Describe(const TPlaybackCommand& iCommand) {
    return "kind " + std::to_string(static_cast<int>(iCommand.Kind)) + " word " +
           (iCommand.Word ? std::to_string(static_cast<int>(*iCommand.Word)) : "-") + " players " +
           std::to_string(iCommand.Player1) + "," + std::to_string(iCommand.Player2) + " option " +
           (iCommand.Option ? std::to_string(static_cast<int>(*iCommand.Option)) : "-") + "/" +
           std::to_string(static_cast<int>(iCommand.Switch)) + " file \"" + iCommand.File + "\" command " +
           std::to_string(static_cast<int>(iCommand.PlayerCommand));
}

TEST(PlaybackCommandParserTest, ReadsEachCommandByTheFirstPatternThatMatches) {
    struct TCase {
        // Counted from 0, unlike the number in the text: index 2 answers to "AUTOMATION 3".
        int Index;
        std::string Text;
        TPlaybackCommand Expected;
    };
    const std::vector<TCase> cases = {
        // Automation words, for the playlist counted from 1, compared exactly.
        {0, "AUTOMATION 1 ON", Automation(W::awOn)},
        {0, "AUTOMATION 1 OFF", Automation(W::awOff)},
        {0, "AUTOMATION 1 ON/OFF", Automation(W::awOnOff)},
        {0, "AUTOMATION 1 PLAY", Automation(W::awPlay)},
        {0, "AUTOMATION 1 NEXT", Automation(W::awNext)},
        {0, "AUTOMATION 1 FORCENEXT", Automation(W::awForceNext)},
        {0, "AUTOMATION 1 STOP", Automation(W::awStop)},
        {0, "AUTOMATION 1 BREAK", Automation(W::awBreak)},
        {2, "AUTOMATION 3 BREAK", Automation(W::awBreak)},
        // The pattern is not anchored at the start, and it decides even
        // for a word automation does not know.
        {0, "REMOTE AUTOMATION 1 PLAY", Automation(W::awPlay)},
        {0, "AUTOMATION 1 ON ", Automation(std::nullopt)},
        {0, "AUTOMATION 1 play", Automation(std::nullopt)},
        {0, "AUTOMATION 1 PLAYLIST 1 NEXT", Automation(std::nullopt)},
        // Another playlist's.
        {0, "AUTOMATION 2 ON", Of(K::pckNone)},
        {0, "AUTOMATION 12 ON", Of(K::pckNone)},
        {1, "AUTOMATION 1 ON", Of(K::pckNone)},

        {0, "PLAYLIST 1 NEXT", Of(K::pckAssistNext)},
        // No end anchor.
        {0, "PLAYLIST 1 NEXTX", Of(K::pckAssistNext)},
        {0, " PLAYLIST 1 NEXT", Of(K::pckNone)},
        {1, "PLAYLIST 1 NEXT", Of(K::pckNone)},
        {0, "PLAYLIST 1 SWAP 1 2", Swap(0, 1)},
        {0, "PLAYLIST 1 SWAP  3   1", Swap(2, 0)},
        {0, "PLAYLIST 1 SWAP 0 1", Swap(-1, 0)},
        {0, "PLAYLIST 1 SWAP 99999999999 1", Swap(INT_MAX, 0)},
        {0, "PLAYLIST 1 SWAP 1", Of(K::pckNone)},

        // Option names without regard to case; automation itself is not switched.
        {0, "PLAYLIST 1 OPTION cleanuphistory OFF", Option(plcoCleanUpHistory, S::osOff)},
        {0, "PLAYLIST 1 OPTION AutomationSinglePlayer ON", Option(plcoAutomationSinglePlayer, S::osOn)},
        {0, "PLAYLIST 1 OPTION LiveBacktiming ON/OFF", Option(plcoLiveBacktiming, S::osOnOff)},
        {0, "PLAYLIST 1 OPTION AllowAutomation OFF", Option(std::nullopt, S::osOff)},
        {0, "PLAYLIST 1 OPTION NoSuchOption ON", Option(std::nullopt, S::osOn)},
        {0, "PLAYLIST 1 OPTION CleanUpHistory on", Of(K::pckNone)},

        {0, "PLAYLIST 1 CHECK", Of(K::pckCheck)},
        {0, "PLAYLIST 1 CHECK NOW", Of(K::pckNone)},

        // File names as they stand, blanks and quotes kept; INSERT does not
        // take INSERTFILE.
        {0, "PLAYLIST 1 LOAD /data/morning show.kvp", File(K::pckLoad, "/data/morning show.kvp")},
        {0, "PLAYLIST 1 INSERT \"a.kvp\"", File(K::pckInsert, "\"a.kvp\"")},
        {0, "PLAYLIST 1 APPEND b.kvp", File(K::pckAppend, "b.kvp")},
        {0, "PLAYLIST 1 ADDFILE c.wav", File(K::pckAddFile, "c.wav")},
        {0, "PLAYLIST 1 INSERTFILE d.wav", File(K::pckInsertFile, "d.wav")},
        {1, "PLAYLIST 2 LOAD e.kvp", File(K::pckLoad, "e.kvp")},
        {0, "PLAYLIST 2 LOAD e.kvp", Of(K::pckNone)},

        // Player command words, whole.
        {0, "ALL PLAYERS START", AllPlayers(pcStart)},
        {3, "ALL PLAYERS STOP", AllPlayers(pcStop)},
        {0, "ALL PLAYERS START/PAUSE", AllPlayers(pcStartPause)},
        {0, "ALL PLAYERS PFL ON/OFF", AllPlayers(pcPFLOnOff)},
        {0, "ALL PLAYERS PREVIOUS", AllPlayers(pcPrevious)},
        {0, "ALL PLAYERS START ", Of(K::pckNone)},
        {0, "ALL PLAYERS JUMP", Of(K::pckNone)},
        {0, "", Of(K::pckNone)},
    };
    for (const TCase& c : cases) {
        // A new parser for each case keeps the cases independent of their order.
        const TPlaybackCommand actual = TPlaybackCommandParser(c.Index).Parse(c.Text);
        EXPECT_EQ(actual, c.Expected) << "playlist " << c.Index << ": \"" << c.Text << "\"\n  got      "
                                      << Describe(actual) << "\n  expected " << Describe(c.Expected);
    }
}

// The result comes back as a new set, so each case starts from the same unchanged base.
TEST(PlaybackCommandParserTest, SwitchesOneOptionAndLeavesTheOthers) {
    const TPlaybackControlOptions base{plcoAllowAutomation, plcoCleanUpHistory};
    struct TCase {
        TPlaybackControlOption Option;
        S Switch;
        TPlaybackControlOptions Expected;
    };
    // One option is in the base and the other is not, and each gets all three switches. ON for a
    // set option and OFF for an unset one change nothing, while ON/OFF inverts. AllowAutomation
    // has to survive every case.
    const std::vector<TCase> cases = {
        {plcoCleanUpHistory, S::osOn, base},
        {plcoCleanUpHistory, S::osOff, {plcoAllowAutomation}},
        {plcoCleanUpHistory, S::osOnOff, {plcoAllowAutomation}},
        {plcoLiveBacktiming, S::osOn, {plcoAllowAutomation, plcoCleanUpHistory, plcoLiveBacktiming}},
        {plcoLiveBacktiming, S::osOff, base},
        {plcoLiveBacktiming, S::osOnOff, {plcoAllowAutomation, plcoCleanUpHistory, plcoLiveBacktiming}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TPlaybackCommandParser::Switched(base, c.Option, c.Switch).Mask(), c.Expected.Mask())
            << static_cast<int>(c.Option) << "/" << static_cast<int>(c.Switch);
}

} // namespace
