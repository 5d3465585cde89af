#pragma once

// The "OK" and "Cancel" buttons that close a dialog's button row.

class QBoxLayout;
class QPushButton;

namespace korvandi {

struct TOkCancelButtons {
    QPushButton* Ok;
    QPushButton* Cancel;
};

// Appends "OK" (object name "btOK", the default button) and "Cancel"
// ("btCancel") to iRow; the caller connects them.
TOkCancelButtons AddOkCancelButtons(QBoxLayout& iRow);

} // namespace korvandi
