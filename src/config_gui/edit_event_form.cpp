/*
 * Edits one event: when it runs (date and time as sets of numbers), its actions, its expiry and
 * its scope. LoadEvent fills the controls and picks the simplest radio choice that describes the
 * event's sets. From then on UpdateDate and UpdateTime turn each choice into text in the set
 * fields, and btnOKClick reads just those fields, whichever choice is active. fLoading keeps the
 * pickers' change signals from running these updates while the controls are being filled. Actions
 * are edited in a list of the form's own, so the event changes only when OK finds every field
 * valid.
 */
#include "config_gui/edit_event_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>
#include <initializer_list>
#include <utility>

#include "config_gui/action_list_editor.h"
#include "core/base/date_time_format.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "gui/date_edits.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "platform/exception.h"

namespace korvandi {

namespace {

// Both ends are included: Range(1, 7) holds seven numbers. LoadEvent compares against these to
// recognise "every day", "every month" and the like.
TSetOfByte Range(int iFirst, int iLast) {
    TSetOfByte result;
    for (int n = iFirst; n <= iLast; ++n)
        result.set(n);
    return result;
}

// The only number of a set of one, else -1.
int Single(const TSetOfByte& iSet) {
    // An empty set gives -1 just as a set of several does. 0 is a valid result, for minute 0 for
    // example, so callers must test for >= 0.
    if (iSet.count() != 1) return -1;
    for (int n = 0; n < 256; ++n)
        if (iSet.test(n)) return n;
    return -1;
}

// The text form the set fields show; StrToByteSet reads it back on OK.
QString SetText(const TSetOfByte& iSet) {
    return Text(ByteSetToStr(iSet));
}

QDate DateOf(TDateTime iValue) {
    const TDateTimeParts parts = DecodeDateTime(iValue);
    return QDate(parts.Year, parts.Month, parts.Day);
}

// Anything below a second is dropped, as the time pickers work in whole seconds.
QTime TimeOf(TDateTime iValue) {
    const TDateTimeParts parts = DecodeDateTime(iValue);
    return QTime(parts.Hour, parts.Minute, parts.Second);
}

// The picked date's whole days plus the picked time of day.
TDateTime DateTimeOf(const QDate& iDate, const QTime& iTime) {
    // A TDateTime counts days, with the time as the fraction: 06:00 is 21600000 / 86400000 = 0.25
    // of a day. A date that cannot be encoded counts as day 0 and keeps the time.
    const std::optional<TDateTime> day = TryEncodeDateTime(iDate.year(), iDate.month(), iDate.day());
    return (day ? std::trunc(*day) : 0.0) + iTime.msecsSinceStartOfDay() / 86400000.0;
}

// The texts of the radio buttons and boxes, in their order.
constexpr const char* kDateChoices[] = {"each day", "each", "only once, on", "user defined:"};
// The position in these arrays is the value of TDateChoice or TTimeChoice, since DateChoice and
// TimeChoice cast the index. Reordering the texts means reordering the enums.
constexpr const char* kTimeChoices[] = {"each hour, at", "only once, at", "user defined:"};
// Position plus one is the number in the weekday set: Mon is 1, Sun is 7.
constexpr const char* kWeekdayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// The field accepts any text while typing; it is checked only when OK is pressed.
QLineEdit* NumberField(QWidget* iOwner, const char* iName) {
    auto* field = new QLineEdit(iOwner);
    field->setObjectName(iName);
    return field;
}

// The rows of "user defined:" from iRow on: each set's label and field.
void AddSetRows(QGridLayout& iGrid, int iRow, std::initializer_list<std::pair<const char*, QLineEdit*>> iRows) {
    // The label takes column 0 and the field columns 1 and 2. iRow ends one past the last field,
    // and that empty row takes the spare height: starting at 4 with three sets, the fields are in
    // rows 4 to 6 and row 7 stretches.
    for (const auto& [label, field] : iRows) {
        iGrid.addWidget(new QLabel(Translated(label), field->parentWidget()), iRow, 0, Qt::AlignRight);
        iGrid.addWidget(field, iRow++, 1, 1, 2);
    }
    iGrid.setColumnStretch(2, 1);
    iGrid.setRowStretch(iRow, 1);
}

} // namespace

// Builds the controls and shows a default event: each day, once, at the present time. LoadEvent
// must follow before OK has anything to store to.
TEditEventForm::TEditEventForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance)
    : QDialog(iOwner), fInstance(iInstance) {
    setObjectName("TEditEventForm");
    setWindowTitle(Translated(kEventEditorCaption));
    // A working copy of the actions. The action editor changes this list, and btnOKClick copies it
    // into the event, so Cancel leaves the event's own list alone.
    fActions = fInstance->GetFactory()->CreateActionList();

    fDescription = new QLineEdit(this);
    fDescription->setObjectName("edDescription");
    auto* descriptionRow = new QHBoxLayout;
    descriptionRow->addWidget(new QLabel(Translated("Description:"), this));
    descriptionRow->addWidget(fDescription, 1);

    // Date: each day, each chosen weekday, one date, or the three sets.
    auto* dateBox = new QGroupBox(Translated("Date"), this);
    auto* dateGrid = new QGridLayout(dateBox);
    auto* dateGroup = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        fDateRadios[i] = new QRadioButton(Translated(kDateChoices[i]), dateBox);
        fDateRadios[i]->setObjectName(QStringLiteral("rbDate%1").arg(i));
        dateGroup->addButton(fDateRadios[i], i);
        // clicked comes from the user only, not from setChecked, so code that sets a radio button
        // has to call UpdateDate itself. The same holds for the weekday boxes, the time buttons
        // and the expiry box.
        connect(fDateRadios[i], &QRadioButton::clicked, this, GuardedSlot([this](bool) { UpdateDate(); }));
    }
    auto* weekdays = new QHBoxLayout;
    weekdays->setSpacing(2);
    for (int i = 0; i < 7; ++i) {
        fWeekdayBoxes[i] = new QCheckBox(Translated(kWeekdayNames[i]), dateBox);
        fWeekdayBoxes[i]->setObjectName(QStringLiteral("cbWeekday%1").arg(i + 1));
        connect(fWeekdayBoxes[i], &QCheckBox::clicked, this, GuardedSlot([this](bool) { UpdateDate(); }));
        weekdays->addWidget(fWeekdayBoxes[i]);
    }
    weekdays->addStretch(1);
    fDatePicker = new QDateEdit(dateBox);
    fDatePicker->setObjectName("dtpDate");
    fDatePicker->setCalendarPopup(true);
    UseProgramDateFormat(*fDatePicker, TDateEditFormat::Short);
    // Unlike clicked, dateChanged is also sent when code sets the date, hence the fLoading test.
    // The time picker below needs it for the same reason.
    connect(fDatePicker, &QDateEdit::dateChanged, this, GuardedSlot([this](const QDate&) {
                if (!fLoading) UpdateDate();
            }));
    fDays = NumberField(dateBox, "edDays");
    fMonths = NumberField(dateBox, "edMonths");
    fWeekdays = NumberField(dateBox, "edWeekdays");
    dateGrid->addWidget(fDateRadios[dcEachDay], 0, 0, 1, 3);
    dateGrid->addWidget(fDateRadios[dcEachWeekday], 1, 0);
    dateGrid->addLayout(weekdays, 1, 1, 1, 2);
    dateGrid->addWidget(fDateRadios[dcOnce], 2, 0);
    dateGrid->addWidget(fDatePicker, 2, 1);
    dateGrid->addWidget(fDateRadios[dcUserDefined], 3, 0, 1, 3);
    AddSetRows(*dateGrid, 4, {{"Days:", fDays}, {"Months:", fMonths}, {"Weekdays:", fWeekdays}});

    // Time: minutes and seconds of every hour, one time, or the three sets.
    auto* timeBox = new QGroupBox(Translated("Time"), this);
    auto* timeGrid = new QGridLayout(timeBox);
    auto* timeGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        fTimeRadios[i] = new QRadioButton(Translated(kTimeChoices[i]), timeBox);
        fTimeRadios[i]->setObjectName(QStringLiteral("rbTime%1").arg(i));
        timeGroup->addButton(fTimeRadios[i], i);
        connect(fTimeRadios[i], &QRadioButton::clicked, this, GuardedSlot([this](bool) { UpdateTime(); }));
    }
    fHourlyMinutes = NumberField(timeBox, "edHourlyMinutes");
    fHourlySeconds = NumberField(timeBox, "edHourlySeconds");
    fTimePicker = new QTimeEdit(timeBox);
    fTimePicker->setObjectName("dtpTime");
    UseProgramDateFormat(*fTimePicker, TDateEditFormat::TimeOfDay);
    connect(fTimePicker, &QTimeEdit::timeChanged, this, GuardedSlot([this](const QTime&) {
                if (!fLoading) UpdateTime();
            }));
    fHours = NumberField(timeBox, "edHours");
    fMinutes = NumberField(timeBox, "edMinutes");
    fSeconds = NumberField(timeBox, "edSeconds");
    // textEdited is sent for typing but not for setText, so UpdateTime can write to these fields
    // without calling itself again.
    for (QLineEdit* field : {fHourlyMinutes, fHourlySeconds, fHours, fMinutes, fSeconds})
        connect(field, &QLineEdit::textEdited, this, GuardedSlot([this](const QString&) { UpdateTime(); }));
    // Room for a few minutes or seconds, such as a quarter-hour pattern.
    for (QLineEdit* field : {fHourlyMinutes, fHourlySeconds})
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance("0, 15, 30, 45") + 12);
    auto* hourly = new QHBoxLayout;
    hourly->addWidget(fHourlyMinutes);
    hourly->addWidget(new QLabel(Translated("min"), timeBox));
    hourly->addWidget(fHourlySeconds);
    hourly->addWidget(new QLabel(Translated("sec"), timeBox));
    timeGrid->addWidget(fTimeRadios[tcEachHour], 0, 0);
    timeGrid->addLayout(hourly, 0, 1, 1, 2);
    timeGrid->addWidget(fTimeRadios[tcOnce], 1, 0);
    timeGrid->addWidget(fTimePicker, 1, 1);
    timeGrid->addWidget(fTimeRadios[tcUserDefined], 2, 0, 1, 3);
    AddSetRows(*timeGrid, 3, {{"Hours:", fHours}, {"Minutes:", fMinutes}, {"Seconds:", fSeconds}});

    auto* masks = new QHBoxLayout;
    masks->addWidget(dateBox, 1);
    masks->addWidget(timeBox, 1);

    auto* actionsBox = new QGroupBox(Translated("Actions"), this);
    auto* actionsLayout = new QVBoxLayout(actionsBox);
    // The editor gets the form's list once, here. LoadEvent later refills that same list instead
    // of handing over another.
    fActionEditor = new TEditActionListForm(actionsBox, fInstance);
    fActionEditor->SetActionList(fActions);
    actionsLayout->addWidget(fActionEditor);

    fExpires = new QCheckBox(Translated("Event expires at"), this);
    fExpires->setObjectName("cbExpires");
    connect(fExpires, &QCheckBox::clicked, this, GuardedSlot([this](bool) { UpdateExpiry(); }));
    fExpiryDate = new QDateEdit(this);
    fExpiryDate->setObjectName("dtpExpiryDate");
    fExpiryDate->setCalendarPopup(true);
    UseProgramDateFormat(*fExpiryDate, TDateEditFormat::Short);
    fExpiryTime = new QTimeEdit(this);
    fExpiryTime->setObjectName("dtpExpiryTime");
    UseProgramDateFormat(*fExpiryTime, TDateEditFormat::TimeOfDay);
    auto* scopeBox = new QGroupBox(Translated("Scope"), this);
    auto* scope = new QHBoxLayout(scopeBox);
    fAutomation = new QCheckBox(Translated("Automation"), scopeBox);
    fAutomation->setObjectName("cbAutomation");
    fAssist = new QCheckBox(Translated("Assist"), scopeBox);
    fAssist->setObjectName("cbAssist");
    scope->addWidget(fAutomation);
    scope->addWidget(fAssist);
    auto* expiry = new QHBoxLayout;
    expiry->addWidget(fExpires);
    expiry->addWidget(fExpiryDate);
    expiry->addWidget(fExpiryTime);
    expiry->addStretch(1);
    expiry->addWidget(scopeBox);

    fOK = new QPushButton(Translated("OK"), this);
    fOK->setObjectName("btnOK");
    // Enter presses OK, also while Cancel has the focus, because Cancel is no auto-default button.
    fOK->setDefault(true);
    fCancel = new QPushButton(Translated("Cancel"), this);
    fCancel->setObjectName("btnCancel");
    fCancel->setAutoDefault(false);
    connect(fOK, &QPushButton::clicked, this, GuardedSlot([this](bool) { btnOKClick(); }));
    // Escape and the close box cancel too (QDialog::reject).
    connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(fOK);
    buttons->addWidget(fCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(descriptionRow);
    layout->addLayout(masks);
    layout->addWidget(actionsBox, 1);
    layout->addLayout(expiry);
    layout->addLayout(buttons);

    // A new editor shows today and the time it is.
    const TDateTime now = fInstance->FakeNow();
    // Setting the pickers would otherwise run UpdateDate and UpdateTime before a radio button is
    // chosen. They are called below, once the defaults are in place.
    fLoading = true;
    fDatePicker->setDate(DateOf(now));
    fTimePicker->setTime(TimeOf(now));
    fExpiryDate->setDate(DateOf(now));
    fLoading = false;
    fDateRadios[dcEachDay]->setChecked(true);
    fTimeRadios[tcOnce]->setChecked(true);
    UpdateDate();
    UpdateTime();
    UpdateExpiry();
    resize(720, 600);
}

// The index of the checked button is the choice. With none checked the answer is "user defined",
// which leaves the set fields as they are.
TEditEventForm::TDateChoice TEditEventForm::DateChoice() const {
    for (int i = 0; i < 4; ++i)
        if (fDateRadios[i]->isChecked()) return static_cast<TDateChoice>(i);
    return dcUserDefined;
}

TEditEventForm::TTimeChoice TEditEventForm::TimeChoice() const {
    for (int i = 0; i < 3; ++i)
        if (fTimeRadios[i]->isChecked()) return static_cast<TTimeChoice>(i);
    return tcUserDefined;
}

// Keeps a reference to the event for btnOKClick. A null event leaves the controls unchanged, and
// OK then does nothing.
void TEditEventForm::LoadEvent(const TRef<IEventListItem>& iEvent) {
    fEvent = iEvent;
    if (!fEvent) return;
    const TSetOfByte days = fEvent->GetDay();
    const TSetOfByte months = fEvent->GetMonth();
    const TSetOfByte weekdays = fEvent->GetWeekday();
    const TSetOfByte hours = fEvent->GetHour();
    const TSetOfByte minutes = fEvent->GetMinute();
    const TSetOfByte seconds = fEvent->GetSecond();
    const int year = fEvent->GetYear();

    // Until the radio buttons fit the event, an update would use the previous choice: with "each
    // day" still checked, setting the date picker would write 1-31 over the event's days.
    fLoading = true;
    fDescription->setText(Text(fEvent->GetDescription()));
    // The sets as text; the choices below write over what they decide.
    fDays->setText(SetText(days));
    fMonths->setText(SetText(months));
    fWeekdays->setText(SetText(weekdays));
    fHours->setText(SetText(hours));
    fMinutes->setText(SetText(minutes));
    fSeconds->setText(SetText(seconds));
    // The hourly fields always start with the event's minutes and seconds, so they are right if
    // the choice turns out to be "each hour".
    fHourlyMinutes->setText(SetText(minutes));
    fHourlySeconds->setText(SetText(seconds));

    const bool allDays = days == Range(1, 31);
    const bool allMonths = months == Range(1, 12);
    // A date that does not exist, or that the picker cannot show, stays a
    // set: the picker would store another one.
    const QDate once(year, Single(months), Single(days));
    // Single gives -1 for a set without exactly one number, which makes the date above invalid.
    // Day 30 with month 2 is invalid too. Both stay "user defined".
    TDateChoice date = dcUserDefined;
    // "Each day" is tested first because its sets would also pass the next test. Days 1-31 and
    // months 1-12 with weekdays 1 to 5 become "each" with Mon to Fri ticked; day 24, month 12 and
    // year 2030 become "only once"; the same day and month with year 0 stay "user defined".
    if (allDays && allMonths && weekdays == Range(1, 7)) {
        date = dcEachDay;
    } else if (allDays && allMonths) {
        date = dcEachWeekday;
        for (int i = 0; i < 7; ++i)
            fWeekdayBoxes[i]->setChecked(weekdays.test(i + 1));
    } else if (year > 0 && once.isValid() && once >= fDatePicker->minimumDate() &&
               once <= fDatePicker->maximumDate()) {
        date = dcOnce;
        fDatePicker->setDate(once);
    }
    fDateRadios[date]->setChecked(true);

    TTimeChoice time = tcUserDefined;
    // All 24 hours mean "each hour", whatever the minutes and seconds: minutes 0 and 30 with
    // second 0 run twice an hour. "Only once" needs exactly one number in each of the three sets,
    // as for 14, 30 and 0.
    if (hours == Range(0, 23)) {
        time = tcEachHour;
    } else if (Single(hours) >= 0 && Single(minutes) >= 0 && Single(seconds) >= 0) {
        time = tcOnce;
        fTimePicker->setTime(QTime(Single(hours), Single(minutes), Single(seconds)));
    }
    fTimeRadios[time]->setChecked(true);

    // Fills the form's list from the event's; later edits do not reach the event until OK.
    fActions->Copy(fEvent->GetActionList(), true);
    fExpires->setChecked(fEvent->GetExpires());
    const TDateTime expiration = fEvent->GetExpiration();
    fExpiryDate->setDate(DateOf(expiration));
    fExpiryTime->setTime(TimeOf(expiration));
    fAutomation->setChecked(fEvent->GetRunInAutomation());
    fAssist->setChecked(fEvent->GetRunInAssist());
    fLoading = false;

    // setChecked sent no clicked signal and the pickers were held back, so the enabled states and
    // the derived texts are brought up to date here, after all controls have their values.
    UpdateDate();
    UpdateTime();
    UpdateExpiry();
}

// Enables the controls of the active choice and writes what it stands for into the day, month and
// weekday fields, which btnOKClick reads even while they are disabled.
void TEditEventForm::UpdateDate() {
    const TDateChoice choice = DateChoice();
    for (QCheckBox* box : fWeekdayBoxes)
        box->setEnabled(choice == dcEachWeekday);
    fDatePicker->setEnabled(choice == dcOnce);
    for (QLineEdit* field : {fDays, fMonths, fWeekdays})
        field->setEnabled(choice == dcUserDefined);
    switch (choice) {
    case dcEachDay:
        fDays->setText("1-31");
        fMonths->setText("1-12");
        fWeekdays->setText("1-7");
        break;
    case dcEachWeekday: {
        // The ticks become weekday numbers: Mon, Wed and Fri give the set 1, 3, 5.
        TSetOfByte ticked;
        for (int i = 0; i < 7; ++i)
            if (fWeekdayBoxes[i]->isChecked()) ticked.set(i + 1);
        fDays->setText("1-31");
        fMonths->setText("1-12");
        fWeekdays->setText(SetText(ticked));
        break;
    }
    // The fields hold day and month only. The year has no set, so btnOKClick takes it from the
    // picker.
    case dcOnce:
        fDays->setText(QString::number(fDatePicker->date().day()));
        fMonths->setText(QString::number(fDatePicker->date().month()));
        fWeekdays->setText("1-7");
        break;
    // The texts stay as the previous choice left them and serve as a starting point: after "only
    // once" on 24 December they read 24, 12 and 1-7.
    case dcUserDefined:
        break;
    }
}

// Keeps the hour, minute and second fields in step with the active choice. The hourly fields and
// the minute and second fields mirror each other, and the choice decides which pair is the source.
void TEditEventForm::UpdateTime() {
    const TTimeChoice choice = TimeChoice();
    fHourlyMinutes->setEnabled(choice == tcEachHour);
    fHourlySeconds->setEnabled(choice == tcEachHour);
    fTimePicker->setEnabled(choice == tcOnce);
    for (QLineEdit* field : {fHours, fMinutes, fSeconds})
        field->setEnabled(choice == tcUserDefined);
    switch (choice) {
    // Here the hourly fields are the source: "0, 30" typed there is copied to the minute field,
    // where OK reads it.
    case tcEachHour:
        fHours->setText("0-23");
        fMinutes->setText(fHourlyMinutes->text());
        fSeconds->setText(fHourlySeconds->text());
        break;
    // For 14:30:00 the sets become 14, 30 and 0, and the hourly fields then take 30 and 0.
    // Switching to "each hour" afterwards gives half past every hour. The minute and second fields
    // have to be written before they are copied.
    case tcOnce: {
        const QTime time = fTimePicker->time();
        fHours->setText(QString::number(time.hour()));
        fMinutes->setText(QString::number(time.minute()));
        fSeconds->setText(QString::number(time.second()));
        fHourlyMinutes->setText(fMinutes->text());
        fHourlySeconds->setText(fSeconds->text());
        break;
    }
    // Now the minute and second fields are the source, so what is typed there is still present
    // after a switch to "each hour".
    case tcUserDefined:
        fHourlyMinutes->setText(fMinutes->text());
        fHourlySeconds->setText(fSeconds->text());
        break;
    }
}

// Only the enabled state follows the box. The date and time keep their values and are stored on OK
// even when the event does not expire.
void TEditEventForm::UpdateExpiry() {
    fExpiryDate->setEnabled(fExpires->isChecked());
    fExpiryTime->setEnabled(fExpires->isChecked());
}

// Works in two passes: all six fields are parsed first, and only then is the event written, so one
// bad field leaves the event wholly unchanged.
void TEditEventForm::btnOKClick() {
    if (!fEvent) return;
    // Names the positions in `sets`. The order must match the rows of `fields` below, because
    // sets[i] is parsed from fields[i].
    enum { sMonths, sDays, sWeekdays, sHours, sMinutes, sSeconds };
    const struct {
        QLineEdit* Field;
        const char* Message;
    } fields[] = {{fMonths, "Invalid value for \"months\"."},   {fDays, "Invalid value for \"days\"."},
                  {fWeekdays, "Invalid value for \"weekdays\"."}, {fHours, "Invalid value for \"hours\"."},
                  {fMinutes, "Invalid value for \"minutes\"."},   {fSeconds, "Invalid value for \"seconds\"."}};
    std::array<TSetOfByte, 6> sets;
    for (size_t i = 0; i < sets.size(); ++i) {
        try {
            StrToByteSet(fields[i].Field->text().toStdString(), sets[i]);
        } catch (const Exception&) {
            // Nothing is stored: the user corrects the field and presses OK again.
            ShowErrorMessage(_(fields[i].Message));
            // A disabled field cannot take the focus. That is the case when the text came from
            // another control, such as minutes typed in the hourly field.
            if (fields[i].Field->isEnabled()) fields[i].Field->setFocus();
            return;
        }
    }
    {
        // The bracket groups all the setters into one update of the event. It ends with this
        // block, so the update is closed before accept() ends the dialog.
        TUpdateBracket update(*fEvent);
        // Year 0 stands for "no particular year"; LoadEvent accepts a single date only when the
        // year is above 0.
        fEvent->SetYear(DateChoice() == dcOnce ? fDatePicker->date().year() : 0);
        fEvent->SetMonth(sets[sMonths]);
        fEvent->SetDay(sets[sDays]);
        fEvent->SetWeekday(sets[sWeekdays]);
        fEvent->SetHour(sets[sHours]);
        fEvent->SetMinute(sets[sMinutes]);
        fEvent->SetSecond(sets[sSeconds]);
        fEvent->SetDescription(fDescription->text().toStdString());
        // Copies into the event's existing list rather than replacing it, so the form and the
        // event share no list afterwards.
        fEvent->GetActionList()->Copy(fActions, true);
        fEvent->SetExpires(fExpires->isChecked());
        fEvent->SetExpiration(DateTimeOf(fExpiryDate->date(), fExpiryTime->time()));
        fEvent->SetRunInAutomation(fAutomation->isChecked());
        fEvent->SetRunInAssist(fAssist->isChecked());
        fEvent->Invalidate();
    }
    accept();
}

} // namespace korvandi
