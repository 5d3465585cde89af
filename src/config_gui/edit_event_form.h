#pragma once

// The modal "Event Editor" of one event of an event scheduler: when it runs
// (its date and time masks, shown as the choices a presenter thinks in, or
// as number sets), until when, in which playlist modes, and its action list.
// The editor works on copies; only OK writes to the event.

#include <array>

#include <QDialog>

#include "core/contracts/playout_contracts.h"
#include "core/object/instance_data.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace korvandi {

class TEditActionListForm;

inline constexpr const char* kEventEditorCaption = "Event Editor";

class TEditEventForm : public QDialog {
    Q_OBJECT
public:
    // How the date masks are chosen, in the order of the radio buttons.
    enum TDateChoice { dcEachDay, dcEachWeekday, dcOnce, dcUserDefined };
    // How the time masks are chosen.
    enum TTimeChoice { tcEachHour, tcOnce, tcUserDefined };

    // The pickers start at the instance's date and time; the fields show no
    // event until LoadEvent.
    TEditEventForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    // Shows the event's values; nothing is written to it before OK.
    void LoadEvent(const TRef<IEventListItem>& iEvent);
    // Reads the six number fields; a field that is not a number set shows
    // its message and keeps the editor open without storing anything.
    // Otherwise writes every value to the event in one change and closes
    // with OK.
    void btnOKClick();

    TDateChoice DateChoice() const;
    TTimeChoice TimeChoice() const;
    QRadioButton* DateRadio(TDateChoice iChoice) const { return fDateRadios[iChoice]; }
    QRadioButton* TimeRadio(TTimeChoice iChoice) const { return fTimeRadios[iChoice]; }
    // Monday (0) to Sunday (6).
    QCheckBox* WeekdayBox(int iDay) const { return fWeekdayBoxes[iDay]; }
    QDateEdit* DatePicker() const { return fDatePicker; }
    QTimeEdit* TimePicker() const { return fTimePicker; }
    QLineEdit* DescriptionField() const { return fDescription; }
    QLineEdit* DayField() const { return fDays; }
    QLineEdit* MonthField() const { return fMonths; }
    QLineEdit* WeekdayField() const { return fWeekdays; }
    QLineEdit* HourField() const { return fHours; }
    QLineEdit* MinuteField() const { return fMinutes; }
    QLineEdit* SecondField() const { return fSeconds; }
    // The minute and second fields of "each hour, at".
    QLineEdit* HourlyMinuteField() const { return fHourlyMinutes; }
    QLineEdit* HourlySecondField() const { return fHourlySeconds; }
    QCheckBox* ExpiresBox() const { return fExpires; }
    QDateEdit* ExpiryDatePicker() const { return fExpiryDate; }
    QTimeEdit* ExpiryTimePicker() const { return fExpiryTime; }
    QCheckBox* AutomationBox() const { return fAutomation; }
    QCheckBox* AssistBox() const { return fAssist; }
    TEditActionListForm* ActionListEditor() const { return fActionEditor; }
    QPushButton* OKButton() const { return fOK; }
    QPushButton* CancelButton() const { return fCancel; }

private:
    // The date and time fields and their enabled states as the choices say;
    // run on every click and change of the date or time controls.
    void UpdateDate();
    void UpdateTime();
    void UpdateExpiry();

    TRef<IInstanceData> fInstance;
    TRef<IEventListItem> fEvent;
    // The editor's copy of the event's actions.
    TRef<IActionList> fActions;
    // Set while LoadEvent fills the controls, whose change signals then wait
    // for its own update at the end.
    bool fLoading = false;

    QLineEdit* fDescription = nullptr;
    std::array<QRadioButton*, 4> fDateRadios{};
    std::array<QCheckBox*, 7> fWeekdayBoxes{};
    QDateEdit* fDatePicker = nullptr;
    QLineEdit* fDays = nullptr;
    QLineEdit* fMonths = nullptr;
    QLineEdit* fWeekdays = nullptr;
    std::array<QRadioButton*, 3> fTimeRadios{};
    QLineEdit* fHourlyMinutes = nullptr;
    QLineEdit* fHourlySeconds = nullptr;
    QTimeEdit* fTimePicker = nullptr;
    QLineEdit* fHours = nullptr;
    QLineEdit* fMinutes = nullptr;
    QLineEdit* fSeconds = nullptr;
    TEditActionListForm* fActionEditor = nullptr;
    QCheckBox* fExpires = nullptr;
    QDateEdit* fExpiryDate = nullptr;
    QTimeEdit* fExpiryTime = nullptr;
    QCheckBox* fAutomation = nullptr;
    QCheckBox* fAssist = nullptr;
    QPushButton* fOK = nullptr;
    QPushButton* fCancel = nullptr;
};

} // namespace korvandi
