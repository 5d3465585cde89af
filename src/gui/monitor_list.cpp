/*
 * Fills a combo box with window position choices and selects one by its stored index.
 */
#include "gui/monitor_list.h"

#include <fmt/printf.h>

#include <algorithm>

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>

#include "core/base/translate.h"

namespace korvandi {

void FillMonitorList(QComboBox& ioBox) {
    ioBox.clear();
    ioBox.addItem(QString::fromStdString(_(kDefaultPositionText)));
    const int monitors = static_cast<int>(QGuiApplication::screens().size());
    for (int m = 1; m <= monitors; ++m)
        ioBox.addItem(QString::fromStdString(fmt::sprintf(_(kMaximizeOnMonitorText), m)));
}

void SelectMonitor(QComboBox& ioBox, int iStored) {
    // With three entries, 5 selects index 2 and -2 index 0. For an empty box the inner max keeps
    // the upper bound at 0, as clamp needs.
    ioBox.setCurrentIndex(std::clamp(iStored, 0, std::max(0, ioBox.count() - 1)));
}

} // namespace korvandi
