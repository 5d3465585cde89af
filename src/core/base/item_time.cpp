/*
 * Works out the time left to an item's ramp markers as text, and the position where its fade ends.
 * Both public ramp functions go through FormatRampTimes, which picks the ramps and computes the
 * times, and differ in the formatter they pass in and in how they treat zeros and items that are
 * not cueable. The functions keep no state.
 */
#include "core/base/item_time.h"

#include <algorithm>
#include <functional>

#include "core/base/date_time_format.h"

namespace korvandi {

namespace {

constexpr TCuePositionType kRamps[] = {ptRamp1, ptRamp2, ptRamp3};

using TDurationFormat = std::function<std::string(TTimeValue)>;

std::string FormatRampTimes(const TRampTimeSource& iItem, bool iNearest, std::string_view iSeparator,
                            bool iShowZero, const TDurationFormat& iFormat) {
    const TTimeValue cueIn = iItem.CuePositions[ptCueIn];
    const TTimeValue reference = iItem.SourcePosition.value_or(cueIn);
    // A ramp at 0 is not set, so it never counts as ahead, even if the reference is negative.
    auto ahead = [&](TTimeValue iRamp) { return iRamp > 0 && iRamp > reference; };
    auto timeLeft = [&](TTimeValue iRamp) {
        // The ramp is capped at the display end, and that end is not taken below Cue In. With Cue
        // In 2000, reference 5000, display end 10000 and a ramp at 12000, the time left is 10000 -
        // 5000 = 5000.
        return std::max(std::min(iRamp, iItem.EffectiveDisplayEnd), cueIn) - reference;
    };

    if (iNearest) {
        // Compares positions rather than taking the first ramp ahead, since the markers need not
        // be in ascending order.
        std::optional<TTimeValue> nearest;
        for (TCuePositionType ramp : kRamps) {
            const TTimeValue position = iItem.CuePositions[ramp];
            if (ahead(position) && (!nearest || position < *nearest)) nearest = position;
        }
        if (nearest) return iFormat(timeLeft(*nearest));
        return iShowZero ? iFormat(0) : std::string();
    }

    std::string text;
    // Counts entries, not characters, so an entry formatted as empty text still gets its
    // separator.
    bool first = true;
    for (TCuePositionType ramp : kRamps) {
        const TTimeValue position = iItem.CuePositions[ramp];
        if (!ahead(position) && !iShowZero) continue;
        if (!first) text += iSeparator;
        first = false;
        text += iFormat(ahead(position) ? timeLeft(position) : 0);
    }
    return text;
}

} // namespace

std::string FormatItemRampTime(const TRampTimeSource& iItem, bool iNearest, std::string_view iSeparator,
                               std::string_view iPattern) {
    return FormatRampTimes(iItem, iNearest, iSeparator, false, [&](TTimeValue iTime) {
        return FormatDateTimeEx(iPattern, TimeValueToDateTime(iTime));
    });
}

std::string FormatPlayerRampTime(const TRampTimeSource& iItem, std::string_view iPattern,
                                 std::string_view iSeparator, bool iShowZero, bool iStrip, bool iNearest) {
    if (!iItem.Cueable) return "";
    return FormatRampTimes(iItem, iNearest, iSeparator, iShowZero,
                           [&](TTimeValue iTime) { return FormatTimeValue(iPattern, iStrip, iTime); });
}

TTimeValue ComputeItemTimeValue(const TFadeEndSettings& iSettings, const TCuePositionArray& iCuePositions,
                                TTimeValue iDuration, TTimeValue iFadeDuration) {
    const TTimeValue fadeOut = iCuePositions[ptFadeOut];
    const TTimeValue cueOut = iCuePositions[ptCueOut];
    // Without a fade-out marker the item ends at Cue Out, or at its full duration when that is not
    // set either.
    if (fadeOut <= 0) return cueOut > 0 ? cueOut : iDuration;
    if (iSettings.FadeOutToCueOut && cueOut > fadeOut) return cueOut;
    // An item's own fade length goes before the default; 0 or less means it has none.
    const TTimeValue fadeLength = iFadeDuration > 0 ? iFadeDuration : iSettings.DefaultFadeDuration;
    const TTimeValue end = std::min(fadeOut + fadeLength, iDuration);
    // A Cue Out inside the fade cuts it short, but one before the fade moves the end no further
    // back than the fade's start. With duration 200000, fade-out 180000 and length 5000 the end is
    // 185000; Cue Out 183000 gives 183000, and Cue Out 170000 gives 180000.
    if (cueOut > 0) return cueOut <= fadeOut ? fadeOut : std::min(end, cueOut);
    return end;
}

} // namespace korvandi
