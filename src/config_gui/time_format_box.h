#pragma once

// The time format box the configuration pages share.

class QComboBox;
class QWidget;

namespace korvandi {

// An editable drop-down list offering the time formats; any other text may
// be typed and is kept as it is.
QComboBox* NewTimeFormatBox(QWidget* iParent, const char* iName);

} // namespace korvandi
