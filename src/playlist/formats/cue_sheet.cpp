/*
 * Turns a CUE sheet into tracks in one pass over its lines, with a single pending track as the
 * state. An indented TRACK line closes the pending track, and an audio one opens the next; INDEX
 * 01, TITLE and PERFORMER lines fill the track that is open. The callback runs during the pass, so
 * it gets the tracks in sheet order.
 */
#include "playlist/formats/cue_sheet.h"

#include <optional>
#include <string>

#include "core/base/korvandi_reg_expr.h"
#include "core/base/string_list.h"
#include "core/base/value_conversions.h"

namespace korvandi {

namespace {

constexpr const char* kAudioTrackPattern = R"re(^\s+TRACK\s\d+\sAUDIO)re";
// Any other track (data, CD-G ...): its lines belong to no audio track.
constexpr const char* kOtherTrackPattern = R"re(^\s+TRACK\s)re";
constexpr const char* kIndexPattern = R"re(^\s+INDEX\s+01\s+(\d+):(\d\d):(\d\d))re";
constexpr const char* kTitlePattern = R"re(^\s+TITLE\s+"(.*)")re";
constexpr const char* kPerformerPattern = R"re(^\s+PERFORMER\s+"(.*)")re";

// The groups hold digits, so the conversion can fail on a number too large but not on stray text.
int32_t GroupToInt(const TKorvandiRegExpr& iExpr, int iGroup) {
    return StrToInt(iExpr.Match(iGroup));
}

} // namespace

void ReadCueSheetTracks(std::string_view iText, const std::function<void(TCueSheetTrack&)>& iAddTrack) {
    // A NUL character has no place in a text and XML cannot hold one.
    std::string text(iText);
    std::erase(text, '\0');
    TStringList lines;
    lines.SetText(text);
    TKorvandiRegExpr audioTrack(kAudioTrackPattern), otherTrack(kOtherTrackPattern), index(kIndexPattern),
        title(kTitlePattern), performer(kPerformerPattern);
    std::optional<TCueSheetTrack> current;
    auto finishTrack = [&] {
        if (current) iAddTrack(*current);
        current.reset();
    };
    for (const TStringList::TEntry& entry : lines.Entries()) {
        const std::string& line = entry.Text;
        // This test has to come first, since the other-track pattern matches audio tracks too.
        if (audioTrack.Exec(line)) {
            finishTrack();
            current.emplace();
        } else if (otherTrack.Exec(line)) {
            finishTrack();
        } else if (!current) {
            continue;
        } else if (index.Exec(line)) {
            const int32_t minutes = GroupToInt(index, 1), seconds = GroupToInt(index, 2),
                          frames = GroupToInt(index, 3);
            // 03:25:30 gives 180 + 25 + 30/75 = 205.4 seconds. The factor 60.0 makes the product a
            // double, so large minutes cannot overflow an integer.
            current->Position =
                minutes * 60.0 + seconds + static_cast<double>(frames) / kCueSheetFramesPerSecond;
        } else if (title.Exec(line)) {
            current->Title = title.Match(1);
        } else if (performer.Exec(line)) {
            current->Performers.push_back(performer.Match(1));
        }
    }
    // No TRACK line follows the last track, so it is handed over here.
    finishTrack();
}

} // namespace korvandi
