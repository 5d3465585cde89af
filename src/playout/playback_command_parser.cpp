/*
 * Turns one command text into a TPlaybackCommand by trying regular expressions one after another:
 * automation first, then the playlist words, then the commands for all players. The playlist
 * number is printed into the first two groups of patterns, so a parser answers only to its own
 * playlist there, while the last group ignores the number. One expression object serves every
 * attempt, so the captured groups must be read before the next match. If nothing matches, the
 * result keeps its defaults.
 */
#include "playout/playback_command_parser.h"

#include <climits>
#include <cstdlib>

#include <fmt/printf.h>

#include "core/base/korvandi_reg_expr.h"
#include "core/base/text.h"

namespace korvandi {

namespace {

inline constexpr const char* kAutomationPattern = "AUTOMATION\\s%d\\s(.+)$";
// The blank after the number keeps playlist 1 from taking a command for playlist 12.
inline constexpr const char* kPlaylistPrefix = "^PLAYLIST %d ";
inline constexpr const char* kNextPattern = "NEXT";
inline constexpr const char* kSwapPattern = "SWAP\\s+(\\d+)\\s+(\\d+)";
// The name group is greedy and may contain blanks: "OPTION A B ON" gives "A B". The closing $
// makes "ON/OFF" match as a whole, since "ON" alone would leave "/OFF" over.
inline constexpr const char* kOptionPattern = "OPTION\\s+(.*)\\s+(ON|OFF|ON/OFF)$";
inline constexpr const char* kCheckPattern = "CHECK$";
inline constexpr const char* kLoadPattern = "LOAD\\s+(.*)";
// The required blank after the word keeps this from matching INSERTFILE, so the order of the two
// patterns does not matter.
inline constexpr const char* kInsertPattern = "INSERT\\s+(.*)";
inline constexpr const char* kAppendPattern = "APPEND\\s+(.*)";
inline constexpr const char* kAddFilePattern = "ADDFILE\\s+(.*)";
inline constexpr const char* kInsertFilePattern = "INSERTFILE\\s+(.*)";
inline constexpr const char* kAllPlayersPrefix = "^ALL PLAYERS ";

inline constexpr const char* kWordOn = "ON";
inline constexpr const char* kWordOff = "OFF";
inline constexpr const char* kWordOnOff = "ON/OFF";

// The automation words, compared exactly.
struct TWordEntry {
    const char* Text;
    TAutomationWord Word;
};
inline constexpr TWordEntry kAutomationWords[] = {
    {kWordOn, TAutomationWord::awOn},       {kWordOff, TAutomationWord::awOff},
    {kWordOnOff, TAutomationWord::awOnOff}, {"PLAY", TAutomationWord::awPlay},
    {"NEXT", TAutomationWord::awNext},      {"FORCENEXT", TAutomationWord::awForceNext},
    {"STOP", TAutomationWord::awStop},      {"BREAK", TAutomationWord::awBreak},
};

// A player number of a command, from 1, as an index from 0; digits too
// many for an int give an index no player has.
int PlayerIndexOf(const std::string& iDigits) {
    const long value = std::strtol(iDigits.c_str(), nullptr, 10);
    // Tested before the cast, which could cut a larger value down to a valid-looking number.
    // Otherwise "2" becomes 1, and "0" becomes -1.
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value) - 1;
}

} // namespace

TOptionSwitch OptionSwitchOf(const std::string& iWord) {
    return iWord == kWordOn ? TOptionSwitch::osOn : iWord == kWordOff ? TOptionSwitch::osOff : TOptionSwitch::osOnOff;
}

TPlaybackCommand TPlaybackCommandParser::Parse(const std::string& iCommand) const {
    TKorvandiRegExpr re;
    const std::string prefix = fmt::sprintf(kPlaylistPrefix, fNumber);
    auto playlist = [&](const char* iRest) { return MatchRegExpr(re, prefix + iRest, iCommand); };
    TPlaybackCommand result;
    // Reads group 1 of the match just made, so it may only be called right after a file pattern
    // has matched.
    auto withFile = [&](TPlaybackCommandKind iKind) {
        result.Kind = iKind;
        result.File = re.Match(1);
        return result;
    };

    if (MatchRegExpr(re, fmt::sprintf(kAutomationPattern, fNumber), iCommand)) {
        result.Kind = TPlaybackCommandKind::pckAutomation;
        const std::string word = re.Match(1);
        // An unknown word leaves Word empty but the kind stays pckAutomation, so the text is not
        // tried against the later patterns.
        for (const TWordEntry& entry : kAutomationWords)
            if (word == entry.Text) result.Word = entry.Word;
        return result;
    }
    if (playlist(kNextPattern)) {
        result.Kind = TPlaybackCommandKind::pckAssistNext;
        return result;
    }
    if (playlist(kSwapPattern)) {
        result.Kind = TPlaybackCommandKind::pckSwap;
        result.Player1 = PlayerIndexOf(re.Match(1));
        result.Player2 = PlayerIndexOf(re.Match(2));
        return result;
    }
    if (playlist(kOptionPattern)) {
        result.Kind = TPlaybackCommandKind::pckOption;
        const std::string name = re.Match(1);
        result.Switch = OptionSwitchOf(re.Match(2));
        // Automation itself cannot be allowed or forbidden by command.
        for (int o = plcoAutomationSinglePlayer; o < EnumCount<TPlaybackControlOption>; ++o) {
            const auto option = static_cast<TPlaybackControlOption>(o);
            // The name is compared without regard to case; if no option fits, Option stays empty
            // and the kind is still pckOption.
            if (SameText(PlaybackControlOptionToStr(option), name)) {
                result.Option = option;
                break;
            }
        }
        return result;
    }
    if (playlist(kCheckPattern)) {
        result.Kind = TPlaybackCommandKind::pckCheck;
        return result;
    }
    if (playlist(kLoadPattern)) return withFile(TPlaybackCommandKind::pckLoad);
    if (playlist(kInsertPattern)) return withFile(TPlaybackCommandKind::pckInsert);
    if (playlist(kAppendPattern)) return withFile(TPlaybackCommandKind::pckAppend);
    if (playlist(kAddFilePattern)) return withFile(TPlaybackCommandKind::pckAddFile);
    if (playlist(kInsertFilePattern)) return withFile(TPlaybackCommandKind::pckInsertFile);
    // Builds one pattern per player command from its display name. The closing $ stops a name from
    // matching a longer command that merely begins with it.
    for (int c = pcStart; c < EnumCount<TPlayerCommand>; ++c) {
        const auto command = static_cast<TPlayerCommand>(c);
        if (!MatchRegExpr(re, kAllPlayersPrefix + PlayerCommandToDisplayName(command) + "$", iCommand))
            continue;
        result.Kind = TPlaybackCommandKind::pckAllPlayers;
        result.PlayerCommand = command;
        return result;
    }
    return result;
}

} // namespace korvandi
