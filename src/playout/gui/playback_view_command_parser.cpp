/*
 * Turns the text of one command into a TViewCommand for the playlist with this parser's number.
 * Fixed words from a table are tried first, then the two option commands with a name and a switch,
 * then the player load command, and the first match decides. Text that fits none of them gives
 * back the result as it was constructed. Parsing changes nothing in the view; acting on the result
 * is left to the caller.
 */
#include "playout/gui/playback_view_command_parser.h"

#include <fmt/printf.h>

#include "core/base/enum_text.h"
#include "core/base/korvandi_reg_expr.h"
#include "core/base/text.h"

namespace korvandi {

namespace {

inline constexpr const char* kPlaylistPrefix = "^PLAYLIST %d ";
// Stands apart from the playlist prefix: it has its own start anchor and takes the number as the
// part before the dash. It has no end anchor.
inline constexpr const char* kPlayerLoadPattern = "^PLAYER %d-(\\d) LOAD";
// The end anchor settles the switch: for "ON/OFF" the alternative ON fails at the slash, and the
// third one matches.
inline constexpr const char* kGUIOptionPattern = "GUIOPTION\\s+(.*)\\s+(ON|OFF|ON/OFF)$";
inline constexpr const char* kProgressBarPattern = "PROGRESSBAR\\s+(.*)\\s+(ON|OFF|ON/OFF)$";

// The words without arguments, in the order they are tried.
struct TWordEntry {
    const char* Pattern;
    TViewCommandKind Kind;
    // Entries that name no switch carry osOn, which has no meaning for their kinds.
    TOptionSwitch Switch = TOptionSwitch::osOn;
};
inline constexpr TWordEntry kWords[] = {
    {"MOVE DOWN$", TViewCommandKind::vckMoveDown},
    {"MOVE UP$", TViewCommandKind::vckMoveUp},
    {"CURSOR UP$", TViewCommandKind::vckCursorUp},
    {"CURSOR DOWN$", TViewCommandKind::vckCursorDown},
    {"EDIT$", TViewCommandKind::vckEdit},
    {"EVENTS$", TViewCommandKind::vckEvents},
    {"DELETE$", TViewCommandKind::vckDelete},
    {"MARKASPLAYED$", TViewCommandKind::vckMarkAsPlayed},
    {"RECYCLE$", TViewCommandKind::vckRecycle},
    {"RECYCLE ALL$", TViewCommandKind::vckRecycleAll},
    {"SKIPTOHERE$", TViewCommandKind::vckSkipToHere},
    {"EXTRAPFL ON$", TViewCommandKind::vckExtraPFL, TOptionSwitch::osOn},
    {"EXTRAPFL OFF$", TViewCommandKind::vckExtraPFL, TOptionSwitch::osOff},
    {"EXTRAPFL ON/OFF$", TViewCommandKind::vckExtraPFL, TOptionSwitch::osOnOff},
    {"MIXEDITOR SELECTION$", TViewCommandKind::vckMixEditorSelection},
    {"MIXEDITOR PREVIOUS$", TViewCommandKind::vckMixEditorPrevious},
    {"MIXEDITOR NEXT$", TViewCommandKind::vckMixEditorNext},
};

// The enumeration value whose name without its lower-case prefix equals
// iName, regardless of case; none when no name does.
template <class E> std::optional<E> OptionNamed(const std::string& iName) {
    for (int value = 0; value < EnumCount<E>; ++value) {
        const std::string name = EnumToStr(static_cast<E>(value));
        // Skips the leading lower-case letters, so "plgoIcons" is compared as "Icons".
        size_t start = 0;
        while (start < name.size() && name[start] >= 'a' && name[start] <= 'z')
            ++start;
        if (SameText(name.substr(start), iName)) return static_cast<E>(value);
    }
    return std::nullopt;
}

} // namespace

TViewCommand TPlaybackViewCommandParser::Parse(const std::string& iCommand) const {
    TKorvandiRegExpr re;
    const std::string prefix = fmt::sprintf(kPlaylistPrefix, fNumber);
    // The prefix brings the start anchor and each word its $, so a word must fill the rest of the
    // command: "RECYCLE ALL" does not match "RECYCLE$".
    const auto playlist = [&](const char* iRest) { return MatchRegExpr(re, prefix + iRest, iCommand); };
    TViewCommand result;
    for (const TWordEntry& entry : kWords) {
        if (!playlist(entry.Pattern)) continue;
        result.Kind = entry.Kind;
        result.Switch = entry.Switch;
        return result;
    }
    if (playlist(kGUIOptionPattern)) {
        result.Kind = TViewCommandKind::vckGUIOption;
        // An unknown name leaves the option empty while the kind is still set, so the caller must
        // test the option before using it. The groups come from the latest match and must be read
        // before re is used again.
        result.GUIOption = OptionNamed<TPlaylistGUIOption>(re.Match(1));
        result.Switch = OptionSwitchOf(re.Match(2));
        return result;
    }
    if (playlist(kProgressBarPattern)) {
        result.Kind = TViewCommandKind::vckProgressBar;
        result.ProgressBarOption = OptionNamed<TProgressBarOption>(re.Match(1));
        result.Switch = OptionSwitchOf(re.Match(2));
        return result;
    }
    if (MatchRegExpr(re, fmt::sprintf(kPlayerLoadPattern, fNumber), iCommand)) {
        result.Kind = TViewCommandKind::vckPlayerLoad;
        // Commands count players from 1 and the result from 0: for playlist 2, "PLAYER 2-3 LOAD"
        // gives player 2.
        result.Player = re.Match(1)[0] - '1';
        return result;
    }
    return result;
}

} // namespace korvandi
