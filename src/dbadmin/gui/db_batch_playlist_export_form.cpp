/*
 * Collects a range of days, a set of hours, a category and an output format, and has the matching
 * playlists written as files through an exporter. The constructor builds the window and fills it
 * from the stored preferences. Settings() reads the controls back into one value, and Export()
 * checks that value, runs the work with it and stores it as the new preferences. The day buttons
 * only change the two date edits, and a signal between these keeps the last day from falling
 * behind when the first day moves. Positions carry meaning here: a box's place in fHours is its
 * hour, and a combo index is a place in fFormats.
 */
#include "dbadmin/gui/db_batch_playlist_export_form.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "dbadmin/gui/batch_playlist_support.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "dbadmin/gui/worker_progress.h"
#include "dbadmin/playlist_week_grid.h"
#include "gui/date_edits.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "platform/clock.h"
#include "playlist/formats/playlist_storage.h"

namespace korvandi {

namespace {
// Four columns of 24 / 4 = 6 rows. The column count must divide 24, or the last hours would fall
// into the columns of the buttons beside the boxes.
constexpr int kHourColumns = 4;
constexpr int kHourRows = 24 / kHourColumns;
} // namespace

const TDBBatchPlaylistExportForm::TClass TDBBatchPlaylistExportForm::Class("TDBBatchPlaylistExportForm");

// The initialisers run in the order of the declarations in the class, not of this list. fDB has to
// stay declared before fUniqueID, because GetUniqueID() is called on the reference just moved into
// fDB; iDatabase must not be used after that.
TDBBatchPlaylistExportForm::TDBBatchPlaylistExportForm(QWidget* iOwner, int iCategory, TDateTime iSlot,
                                                       TRef<IKorvandiDB> iDatabase,
                                                       const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(Class, iOwner, iInstance), fDB(std::move(iDatabase)), fUniqueID(fDB->GetUniqueID()),
      fFormats(ExportFileFormats(*iInstance)) {
    setObjectName("TDBBatchPlaylistExportForm");
    setSizeGripEnabled(false);
    setWindowTitle(Translated(kBatchExportCaption));
    auto* layout = new QVBoxLayout(this);

    auto* days = new QGroupBox(Translated("Days"));
    auto* dayGrid = new QGridLayout(days);
    // Both dates start on the day of iSlot, so the untouched window covers exactly one day.
    fFirstDay = new QDateEdit(DayToQDate(iSlot));
    fFirstDay->setObjectName("dtFirstDay");
    fFirstDay->setCalendarPopup(true);
    UseProgramDateFormat(*fFirstDay, TDateEditFormat::Short);
    fLastDay = new QDateEdit(DayToQDate(iSlot));
    fLastDay->setObjectName("dtLastDay");
    fLastDay->setCalendarPopup(true);
    UseProgramDateFormat(*fLastDay, TDateEditFormat::Short);
    dayGrid->addWidget(new QLabel(Translated("First day:")), 0, 0);
    dayGrid->addWidget(fFirstDay, 0, 1);
    dayGrid->addWidget(new QLabel(Translated("Last day:")), 1, 0);
    dayGrid->addWidget(fLastDay, 1, 1);
    auto* firstButtons = new QHBoxLayout;
    auto* lastButtons = new QHBoxLayout;
    // Makes one day button and binds it to a member function. The iSlot here is that member
    // pointer and hides the constructor's date of the same name; it is captured by value because
    // the lambda outlives this call.
    auto button = [this](QHBoxLayout* iRow, const char* iCaption, const char* iName, void (TDBBatchPlaylistExportForm::*iSlot)()) {
        auto* result = new QPushButton(Translated(iCaption));
        result->setObjectName(iName);
        // In a dialog an auto-default button takes over the Enter key while it has the focus.
        // Turning that off leaves Enter to "Export".
        result->setAutoDefault(false);
        result->setMinimumWidth(result->sizeHint().width() + 8);
        iRow->addWidget(result);
        connect(result, &QPushButton::clicked, this, GuardedSlot([this, iSlot](bool) { (this->*iSlot)(); }));
    };
    button(firstButtons, "Today", "btToday", &TDBBatchPlaylistExportForm::SetToday);
    button(firstButtons, "Tomorrow", "btTomorrow", &TDBBatchPlaylistExportForm::SetTomorrow);
    button(firstButtons, "Next Monday", "btNextMonday", &TDBBatchPlaylistExportForm::SetNextMonday);
    button(lastButtons, "One Day", "btOneDay", &TDBBatchPlaylistExportForm::SetOneDay);
    button(lastButtons, "One Week", "btOneWeek", &TDBBatchPlaylistExportForm::SetOneWeek);
    firstButtons->addStretch();
    lastButtons->addStretch();
    dayGrid->addLayout(firstButtons, 0, 2);
    dayGrid->addLayout(lastButtons, 1, 2);
    dayGrid->setColumnStretch(2, 1);
    layout->addWidget(days);

    auto* hours = new QGroupBox(Translated("Hours"));
    auto* hourGrid = new QGridLayout(hours);
    TBatchExportSettings stored;
    // Read before the hour boxes and the output fields are made, since both take their first
    // values from it. The number of formats goes along, so fFormats must be filled by then.
    ReadExportPreferences(*iInstance->GetConfig(), fUniqueID, static_cast<int>(fFormats.size()), stored);
    for (int hour = 0; hour < 24; ++hour) {
        auto* box = new QCheckBox(QString::number(hour));
        box->setObjectName(QString("cbHour%1").arg(hour));
        box->setChecked(stored.Hours.test(hour));
        // Column by column, as a check list with four columns fills.
        hourGrid->addWidget(box, hour % kHourRows, hour / kHourRows);
        // Pushed in hour order, so fHours[13] is the box of 13 o'clock. Settings() and HourBox()
        // index by hour without a search.
        fHours.push_back(box);
    }
    fAll = new QPushButton(Translated("All"));
    fAll->setObjectName("btAll");
    fAll->setAutoDefault(false);
    fNone = new QPushButton(Translated("None"));
    fNone->setObjectName("btNone");
    fNone->setAutoDefault(false);
    auto* hourButtons = new QVBoxLayout;
    hourButtons->addWidget(fAll);
    hourButtons->addWidget(fNone);
    hourButtons->addStretch();
    // The buttons take the column right after the hours and span all six rows. The empty column
    // after them gets the stretch, so that spare width does not pull the boxes apart.
    hourGrid->addLayout(hourButtons, 0, kHourColumns, kHourRows, 1);
    hourGrid->setColumnStretch(kHourColumns + 1, 1);
    layout->addWidget(hours);

    auto* output = new QGroupBox(Translated("Output"));
    auto* outputGrid = new QGridLayout(output);
    fCategoryLabel = new QLabel(Translated("Playlist Category"));
    fCategory = new QComboBox;
    fCategory->setObjectName("cbCategory");
    fCategory->setMinimumContentsLength(20);
    outputGrid->addWidget(fCategoryLabel, 0, 0);
    outputGrid->addWidget(fCategory, 0, 1, 1, 2, Qt::AlignLeft);
    FillCategoryChoice(*fDB, iCategory, *fCategoryLabel, *fCategory);
    fOutputFolder = new QLineEdit(Text(stored.OutputFolder));
    fOutputFolder->setObjectName("edOutputFolder");
    fBrowse = new QPushButton("...");
    fBrowse->setObjectName("btBrowse");
    fBrowse->setAutoDefault(false);
    fBrowse->setFixedWidth(fBrowse->fontMetrics().horizontalAdvance("...") + 24);
    outputGrid->addWidget(new QLabel(Translated("Output folder")), 1, 0);
    outputGrid->addWidget(fOutputFolder, 1, 1);
    outputGrid->addWidget(fBrowse, 1, 2);
    fFilenameFormat = new QLineEdit(Text(stored.FilenameFormat));
    fFilenameFormat->setObjectName("edFilenameFormat");
    outputGrid->addWidget(new QLabel(Translated("File name format")), 2, 0);
    outputGrid->addWidget(fFilenameFormat, 2, 1, 1, 2);
    fFileFormat = new QComboBox;
    fFileFormat->setObjectName("cbFileFormat");
    // Added in the order of fFormats and not sorted, because Export() uses the combo index
    // directly as an index into that vector.
    for (const TExportFileFormat& format : fFormats) fFileFormat->addItem(Text(format.Description));
    // Without formats nothing is selected; Settings() then reports 0, and Export() refuses before
    // indexing.
    fFileFormat->setCurrentIndex(fFormats.empty() ? -1 : stored.FileFormat);
    outputGrid->addWidget(new QLabel(Translated("File format")), 3, 0);
    outputGrid->addWidget(fFileFormat, 3, 1, 1, 2);
    outputGrid->setColumnStretch(1, 1);
    layout->addWidget(output);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    fExport = new QPushButton(Translated("Export"));
    fExport->setObjectName("btExport");
    fExport->setDefault(true);
    fCancel = new QPushButton(Translated("Cancel"));
    fCancel->setObjectName("btCancel");
    buttons->addWidget(fExport);
    buttons->addWidget(fCancel);
    layout->addLayout(buttons);

    // Keeps the range from turning around when the first day moves. With 3 to 5 chosen, a first
    // day of 8 gives 8 to 8, while a first day of 4 leaves the last day at 5.
    connect(fFirstDay, &QDateEdit::dateChanged, this, [this](const QDate& iDate) {
        if (fLastDay->date() < iDate) fLastDay->setDate(iDate);
    });
    connect(fAll, &QPushButton::clicked, this, [this] {
        for (QCheckBox* box : fHours) box->setChecked(true);
    });
    connect(fNone, &QPushButton::clicked, this, [this] {
        for (QCheckBox* box : fHours) box->setChecked(false);
    });
    connect(fBrowse, &QPushButton::clicked, this, GuardedSlot([this](bool) { ChooseOutputFolder(); }));
    connect(fExport, &QPushButton::clicked, this, GuardedSlot([this](bool) { Export(); }));
    connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(620, sizeHint().height());
}

// Takes a snapshot of the controls. Export() works from this one value, so the check, the run and
// the stored preferences all see the same choices.
TBatchExportSettings TDBBatchPlaylistExportForm::Settings() const {
    TBatchExportSettings settings;
    settings.FirstDay = QDateToDay(fFirstDay->date());
    settings.LastDay = QDateToDay(fLastDay->date());
    for (int hour = 0; hour < 24; ++hour) settings.Hours.set(hour, fHours[hour]->isChecked());
    settings.OutputFolder = fOutputFolder->text().toStdString();
    settings.FilenameFormat = fFilenameFormat->text().toStdString();
    // An empty combo box has index -1, which becomes 0 here, so a negative index never reaches the
    // size_t conversion in Export().
    settings.FileFormat = std::max(0, fFileFormat->currentIndex());
    settings.Category = ChosenCategory(*fCategory);
    return settings;
}

// Setting the date emits dateChanged when it differs, so the last day follows through the handler
// of the constructor if it would be earlier.
void TDBBatchPlaylistExportForm::SetFirstDay(TDateTime iDay) {
    fFirstDay->setDate(DayToQDate(iDay));
}

void TDBBatchPlaylistExportForm::SetToday() {
    // The whole part of a TDateTime is the day; the floor cuts off the time.
    SetFirstDay(std::floor(Now()));
}

void TDBBatchPlaylistExportForm::SetTomorrow() {
    SetFirstDay(std::floor(Now()) + 1);
}

void TDBBatchPlaylistExportForm::SetNextMonday() {
    const TDateTime today = std::floor(Now());
    // The Monday after today: a week on when today is a Monday.
    SetFirstDay(today + 8 - ISOWeekday(today));
}

void TDBBatchPlaylistExportForm::SetOneDay() {
    fLastDay->setDate(fFirstDay->date());
}

void TDBBatchPlaylistExportForm::SetOneWeek() {
    // Both ends belong to the range, so six days are added for a week: the 1st to the 7th.
    fLastDay->setDate(fFirstDay->date().addDays(6));
}

void TDBBatchPlaylistExportForm::ChooseOutputFolder() {
    TFileDialogRequest request;
    request.Title = _(kOutputFolderTitle);
    request.InitialFolder = fOutputFolder->text().toStdString();
    request.Folder = true;
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    // A cancelled dialog or an empty answer leaves the typed folder as it was.
    if (answer && !answer->Files.empty()) fOutputFolder->setText(Text(answer->Files.front()));
}

// Runs in a fixed order: check the choices, create the exporter, write the files, then store the
// preferences and close. An Exception thrown in the first three steps is shown and ends the method
// before the last one.
void TDBBatchPlaylistExportForm::Export() {
    const TBatchExportSettings settings = Settings();
    try {
        CheckExportSettings(settings);
        if (fFormats.empty()) throw EMessage(_("No playlist export filter is registered."));
        // Limits the index to the last format: with three formats a setting of 5 picks index 2.
        // The check for an empty vector must come first, because size() - 1 would wrap around at
        // zero.
        const TExportFileFormat& format = fFormats[std::min<size_t>(settings.FileFormat, fFormats.size() - 1)];
        const TRef<IPlaylistExporter> exporter =
            Required<IPlaylistExporter>(format.Class->CreateInstance(Instance()));
        // Counts both end days: the 3rd to the 5th is 5 - 3 + 1 = 3 days.
        const int days = static_cast<int>(std::floor(settings.LastDay) - std::floor(settings.FirstDay)) + 1;
        RunCancellableWork(_(kExportPlaylistsTitle), [&](IProgressIndicator& iProgress) {
            // The maximum counts all 24 hours of each day, ticked or not: three days give 72.
            iProgress.SetMax(24 * days);
            ExportPlaylists(*Instance(), *fDB, *exporter, settings, format.Extension, iProgress);
        });
    } catch (const Exception& e) {
        // Stays open; the files written before the failure remain.
        ShowErrorMessage(e.what());
        // Returns before the preferences are written, so those of an earlier run stay in force.
        return;
    }
    WriteExportPreferences(*Instance()->GetConfig(), fUniqueID, settings);
    accept();
}

// --- the call of the main window ------------------------------------------------

void ExecuteBatchPlaylistExport(QWidget* owner, const TRef<IKorvandiDB>& db, const TRef<IInstanceData>& instance,
                                int category, TDateTime slot) {
    // Each call makes a new form, which therefore starts from the preferences last stored and not
    // from the controls of an earlier window.
    TFormPtr<TDBBatchPlaylistExportForm> dialog(new TDBBatchPlaylistExportForm(owner, category, slot, db, instance));
    RunModal(*dialog);
}

} // namespace korvandi
