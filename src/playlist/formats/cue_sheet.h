#pragma once

// Reading the audio tracks of a CUE sheet: their start (INDEX 01), title and
// performers. The sheet's own TITLE, PERFORMER and FILE lines (not indented)
// and the lines of tracks that are not audio are ignored.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/time_value.h"

namespace korvandi {

// Frames of a CUE sheet time (mm:ss:ff) per second.
inline constexpr int kCueSheetFramesPerSecond = 75;

struct TCueSheetTrack {
    TTimeValue Position = 0;
    std::string Title;
    std::vector<std::string> Performers;
};

// Hands each audio track of the sheet text (UTF-8) to iAddTrack once it is
// complete. An INDEX number beyond the integer range raises EConvertError;
// the tracks handed over before stay handed over.
void ReadCueSheetTracks(std::string_view iText, const std::function<void(TCueSheetTrack&)>& iAddTrack);

} // namespace korvandi
