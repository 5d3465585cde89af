#pragma once

// The dialog "Adjust Internal Time": sets the instance's time correction,
// the difference between the system's own time (FakeNow, which every clock
// and countdown of the on-air windows shows) and the PC's clock, or resets
// it. The correction is not stored in the configuration.

#include <QDialog>

#include "core/base/interfaced_object.h"
#include "core/object/instance_data.h"

class QDateEdit;
class QTimeEdit;
class QPushButton;

namespace korvandi {

inline constexpr const char* kAdjustTimeCaption = "Adjust Internal Time";

class TAdjustTimeForm : public QDialog {
    Q_OBJECT
public:
    // Both pickers start at the instance's FakeNow.
    TAdjustTimeForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    QTimeEdit* TimePicker() const { return fTime; }
    QDateEdit* DatePicker() const { return fDate; }
    QPushButton* SetButton() const { return fSet; }
    QPushButton* ResetButton() const { return fReset; }
    QPushButton* CancelButton() const { return fCancel; }

    // The correction the pickers stand for at the PC's time iNow: the
    // picked date's whole days plus the picked time of day, less iNow.
    TDateTime PickedCorrection(TDateTime iNow) const;

private:
    void SetClicked();
    void ResetClicked();

    TRef<IInstanceData> fInstance;
    QTimeEdit* fTime = nullptr;
    QDateEdit* fDate = nullptr;
    QPushButton* fSet = nullptr;
    QPushButton* fReset = nullptr;
    QPushButton* fCancel = nullptr;
};

} // namespace korvandi
