#pragma once

// Time helpers that every display and the item model share: the time left to
// an item's ramp markers and the point where an item's fade ends.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/enums_item.h"
#include "core/base/time_value.h"

namespace korvandi {

// An item's cue positions indexed by TCuePositionType; 0 is "not set".
using TCuePositionArray = std::array<TTimeValue, EnumCount<TCuePositionType>>;

// What the ramp texts need of an item and of the audio source playing it.
// The item model fills it from IPlaylistItem and the optional audio source.
struct TRampTimeSource {
    bool Cueable = true;
    TCuePositionArray CuePositions{};
    TTimeValue EffectiveDisplayEnd = 0;
    // The source's position when a cueable source plays the item; without one
    // the time left is counted from the item's Cue In.
    std::optional<TTimeValue> SourcePosition;
};

// The time left to each ramp ahead (Ramp 1, 2, 3 in order, joined by
// iSeparator), or with iNearest to the nearest one only, each formatted by
// FormatDateTimeEx. A ramp at or behind the reference position is left out.
std::string FormatItemRampTime(const TRampTimeSource& iItem, bool iNearest, std::string_view iSeparator,
                               std::string_view iPattern);
// The same formatted by FormatTimeValue; "" for an item that is not cueable.
// With iShowZero a ramp that is not ahead shows as 0, so the full list always
// has three entries.
std::string FormatPlayerRampTime(const TRampTimeSource& iItem, std::string_view iPattern,
                                 std::string_view iSeparator, bool iShowZero, bool iStrip, bool iNearest);

// What the fade end takes from the instance: the global option FadeOutToCueOut
// and the default fade duration.
struct TFadeEndSettings {
    bool FadeOutToCueOut = false;
    TTimeValue DefaultFadeDuration = 0;
};

// The position at which the item's fade ends: its effective end for fading.
TTimeValue ComputeItemTimeValue(const TFadeEndSettings& iSettings, const TCuePositionArray& iCuePositions,
                                TTimeValue iDuration, TTimeValue iFadeDuration);

} // namespace korvandi
