/*
 * Sets a button's minimum width from its measured caption, never below the size hint.
 */
#include "gui/fit_caption.h"

#include <algorithm>

#include <QPushButton>
#include <QStyle>

namespace korvandi {

void FitCaption(QPushButton& iButton) {
    const QStyle* style = iButton.style();
    // Shortcut ampersands are not drawn, so they are not measured.
    const int width =
        iButton.fontMetrics().horizontalAdvance(iButton.text().remove('&')) +
        2 * (style->pixelMetric(QStyle::PM_ButtonMargin) + style->pixelMetric(QStyle::PM_DefaultFrameWidth));
    iButton.setMinimumWidth(std::max(iButton.sizeHint().width(), width));
}

} // namespace korvandi
