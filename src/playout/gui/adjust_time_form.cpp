/*
 * Lets the operator pick a date and time and turns the pick into the instance's time correction.
 * The constructor fills both pickers from the corrected time, so the dialog opens on what the
 * system currently shows. Set stores the difference between the pick and the PC's clock, Reset
 * stores zero, and both then close the dialog as accepted; Cancel leaves the correction as it was.
 */
#include "playout/gui/adjust_time_form.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

#include "core/base/date_time_format.h"
#include "core/base/translate.h"
#include "gui/date_edits.h"
#include "gui/gui_exceptions.h"
#include "platform/clock.h"

namespace korvandi {

namespace {

QDate DateOf(const TDateTimeParts& iParts) {
    return QDate(iParts.Year, iParts.Month, iParts.Day);
}

QTime TimeOf(const TDateTimeParts& iParts) {
    return QTime(iParts.Hour, iParts.Minute, iParts.Second, iParts.Millisecond);
}

} // namespace

TAdjustTimeForm::TAdjustTimeForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance)
    : QDialog(iOwner), fInstance(iInstance) {
    setObjectName("TAdjustTimeForm");
    setWindowTitle(QString::fromStdString(_(kAdjustTimeCaption)));

    // One decoded value feeds both pickers, so date and time can't come from either side of
    // midnight.
    const TDateTimeParts now = DecodeDateTime(fInstance->FakeNow());
    fTime = new QTimeEdit(TimeOf(now), this);
    fTime->setObjectName("dtpTime");
    UseProgramDateFormat(*fTime, TDateEditFormat::TimeOfDay);
    fDate = new QDateEdit(DateOf(now), this);
    fDate->setObjectName("dtpDate");
    fDate->setCalendarPopup(true);
    UseProgramDateFormat(*fDate, TDateEditFormat::Short);

    auto* fields = new QFormLayout;
    fields->addRow(QString::fromStdString(_("Time:")), fTime);
    fields->addRow(QString::fromStdString(_("Date:")), fDate);

    fSet = new QPushButton(QString::fromStdString(_("Set")), this);
    fSet->setObjectName("btnSet");
    fSet->setDefault(true);
    fReset = new QPushButton(QString::fromStdString(_("Reset")), this);
    fReset->setObjectName("btnReset");
    fReset->setAutoDefault(false);
    fCancel = new QPushButton(QString::fromStdString(_("Cancel")), this);
    fCancel->setObjectName("btnCancel");
    fCancel->setAutoDefault(false);
    // SetClicked and ResetClicked run inside GuardedSlot, while Cancel goes straight to the
    // dialog's own slot.
    connect(fSet, &QPushButton::clicked, this, GuardedSlot([this](bool) { SetClicked(); }));
    connect(fReset, &QPushButton::clicked, this, GuardedSlot([this](bool) { ResetClicked(); }));
    // Escape and the close box cancel too (QDialog::reject).
    connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(fSet);
    buttons->addWidget(fReset);
    buttons->addWidget(fCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
}

// The result is in days, the unit of TDateTime. With the picked day 45000, the picked time 18:00
// (0.75) and iNow 45000.5, it is 0.25: six hours ahead. A date that can't be encoded counts as day
// 0.
TDateTime TAdjustTimeForm::PickedCorrection(TDateTime iNow) const {
    const QDate date = fDate->date();
    const QTime time = fTime->time();
    const std::optional<TDateTime> day = TryEncodeDateTime(date.year(), date.month(), date.day());
    const double timeOfDay = time.msecsSinceStartOfDay() / 86400000.0;
    return (day ? std::trunc(*day) : 0.0) + timeOfDay - iNow;
}

void TAdjustTimeForm::SetClicked() {
    // The clock is read at the click, not when the dialog opened, so the picked time holds from
    // the moment of pressing Set.
    fInstance->SetTimeCorrection(PickedCorrection(Now()));
    accept();
}

void TAdjustTimeForm::ResetClicked() {
    fInstance->SetTimeCorrection(0);
    accept();
}

} // namespace korvandi
