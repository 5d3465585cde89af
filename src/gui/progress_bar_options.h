#pragma once

// What a progress bar shows: the options a window passes to DrawProgressBar.

#include <cstdint>

#include "core/base/enum_set.h"

namespace korvandi {

enum TProgressBarOption : uint8_t {
    pboEnabled,
    pboRamp,
    pboSplit,
    pboNearestRamp,
    pboAutoHide,
    pboIgnoreCartwall,
};
template <> inline constexpr int EnumCount<TProgressBarOption> = pboIgnoreCartwall + 1;
using TProgressBarOptions = TSet<TProgressBarOption, 8>;

} // namespace korvandi
