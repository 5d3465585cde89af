#pragma once

// The program's colours on Qt: a TColor holds red in the lowest byte, green
// in the second and blue in the third; negative values name system colours,
// resolved to their RGB value first.

#include <QColor>

#include "core/base/value_conversions.h"

namespace korvandi {

inline QColor ToQColor(TColor iColor) {
    const TColor rgb = ColorToRGB(iColor);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

inline TColor FromQColor(const QColor& iColor) {
    return static_cast<TColor>(iColor.red() | (iColor.green() << 8) | (iColor.blue() << 16));
}

} // namespace korvandi
