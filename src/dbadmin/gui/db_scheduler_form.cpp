/*
 * Builds and drives the dialog that generates playlists for a range of days and a set of hours.
 * GoClick gathers the controls into a job, locks the input and hands the job to fScheduler, whose
 * events come back through HandleEvent to the log, the bar and the preview; the Done event unlocks
 * the window. The two day fields pull each other along so that the range does not run backwards.
 * The checked hours are stored in the configuration when the dialog is dismissed, or by the
 * destructor if that did not happen.
 */
#include "dbadmin/gui/db_scheduler_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/base/string_list.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "dbadmin/gui/db_combo_fillers.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "dbadmin/gui/guarded_call.h"
#include "gui/date_edits.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "gui/text_playlist_view.h"

namespace korvandi {

namespace {

// Keeps the day and drops any time of day.
QDate ToQDate(TDateTime iDay) {
    const TDateTimeParts parts = DecodeDateTime(iDay);
    return QDate(parts.Year, parts.Month, parts.Day);
}

TDateTime FromQDate(const QDate& iDate) {
    // A date that cannot be encoded becomes 0, so callers get a number in every case.
    return TryEncodeDateTime(iDate.year(), iDate.month(), iDate.day()).value_or(0);
}

} // namespace

const TDBSchedulerForm::TClass TDBSchedulerForm::Class("TDBSchedulerForm");

TDBSchedulerForm::TDBSchedulerForm(QWidget* iOwner, int iCategory, const TRef<IKorvandiDB>& iDatabase,
                                   const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(Class, iOwner, iInstance), fDatabase(iDatabase), fScheduler(iInstance, iDatabase) {
    setObjectName("TDBSchedulerForm");
    setWindowTitle(Translated(kMiniSchedulerCaption));
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;

    // The days and hours, disabled while a run is under way.
    fDayAndHours = new QWidget;
    fDayAndHours->setObjectName("pnlDaysAndHours");
    auto* left = new QVBoxLayout(fDayAndHours);
    left->setContentsMargins(0, 0, 0, 0);

    auto* firstBox = new QGroupBox(Translated("First Day"));
    auto* firstLayout = new QVBoxLayout(firstBox);
    fFirstDay = new QDateEdit;
    fFirstDay->setObjectName("dtpFirstDay");
    fFirstDay->setCalendarPopup(true);
    UseProgramDateFormat(*fFirstDay, TDateEditFormat::Long);
    firstLayout->addWidget(fFirstDay);
    auto* firstButtons = new QHBoxLayout;
    auto* today = new QPushButton(Translated("Today"));
    today->setObjectName("btToday");
    auto* tomorrow = new QPushButton(Translated("Tomorrow"));
    tomorrow->setObjectName("btTomorrow");
    auto* nextMonday = new QPushButton(Translated("Next Monday"));
    nextMonday->setObjectName("btNextMonday");
    for (QPushButton* button : {today, tomorrow, nextMonday}) {
        // Room for the whole caption whatever the style's margins.
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 16);
        firstButtons->addWidget(button);
    }
    firstLayout->addLayout(firstButtons);
    left->addWidget(firstBox);

    auto* lastBox = new QGroupBox(Translated("Last Day"));
    auto* lastLayout = new QVBoxLayout(lastBox);
    fLastDay = new QDateEdit;
    fLastDay->setObjectName("dtpLastDay");
    fLastDay->setCalendarPopup(true);
    UseProgramDateFormat(*fLastDay, TDateEditFormat::Long);
    lastLayout->addWidget(fLastDay);
    auto* lastButtons = new QHBoxLayout;
    auto* oneDay = new QPushButton(Translated("One Day"));
    oneDay->setObjectName("btOneDay");
    auto* oneWeek = new QPushButton(Translated("One Week"));
    oneWeek->setObjectName("btOneWeek");
    lastButtons->addWidget(oneDay);
    lastButtons->addWidget(oneWeek);
    lastButtons->addStretch();
    lastLayout->addLayout(lastButtons);
    left->addWidget(lastBox);

    auto* hoursBox = new QGroupBox(Translated("Hours"));
    auto* hoursLayout = new QVBoxLayout(hoursBox);
    auto* hourGrid = new QGridLayout;
    for (int hour = 0; hour < 24; ++hour) {
        // The array index is the hour and also the bit in THourSet. In the grid, hour 13 lands in
        // row 1, column 3.
        fHours[hour] = new QCheckBox(QString::number(hour));
        fHours[hour]->setObjectName(QString("cbHour%1").arg(hour));
        // 6 columns, filled column by column.
        hourGrid->addWidget(fHours[hour], hour % 4, hour / 4);
    }
    hoursLayout->addLayout(hourGrid);
    auto* hourButtons = new QHBoxLayout;
    auto* all = new QPushButton(Translated("All"));
    all->setObjectName("btAll");
    auto* none = new QPushButton(Translated("None"));
    none->setObjectName("btNone");
    hourButtons->addWidget(all);
    hourButtons->addWidget(none);
    hourButtons->addStretch();
    hoursLayout->addLayout(hourButtons);
    left->addWidget(hoursBox);
    left->addStretch();
    top->addWidget(fDayAndHours);

    auto* progressBox = new QGroupBox(Translated("Progress"));
    auto* progressLayout = new QVBoxLayout(progressBox);
    fProgress = new QProgressBar;
    fProgress->setObjectName("pbProgress");
    // A range of 0 to 0 would make Qt show a busy animation, so the idle bar gets one step that is
    // never taken.
    fProgress->setRange(0, 1);
    fProgress->setValue(0);
    fLog = new QPlainTextEdit;
    fLog->setObjectName("mmLog");
    fLog->setReadOnly(true);
    fLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    progressLayout->addWidget(fProgress);
    progressLayout->addWidget(fLog, 1);
    top->addWidget(progressBox, 1);
    layout->addLayout(top, 1);

    auto* previewBox = new QGroupBox(Translated("Preview"));
    auto* previewLayout = new QVBoxLayout(previewBox);
    // The view is bound to this one list. Later previews are assigned into it instead of replacing
    // it, so the view keeps showing the right object.
    fPreview = iInstance->GetFactory()->CreatePlaylist();
    fPreviewView = new TTextPlaylistTreeView(previewBox, fPreview, iInstance);
    fPreviewView->setObjectName("tvPreview");
    previewLayout->addWidget(fPreviewView);
    layout->addWidget(previewBox, 1);

    auto* bottom = new QHBoxLayout;
    fCategory = new QComboBox;
    fCategory->setObjectName("cbCategory");
    fCategory->setMinimumWidth(180);
    bottom->addWidget(fCategory);
    bottom->addStretch();
    fGo = new QPushButton(Translated("Go!"));
    fGo->setObjectName("btGo");
    QFont bold = fGo->font();
    bold.setBold(true);
    fGo->setFont(bold);
    fGo->setDefault(true);
    fClose = new QPushButton(Translated("Close"));
    fClose->setObjectName("btClose");
    bottom->addWidget(fGo);
    bottom->addWidget(fClose);
    layout->addLayout(bottom);

    // What was chosen last time on this connection.
    SetCheckedHours(ReadSchedulerHours(*iInstance->GetConfig(), fDatabase->GetUniqueID()));
    fCategories = fDatabase->GetPlaylistCategories();
    FillComboBox(*fCategories, *fCategory, iCategory);
    // With one category or none there is nothing to choose, but GoClick still reads the index of
    // the hidden box.
    fCategory->setVisible(fCategories->GetCount() > 1);
    // Templates and assignments are read once; later changes are not seen.
    fGrid.Load(*fDatabase);
    // The whole part of a TDateTime counts days, so floor removes the time of day.
    const TDateTime now = std::floor(iInstance->FakeNow());
    // No signal is connected yet; the setters call the change handlers themselves, so the pair is
    // consistent from the start.
    SetFirstDay(now);
    SetLastDay(now);

    connect(fFirstDay, &QDateEdit::dateChanged, this, GuardedCall([this] { FirstDayChanged(); }));
    connect(fLastDay, &QDateEdit::dateChanged, this, GuardedCall([this] { LastDayChanged(); }));
    connect(today, &QPushButton::clicked, this, GuardedCall([this] { Today(); }));
    connect(tomorrow, &QPushButton::clicked, this, GuardedCall([this] { Tomorrow(); }));
    connect(nextMonday, &QPushButton::clicked, this, GuardedCall([this] { NextMonday(); }));
    connect(oneDay, &QPushButton::clicked, this, GuardedCall([this] { OneDay(); }));
    connect(oneWeek, &QPushButton::clicked, this, GuardedCall([this] { OneWeek(); }));
    connect(all, &QPushButton::clicked, this, GuardedCall([this] { SetCheckedHours(THourSet().set()); }));
    connect(none, &QPushButton::clicked, this, GuardedCall([this] { SetCheckedHours(THourSet()); }));
    connect(fGo, &QPushButton::clicked, this, GuardedCall([this] { GoClick(); }));
    connect(fClose, &QPushButton::clicked, this, [this] { reject(); });
    resize(760, 640);
}

TDBSchedulerForm::~TDBSchedulerForm() {
    // A run still under way stops after its slot; its events are dropped.
    fScheduler.Cancel();
    // Cancel only asks. The wait is needed because the event callback holds this and uses the
    // widgets, which must outlive the worker.
    fScheduler.Wait();
    // Covers a dialog destroyed without passing through reject. The write goes through a guard
    // because an exception leaving a destructor would end the program.
    if (!fHoursWritten)
        GuardBackgroundGuiCall([this] {
            WriteSchedulerHours(*Instance()->GetConfig(), fDatabase->GetUniqueID(), CheckedHours());
        });
}

void TDBSchedulerForm::reject() {
    // A run blocks every way out that leads here, the Escape key as well as the button.
    if (IsRunning()) return;
    WriteSchedulerHours(*Instance()->GetConfig(), fDatabase->GetUniqueID(), CheckedHours());
    // Set after the write, so if writing throws, the destructor tries again.
    fHoursWritten = true;
    TBaseInstanceForm::reject();
}

void TDBSchedulerForm::closeEvent(QCloseEvent* iEvent) {
    // Closing waits for the run: "Close" is disabled while it goes.
    if (IsRunning()) {
        iEvent->ignore();
        return;
    }
    TBaseInstanceForm::closeEvent(iEvent);
}

// --- days and hours ------------------------------------------------------------

TDateTime TDBSchedulerForm::FirstDay() const {
    return FromQDate(fFirstDay->date());
}

TDateTime TDBSchedulerForm::LastDay() const {
    return FromQDate(fLastDay->date());
}

void TDBSchedulerForm::SetFirstDay(TDateTime iDay) {
    fFirstDay->setDate(ToQDate(iDay));
    // setDate emits dateChanged only when the date differs, so the handler is called directly as
    // well. A second pass changes nothing.
    FirstDayChanged();
}

void TDBSchedulerForm::SetLastDay(TDateTime iDay) {
    fLastDay->setDate(ToQDate(iDay));
    LastDayChanged();
}

// Moving the first day to the 10th while the last day is the 5th pulls the last day to the 10th;
// moving it to the 4th leaves the last day alone. The flag is needed because setDate on the other
// field emits its own signal, which would call LastDayChanged in the middle of this adjustment.
void TDBSchedulerForm::FirstDayChanged() {
    if (fSettingDays) return;
    fSettingDays = true;
    if (fLastDay->date() < fFirstDay->date()) fLastDay->setDate(fFirstDay->date());
    fSettingDays = false;
}

// The mirror case: a last day before the first one pulls the first day back to it.
void TDBSchedulerForm::LastDayChanged() {
    if (fSettingDays) return;
    fSettingDays = true;
    if (fFirstDay->date() > fLastDay->date()) fFirstDay->setDate(fLastDay->date());
    fSettingDays = false;
}

void TDBSchedulerForm::Today() {
    // Only the first day is set; the last day follows just when it would otherwise be earlier.
    SetFirstDay(std::floor(Instance()->FakeNow()));
}

void TDBSchedulerForm::Tomorrow() {
    SetFirstDay(std::floor(Instance()->FakeNow()) + 1);
}

void TDBSchedulerForm::NextMonday() {
    const TDateTime today = std::floor(Instance()->FakeNow());
    // DayOfWeek: 1 Sunday ... 7 Saturday; Monday is 2. On a Monday a week ahead.
    const int dayOfWeek = DecodeDateTime(today).DayOfWeek;
    // Adding 7 keeps the left side positive, since % in C++ keeps the sign. Wednesday (4) gives 5
    // days, Sunday (1) gives 1, and Monday (2) gives 0, which the next line turns into 7.
    int ahead = (2 - dayOfWeek + 7) % 7;
    if (ahead == 0) ahead = 7;
    SetFirstDay(today + ahead);
}

void TDBSchedulerForm::OneDay() {
    SetLastDay(FirstDay());
}

void TDBSchedulerForm::OneWeek() {
    // Both ends belong to the range, so 6 days further makes seven: from the 1st to the 7th.
    SetLastDay(FirstDay() + 6);
}

THourSet TDBSchedulerForm::CheckedHours() const {
    THourSet hours;
    for (int hour = 0; hour < 24; ++hour)
        hours.set(static_cast<size_t>(hour), fHours[hour]->isChecked());
    return hours;
}

void TDBSchedulerForm::SetCheckedHours(const THourSet& iHours) {
    for (int hour = 0; hour < 24; ++hour)
        fHours[hour]->setChecked(iHours.test(static_cast<size_t>(hour)));
}

// --- the run --------------------------------------------------------------------

void TDBSchedulerForm::GoClick() {
    // The same button starts and cancels. Canceling returns at once and leaves the controls locked
    // until the Done event arrives.
    if (IsRunning()) {
        fScheduler.Cancel();
        return;
    }
    TMiniSchedulerJob job;
    job.Hours = CheckedHours();
    // Checked before any control is disabled, so returning here leaves nothing to restore.
    if (job.Hours.none()) {
        ModalPrompts().ShowMessage({_(kSelectAtLeastOneHour), TPromptType::Information, {}, 0, 0, {_("OK")}});
        return;
    }
    const int count = fCategories->GetCount();
    // currentIndex is -1 when nothing is chosen, which the clamp turns into 0. An empty list is
    // handled apart, because std::clamp requires the upper bound not to be below the lower one.
    job.Category = count > 0 ? std::clamp(fCategory->currentIndex(), 0, count - 1) : 0;
    job.FirstDay = FirstDay();
    job.LastDay = LastDay();
    // The number stored with each category entry serves as the target duration of its playlists.
    job.TargetDuration = count > 0 ? static_cast<double>(fCategories->GetData(job.Category)) : 0;
    // The grid can know fewer categories than the list; the job then keeps its default week.
    if (job.Category < fGrid.CategoryCount()) job.Week = fGrid.Week(job.Category);
    job.Templates = fGrid.Templates();

    // Everything is switched to the running state before Start, so a Done event that comes early
    // cannot be overwritten by it. RunEnded undoes these three changes.
    fDayAndHours->setEnabled(false);
    fClose->setEnabled(false);
    fGo->setText(Translated("Cancel"));
    fLog->clear();
    // The maximum is the number of steps expected for the range; each Step event adds one.
    fProgress->setRange(0, MiniSchedulerSteps(job.FirstDay, job.LastDay));
    fProgress->setValue(0);
    fScheduler.Start(std::move(job),
                     [this](const TMiniSchedulerEvent& iEvent) { GuardGuiCall([&] { HandleEvent(iEvent); }); });
}

void TDBSchedulerForm::WaitForRun() {
    fScheduler.Wait();
}

void TDBSchedulerForm::HandleEvent(const TMiniSchedulerEvent& iEvent) {
    switch (iEvent.Kind) {
    case TMiniSchedulerEvent::Line:
        AppendLog(iEvent.Text, iEvent.Scroll);
        // Cancellation is recognized by the text of the log line, so the scheduler has to send
        // exactly this translated message for the bar to go back to 0.
        if (iEvent.Text == _(kSchedulerCanceled)) fProgress->setValue(0);
        break;
    case TMiniSchedulerEvent::Error:
        AppendLog(iEvent.Text, false);
        // The controls stay locked here; only Done brings the window back to idle.
        ShowErrorMessage(iEvent.Text);
        break;
    case TMiniSchedulerEvent::Preview:
        fPreview->Assign(TRef<IBaseList>(iEvent.Playlist));
        break;
    case TMiniSchedulerEvent::Step:
        // Steps beyond the expected number leave the bar full.
        if (fProgress->value() < fProgress->maximum()) fProgress->setValue(fProgress->value() + 1);
        break;
    case TMiniSchedulerEvent::Done:
        RunEnded();
        // Another failure than the generator's message reaches the user
        // after the window is back to idle.
        if (iEvent.End == TMiniSchedulerEnd::Failed) ShowErrorMessage(iEvent.Text);
        break;
    }
}

void TDBSchedulerForm::AppendLog(const std::string& iText, bool iScroll) {
    QScrollBar* bar = fLog->verticalScrollBar();
    // Read before appending, because appendPlainText scrolls by itself when the view is at the
    // bottom. Without iScroll the reader's place is put back; with it, maximum() is read after the
    // append and so includes the new line.
    const int position = bar->value();
    fLog->appendPlainText(Text(iText));
    bar->setValue(iScroll ? bar->maximum() : position);
}

void TDBSchedulerForm::RunEnded() {
    fDayAndHours->setEnabled(true);
    fGo->setText(Translated("Go!"));
    // The preview is emptied, while the log stays readable until the next run clears it.
    fPreview->Clear();
    fClose->setEnabled(true);
}

std::vector<std::string> TDBSchedulerForm::LogLines() const {
    std::vector<std::string> lines;
    // Splits the whole text, so a message with line breaks counts as several lines, and empty
    // lines are left out.
    const QStringList text = fLog->toPlainText().split('\n');
    for (const QString& line : text)
        if (!line.isEmpty()) lines.push_back(line.toStdString());
    return lines;
}

// --- the call of the main window -----------------------------------------------------

void ExecuteMiniScheduler(QWidget* owner, const TRef<IKorvandiDB>& db, const TRef<IInstanceData>& instance,
                          int category) {
    TFormPtr<TDBSchedulerForm> dialog(new TDBSchedulerForm(owner, category, db, instance));
    RunModal(*dialog);
}

} // namespace korvandi
