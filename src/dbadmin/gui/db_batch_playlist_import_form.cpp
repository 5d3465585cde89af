/*
 * Splits playlists that are already loaded into output playlists, each with a slot, and saves
 * these to the database. Generate() passes fInputs and the current settings to the splitter and
 * keeps the result in fOutputs; Save() writes that result and does not split again. OK is
 * therefore enabled only after a run that gave at least one output. Each page has a combo box
 * whose index is also the index into fInputs or fOutputs, and a change of it drives the view and
 * the arrow buttons. Whoever refills a list must keep the two in step, which Generate() does with
 * the combo's signals blocked.
 */
#include "dbadmin/gui/db_batch_playlist_import_form.h"

#include <cmath>

#include <fmt/printf.h>

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "dbadmin/gui/batch_playlist_support.h"
#include "dbadmin/gui/db_text_playlist_tree_view.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "dbadmin/gui/worker_progress.h"
#include "gui/date_edits.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

// A combo box with the step buttons beside it and a playlist view below.
QWidget* PlaylistPage(QComboBox*& oCombo, QToolButton*& oPrevious, QToolButton*& oNext,
                      TDBTextPlaylistTreeView* iView, const char* iName) {
    // Builds the same page for input and output. The created controls go back through the
    // reference parameters, so the form's members are set only once this has returned.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    oCombo = new QComboBox;
    oCombo->setObjectName(QString("cb") + iName);
    oCombo->setMinimumContentsLength(28);
    oPrevious = new QToolButton;
    oPrevious->setObjectName(QString("btPrevious") + iName);
    oPrevious->setArrowType(Qt::LeftArrow);
    oNext = new QToolButton;
    oNext->setObjectName(QString("btNext") + iName);
    oNext->setArrowType(Qt::RightArrow);
    top->addWidget(oCombo, 1);
    top->addWidget(oPrevious);
    top->addWidget(oNext);
    layout->addLayout(top);
    // The caller made the view with the form as its parent; from here on the page is the parent
    // and deletes it.
    iView->setParent(page);
    iView->SetReadOnly(true);
    layout->addWidget(iView, 1);
    return page;
}

TDateTime TimeOfQTime(const QTime& iTime) {
    // A day has 86,400,000 milliseconds, and a TDateTime counts in days: 06:00 is 21,600,000 ms
    // and gives 0.25.
    return iTime.msecsSinceStartOfDay() / 86400000.0;
}

QTime QTimeOf(TDateTime iTime) {
    const double day = iTime - std::floor(iTime);
    // Rounds to the nearest millisecond, as a fraction of a day is rarely exact in binary. The
    // remainder catches a value rounded up to a full day: 0.9999999999 gives 86,400,000, which is
    // no valid QTime, and becomes 0, midnight.
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::lround(day * 86400000.0)) % 86400000);
}

} // namespace

const TDBBatchPlaylistImportForm::TClass TDBBatchPlaylistImportForm::Class("TDBBatchPlaylistImportForm");

TDBBatchPlaylistImportForm::TDBBatchPlaylistImportForm(QWidget* iOwner, int iCategory, TDateTime iSlot,
                                                       std::vector<TRef<IPlaylist>> iPlaylists,
                                                       TRef<IKorvandiDB> iDatabase,
                                                       const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(Class, iOwner, iInstance), fDB(std::move(iDatabase)), fInputs(std::move(iPlaylists)) {
    // Tests the member, since iPlaylists has been moved from. Past this line there is at least one
    // input, which the ShowInput(0) at the end relies on.
    if (fInputs.empty()) throw EMessage(_(kNoPlaylistsText));
    setObjectName("TDBBatchPlaylistImportForm");
    setSizeGripEnabled(false);
    setWindowTitle(Translated(kBatchImportCaption));

    auto* layout = new QVBoxLayout(this);
    fLoaded = new QLabel(Text(fmt::sprintf(_(kPlaylistsLoadedText), static_cast<int>(fInputs.size()))));
    fLoaded->setObjectName("lbLoaded");
    layout->addWidget(fLoaded);

    fInputView = new TDBTextPlaylistTreeView(this, fDB, iInstance);
    fInputView->setObjectName("lvInput");
    fOutputView = new TDBTextPlaylistTreeView(this, fDB, iInstance);
    fOutputView->setObjectName("lvOutput");
    fPages = new QTabWidget;
    fPages->setObjectName("pcPlaylists");
    // The order of the tabs matters: Generate() switches to the output page by its index 1.
    fPages->addTab(PlaylistPage(fInputCombo, fInputPrevious, fInputNext, fInputView, "Input"), Translated("Input"));
    fPages->addTab(PlaylistPage(fOutputCombo, fOutputPrevious, fOutputNext, fOutputView, "Output"),
                   Translated("Output"));
    layout->addWidget(fPages, 1);

    auto* settings = new QGroupBox(Translated("Settings"));
    auto* grid = new QGridLayout(settings);
    grid->addWidget(new QLabel(Translated("First day and hour:")), 0, 0);
    fFirstDay = new QDateEdit(DayToQDate(iSlot));
    fFirstDay->setObjectName("dtFirstDay");
    fFirstDay->setCalendarPopup(true);
    UseProgramDateFormat(*fFirstDay, TDateEditFormat::Short);
    fHour = new QComboBox;
    fHour->setObjectName("cbHour");
    for (int hour = 0; hour < 24; ++hour) fHour->addItem(Text(FormatDateTime("t", hour / 24.0)));
    fHour->setCurrentIndex(DecodeDateTime(iSlot).Hour);
    auto* firstSlot = new QHBoxLayout;
    firstSlot->addWidget(fFirstDay);
    firstSlot->addWidget(fHour);
    firstSlot->addStretch();
    grid->addLayout(firstSlot, 0, 1);

    fCategoryLabel = new QLabel(Translated("Playlist Category"));
    fCategory = new QComboBox;
    fCategory->setObjectName("cbCategory");
    fCategory->setMinimumContentsLength(20);
    grid->addWidget(fCategoryLabel, 1, 0);
    grid->addWidget(fCategory, 1, 1, Qt::AlignLeft);
    FillCategoryChoice(*fDB, iCategory, *fCategoryLabel, *fCategory);

    grid->addWidget(new QLabel(Translated("Split input playlist by:")), 2, 0);
    fSplit = new QComboBox;
    fSplit->setObjectName("cbSplit");
    // Added in the order of the enum values, because the index is cast back to TSplitType. The
    // values must stay consecutive from 0.
    for (int i = 0; i < kSplitTypeCount; ++i) fSplit->addItem(Translated(SplitTypeCaption(static_cast<TSplitType>(i))));
    grid->addWidget(fSplit, 2, 1, Qt::AlignLeft);
    fDurationLabel = new QLabel(Translated("Duration:"));
    fDuration = new QTimeEdit;
    fDuration->setObjectName("dtDuration");
    fDuration->setDisplayFormat("HH:mm:ss");
    fTextLabel = new QLabel(Translated("Text:"));
    fText = new QLineEdit;
    fText->setObjectName("edText");
    grid->addWidget(fDurationLabel, 3, 0);
    grid->addWidget(fDuration, 3, 1, Qt::AlignLeft);
    grid->addWidget(fTextLabel, 4, 0);
    grid->addWidget(fText, 4, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(settings);

    auto* buttons = new QHBoxLayout;
    fGenerate = new QPushButton(Translated("Apply/Generate"));
    fGenerate->setObjectName("btGenerate");
    fGenerate->setMinimumWidth(fGenerate->sizeHint().width() + 8);
    fGenerated = new QLabel;
    fGenerated->setObjectName("lbGenerated");
    fOk = new QPushButton(Translated("OK"));
    fOk->setObjectName("btOK");
    fOk->setEnabled(false);
    fCancel = new QPushButton(Translated("Cancel"));
    fCancel->setObjectName("btCancel");
    buttons->addWidget(fGenerate);
    buttons->addWidget(fGenerated, 1);
    buttons->addWidget(fOk);
    buttons->addWidget(fCancel);
    layout->addLayout(buttons);

    // The stored choices are set before any signal is connected, so nothing reacts to them. That
    // is why UpdateSplitControls() is called directly afterwards.
    const TSplitSettings stored = ReadSplitPreferences(*Instance()->GetConfig());
    fSplit->setCurrentIndex(static_cast<int>(stored.Type));
    fText->setText(Text(stored.Text));
    fDuration->setTime(QTimeOf(stored.Duration));
    UpdateSplitControls();

    // Also filled before connecting: the first item added to an empty combo box becomes current
    // and would call ShowInput() in the middle of the set-up.
    for (int i = 0; i < static_cast<int>(fInputs.size()); ++i)
        fInputCombo->addItem(Text(fmt::sprintf(_("Playlist %d"), i + 1)));
    connect(fInputCombo, &QComboBox::currentIndexChanged, this, GuardedSlot([this](int iIndex) { ShowInput(iIndex); }));
    connect(fOutputCombo, &QComboBox::currentIndexChanged, this,
            GuardedSlot([this](int iIndex) { ShowOutput(iIndex); }));
    // The arrows only move the combo index; its change signal then calls ShowInput() or
    // ShowOutput(). They need no range check of their own, because those methods disable them at
    // the ends.
    connect(fInputPrevious, &QToolButton::clicked, this,
            [this] { fInputCombo->setCurrentIndex(fInputCombo->currentIndex() - 1); });
    connect(fInputNext, &QToolButton::clicked, this,
            [this] { fInputCombo->setCurrentIndex(fInputCombo->currentIndex() + 1); });
    connect(fOutputPrevious, &QToolButton::clicked, this,
            [this] { fOutputCombo->setCurrentIndex(fOutputCombo->currentIndex() - 1); });
    connect(fOutputNext, &QToolButton::clicked, this,
            [this] { fOutputCombo->setCurrentIndex(fOutputCombo->currentIndex() + 1); });
    connect(fSplit, &QComboBox::currentIndexChanged, this, [this] { UpdateSplitControls(); });
    connect(fGenerate, &QPushButton::clicked, this, GuardedSlot([this](bool) { Generate(); }));
    connect(fOk, &QPushButton::clicked, this, GuardedSlot([this](bool) { Save(); }));
    connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Brings the views and arrows to their first state by hand: the first input is shown and the
    // output page is empty.
    ShowInput(0);
    ShowOutput(-1);
    resize(820, 640);
}

// Reads the text and the duration whatever the split type is, also while their fields are hidden.
// An unselected combo box, index -1, counts as its first item.
TSplitSettings TDBBatchPlaylistImportForm::Settings() const {
    TSplitSettings settings;
    settings.Type = static_cast<TSplitType>(std::max(0, fSplit->currentIndex()));
    settings.Text = fText->text().toStdString();
    settings.Duration = TimeOfQTime(fDuration->time());
    // Joins day and hour into one TDateTime: hour 6 adds 6 / 24 = 0.25 to the whole number of the
    // day.
    settings.FirstSlot = QDateToDay(fFirstDay->date()) + std::max(0, fHour->currentIndex()) / 24.0;
    return settings;
}

int TDBBatchPlaylistImportForm::Category() const {
    return ChosenCategory(*fCategory);
}

// Shows just the field that the split type uses: the duration for stDuration, the text for the two
// title types, neither for the others. Hidden fields keep their values, so switching back restores
// them.
void TDBBatchPlaylistImportForm::UpdateSplitControls() {
    const auto type = static_cast<TSplitType>(std::max(0, fSplit->currentIndex()));
    const bool duration = type == TSplitType::stDuration;
    const bool text = type == TSplitType::stTitle || type == TSplitType::stExactTitle;
    fDurationLabel->setVisible(duration);
    fDuration->setVisible(duration);
    fTextLabel->setVisible(text);
    fText->setVisible(text);
}

void TDBBatchPlaylistImportForm::ShowInput(int iIndex) {
    const int count = static_cast<int>(fInputs.size());
    if (iIndex >= 0 && iIndex < count) {
        // Needed when the caller is not the combo box. The change signal calls this method again
        // with the same index; the comparison then fails, so the nesting ends after one level.
        if (fInputCombo->currentIndex() != iIndex) fInputCombo->setCurrentIndex(iIndex);
        fInputView->SetList(TRef<IBaseList>(fInputs[iIndex]));
    }
    // The arrows follow the combo box, not iIndex. With three inputs, index 0 allows only "next"
    // and index 2 only "previous".
    fInputPrevious->setEnabled(fInputCombo->currentIndex() > 0);
    fInputNext->setEnabled(fInputCombo->currentIndex() < count - 1);
}

// Unlike ShowInput(), an index out of range is a normal case here and empties the view. Generate()
// uses -1 for this before it splits again.
void TDBBatchPlaylistImportForm::ShowOutput(int iIndex) {
    const int count = static_cast<int>(fOutputs.size());
    if (iIndex >= 0 && iIndex < count)
        fOutputView->SetList(TRef<IBaseList>(fOutputs[iIndex].Playlist));
    else
        fOutputView->SetList(nullptr);
    const int current = fOutputCombo->currentIndex();
    fOutputPrevious->setEnabled(current > 0);
    // The test for 0 matters: without a selection current is -1, which is below count - 1 as soon
    // as there is one output.
    fOutputNext->setEnabled(current >= 0 && current < count - 1);
}

// Throws away the last result, splits again and shows the first output. Combo box and fOutputs
// differ for a while in between, so the combo's signals are blocked and ShowOutput() is called by
// hand once both agree.
void TDBBatchPlaylistImportForm::Generate() {
    const TSplitSettings settings = Settings();
    fOutputs.clear();
    {
        // Emptied first: the view lets go of the outputs of the last run.
        const QSignalBlocker blocker(fOutputCombo);
        // Clearing would otherwise emit index -1 and call ShowOutput() from inside the change.
        fOutputCombo->clear();
    }
    ShowOutput(-1);
    try {
        // When this throws, the assignment does not happen and fOutputs stays empty from the clear
        // above.
        fOutputs = SplitPlaylists(*Instance(), fInputs, settings);
    } catch (const EMessage& e) {
        fGenerated->clear();
        // An earlier run may have enabled OK, but its outputs are gone by now.
        fOk->setEnabled(false);
        ShowErrorMessage(e.what());
        if (settings.Text.empty()) fText->setFocus();
        return;
    }
    {
        const QSignalBlocker blocker(fOutputCombo);
        // One item for each output in the same order, which keeps the combo index valid for
        // fOutputs.
        for (const TOutputPlaylistInfo& output : fOutputs)
            fOutputCombo->addItem(Text(FormatDateTime("dddddd t", output.Slot)));
        fOutputCombo->setCurrentIndex(fOutputs.empty() ? -1 : 0);
    }
    ShowOutput(fOutputs.empty() ? -1 : 0);
    fPages->setCurrentIndex(1);
    fGenerated->setText(Text(fmt::sprintf(_(kPlaylistsGeneratedText), static_cast<int>(fOutputs.size()))));
    // A run without an error can still give no outputs; the count is shown, but there is nothing
    // to save.
    fOk->setEnabled(!fOutputs.empty());
}

// Saves the outputs of the last Generate(). The category is read only now, so changing it needs no
// new run, whereas other settings changed since then do not alter fOutputs.
void TDBBatchPlaylistImportForm::Save() {
    // Written before the saving starts, so the split settings are kept even if it fails or is
    // cancelled.
    WriteSplitPreferences(*Instance()->GetConfig(), Settings());
    const int category = Category();
    const int count = static_cast<int>(fOutputs.size());
    bool completed = false;
    try {
        completed = RunCancellableWork(_(kSavingPlaylistsTitle), [&](IProgressIndicator& iProgress) {
            // The progress counts whole output playlists.
            iProgress.SetMax(count);
            SaveOutputPlaylists(*fDB, category, fOutputs, iProgress);
        });
    } catch (const Exception& e) {
        // The hours saved before the failure stay; the window stays open.
        ShowErrorMessage(e.what());
        return;
    }
    // A cancelled run returns false and leaves the window open with its outputs, so OK can be
    // pressed again.
    if (completed) accept();
}

// --- the call of the main window ------------------------------------------------

void ExecuteBatchPlaylistImport(QWidget* owner, const TRef<IKorvandiDB>& db, const TRef<IInstanceData>& instance,
                                int category, TDateTime slot, const std::vector<TRef<IPlaylist>>& playlists) {
    // The constructor takes the playlists by value, so the form gets its own vector and the
    // caller's stays unchanged. With an empty vector the constructor throws, and no window
    // appears.
    TFormPtr<TDBBatchPlaylistImportForm> dialog(
        new TDBBatchPlaylistImportForm(owner, category, slot, playlists, db, instance));
    RunModal(*dialog);
}

} // namespace korvandi
