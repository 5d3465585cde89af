/*
 * Builds the mixdown dialog and keeps its controls, the settings held by the given TMixdown and
 * the state of a run in step. Edits go into the mixdown as they happen, so there is no apply step;
 * LoadSettings works the other way, with signals blocked. A set fTimer marks a run whose end the
 * window has not handled yet: StartMixdown creates it, and StopMixdown or the end message drops
 * it. The controls must be built before the settings load, because loading writes into the
 * widgets.
 */
#include "editors/mixdown_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include <algorithm>
#include <cctype>

#include "audio/tools/mixdown.h"
#include "core/base/main_thread.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/object/message_dispatcher.h"
#include "core/object/message_queue.h"
#include "gui/gui_exceptions.h"
#include "gui/gui_options.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"

namespace korvandi {

namespace {

constexpr const char* kCaption = "Mixdown";
// Highest region index that can be checked. LoadSettings and RegionClicked both test against it,
// so a row beyond it is neither cast to TRegion nor passed to SetRegionChecked.
constexpr int kMaxRegion = 255;

// The button is returned without a parent and gets one when its layout is installed in the dialog.
// The object name is not translated, so it stays the same in whatever language the caption
// appears.
QPushButton* NewButton(const char* iCaption, const char* iName) {
    auto* button = new QPushButton(Translated(iCaption));
    button->setObjectName(QString::fromLatin1(iName));
    return button;
}

} // namespace

const TBassMixdownForm::TClass TBassMixdownForm::Class("TBassMixdownForm");

TBassMixdownForm::TBassMixdownForm(QWidget* iOwner, TMixdown& ioMixdown)
    : TBaseInstanceForm(Class, iOwner, ioMixdown.GetInstance()), fMixdown(ioMixdown) {
    setWindowTitle(Translated(kCaption));
    setModal(true);
    setSizeGripEnabled(false);
    BuildControls();
    LoadSettings();

    // The mixdown calls these on the dispatcher's thread, possibly just after
    // the window went: they only post to the window's queue by its handle,
    // which drops what comes after the queue is gone.
    const TRef<IInstanceData> instance = Instance();
    // The lambda holds copies of the instance reference and the queue handle instead of this, so a
    // late callback reads no member of the window.
    const TMessageHandle queue = Queue().GetHandle();
    const auto post = [instance, queue](const char* iType, TVariantArray iData) {
        // Without a dispatcher the report is dropped.
        if (IMessageDispatcher* dispatcher = instance->GetMessageDispatcher())
            dispatcher->PostMessage(queue, TBaseMessage::CreateWithData(iType, std::move(iData), 0));
    };
    fMixdown.SetOnTitle([post](const std::string& iTitle) { post(kMsgMixdownTitle, {TVariant(iTitle)}); });
    // HandleMessage reads these values by position: 0 is the success flag, 1 the text. The two
    // places must change together.
    fMixdown.SetOnEnd([post](bool iSuccess, const std::string& iMessage) {
        post(kMsgMixdownEnded, {TVariant(iSuccess), TVariant(iMessage)});
    });
}

TBassMixdownForm::~TBassMixdownForm() {
    // The callbacks are detached before the stop, so a run cut short here no longer reports to the
    // closing window.
    fMixdown.SetOnTitle(nullptr);
    fMixdown.SetOnEnd(nullptr);
    // Destructors are noexcept by default, so an exception leaving this one would end the program.
    try {
        fMixdown.Stop();
    } catch (const std::exception&) {
        // The window goes; the file keeps what was written.
    }
}

// The connections are made last: by then the widgets the slots use exist, and the values set while
// building trigger none of them.
void TBassMixdownForm::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    fPages = new QTabWidget;
    fPages->setObjectName(QStringLiteral("pcMain"));

    auto* output = new QWidget;
    output->setObjectName(QStringLiteral("tsOutputFile"));
    auto* outputLayout = new QGridLayout(output);
    outputLayout->addWidget(new QLabel(Translated("Format:")), 0, 0);
    fFormat = new QLabel;
    fFormat->setObjectName(QStringLiteral("lblFormat"));
    fFormat->setWordWrap(true);
    outputLayout->addWidget(fFormat, 0, 1);
    fChange = NewButton("Change...", "btnChange");
    outputLayout->addWidget(fChange, 0, 2);
    outputLayout->addWidget(new QLabel(Translated("Filename:")), 1, 0);
    fFileName = new QLineEdit;
    fFileName->setObjectName(QStringLiteral("edFilename"));
    outputLayout->addWidget(fFileName, 1, 1);
    fSelect = NewButton("Select...", "btnSelect");
    outputLayout->addWidget(fSelect, 1, 2);
    // The middle column takes spare width, so long file names get the room. The empty row 2 takes
    // spare height and keeps both rows at the top.
    outputLayout->setColumnStretch(1, 1);
    outputLayout->setRowStretch(2, 1);
    fPages->addTab(output, Translated("Output File"));

    auto* regions = new QWidget;
    regions->setObjectName(QStringLiteral("tsRegions"));
    auto* regionsLayout = new QVBoxLayout(regions);
    fRegions = new QListWidget;
    fRegions->setObjectName(QStringLiteral("clbRegions"));
    regionsLayout->addWidget(fRegions);
    fPages->addTab(regions, Translated("Regions"));

    auto* cueSheet = new QWidget;
    cueSheet->setObjectName(QStringLiteral("tsCueSheet"));
    auto* cueSheetLayout = new QVBoxLayout(cueSheet);
    fCueSheet = new QCheckBox(Translated("Create a cue sheet file including the following item types"));
    fCueSheet->setObjectName(QStringLiteral("cbCueSheet"));
    cueSheetLayout->addWidget(fCueSheet);
    fItemTypes = new QListWidget;
    fItemTypes->setObjectName(QStringLiteral("clbItemTypes"));
    cueSheetLayout->addWidget(fItemTypes);
    fPages->addTab(cueSheet, Translated("Cue Sheet"));
    layout->addWidget(fPages, 1);

    auto* progress = new QGroupBox(Translated("Progress"));
    progress->setObjectName(QStringLiteral("gbProgress"));
    auto* progressLayout = new QGridLayout(progress);
    fTitle = new QLabel;
    fTitle->setObjectName(QStringLiteral("lblTitle"));
    progressLayout->addWidget(fTitle, 0, 0);
    fPosition = new QLabel(QStringLiteral("0:00:00"));
    fPosition->setObjectName(QStringLiteral("lblPosition"));
    fPosition->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progressLayout->addWidget(fPosition, 0, 1);
    fProgress = new QProgressBar;
    fProgress->setObjectName(QStringLiteral("pbProgress"));
    // TimerTick clamps to this same maximum.
    fProgress->setRange(0, kMixdownProgressMax);
    fProgress->setValue(0);
    fProgress->setTextVisible(false);
    progressLayout->addWidget(fProgress, 1, 0, 1, 2);
    progressLayout->setColumnStretch(0, 1);
    layout->addWidget(progress);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    fStart = NewButton("Start", "btnStart");
    // Unless another button has the focus, Return presses this one, which starts a mixdown or,
    // during a run, stops it.
    fStart->setDefault(true);
    buttons->addWidget(fStart);
    fClose = NewButton("Close", "btnClose");
    buttons->addWidget(fClose);
    layout->addLayout(buttons);

    connect(fChange, &QPushButton::clicked, this, GuardedSlot([this](bool) { ChangeFormat(); }));
    connect(fSelect, &QPushButton::clicked, this, GuardedSlot([this](bool) { SelectFile(); }));
    connect(fStart, &QPushButton::clicked, this, GuardedSlot([this](bool) { StartStop(); }));
    // Close goes through reject, so it meets the same running check as Escape.
    connect(fClose, &QPushButton::clicked, this, GuardedSlot([this](bool) { reject(); }));
    // textChanged also fires for setText. SelectFile relies on that to hand its answer to the
    // mixdown; LoadSettings and ChangeFormat block it because their text came from there.
    connect(fFileName, &QLineEdit::textChanged, this,
            GuardedSlot([this](const QString& iText) { fMixdown.SetFileName(iText.toStdString()); }));
    connect(fRegions, &QListWidget::itemChanged, this,
            GuardedSlot([this](QListWidgetItem* iItem) { RegionClicked(iItem); }));
    connect(fCueSheet, &QCheckBox::toggled, this, GuardedSlot([this](bool iChecked) {
                // The settings are read, changed in one field and written back whole, so the
                // regions and item types survive the toggle.
                TMixdownSettings settings = fMixdown.GetSettings();
                settings.CueSheet = iChecked;
                fMixdown.SetSettings(settings);
            }));
    connect(fItemTypes, &QListWidget::itemChanged, this, GuardedSlot([this](QListWidgetItem*) {
                TMixdownSettings settings = fMixdown.GetSettings();
                // The whole list is read again instead of the one changed item, so the stored set
                // matches what the list shows.
                settings.CueSheetItemTypes = CheckListToItemTypes(*fItemTypes);
                fMixdown.SetSettings(settings);
            }));
    resize(480, 400);
}

void TBassMixdownForm::LoadSettings() {
    const TMixdownSettings settings = fMixdown.GetSettings();
    // Setting the check state of an entry already in the list emits itemChanged, which would send
    // each region back to the mixdown while the list is still being filled.
    const QSignalBlocker regionsBlocked(fRegions);
    fRegions->clear();
    if (const TRef<IStrings> names = Instance()->GetRegions()) {
        for (int i = 0; i < names->GetCount(); ++i) {
            auto* entry = new QListWidgetItem(Text(names->GetItem(i)), fRegions);
            // Only regions 0 to 255 can be mixed.
            if (i > kMaxRegion) {
                // Row 256, for example, is still listed, but greyed and without a check state, so
                // it shows no box.
                entry->setFlags(entry->flags() & ~Qt::ItemIsEnabled);
                continue;
            }
            entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
            entry->setCheckState(settings.Regions.contains(static_cast<TRegion>(i)) ? Qt::Checked : Qt::Unchecked);
        }
    }
    const QSignalBlocker typesBlocked(fItemTypes);
    ItemTypesToCheckList(*fItemTypes, settings.CueSheetItemTypes);
    const QSignalBlocker cueSheetBlocked(fCueSheet);
    fCueSheet->setChecked(settings.CueSheet);
    fFormat->setText(Text(fMixdown.EncoderSettings()->GetSummary()));
    const QSignalBlocker fileBlocked(fFileName);
    fFileName->setText(Text(fMixdown.GetFileName()));
    const TRef<IInterface> encoderSettings(fMixdown.EncoderSettings());
    // The button is usable only when a configuration form exists for the current encoder settings.
    // ChangeFormat looks the form up again and copes with none.
    fChange->setEnabled(FindConfigForm(Instance(), encoderSettings) != nullptr);
}

void TBassMixdownForm::RegionClicked(QListWidgetItem* iItem) {
    // The row number is the region number, because LoadSettings adds one row per name in order.
    // row gives -1 for an item that is not in the list.
    const int index = fRegions->row(iItem);
    if (index < 0 || index > kMaxRegion) return;
    fMixdown.SetRegionChecked(index, iItem->checkState() == Qt::Checked);
}

bool TBassMixdownForm::Running() const {
    return fMixdown.IsRunning();
}

void TBassMixdownForm::ChangeFormat() {
    const TRef<IInterface> settings(fMixdown.EncoderSettings());
    const TRef<IConfigFormAdapter> dialog = FindConfigForm(Instance(), settings);
    // With no form, or when the dialog returns false, the summary and the file name stay as they
    // are.
    if (!dialog || !dialog->Configure(Instance(), settings, false, nullptr)) return;
    fFormat->setText(Text(fMixdown.EncoderSettings()->GetSummary()));
    // FormatChanged must come before the name is read back, since the mixdown may then give the
    // file another extension.
    fMixdown.FormatChanged();
    const QSignalBlocker blocked(fFileName);
    fFileName->setText(Text(fMixdown.GetFileName()));
}

void TBassMixdownForm::SelectFile() {
    const std::string extension = fMixdown.EncoderSettings()->GetExtension();
    std::string upper = extension;
    // toupper is undefined for negative values, so each char goes through unsigned char.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char iChar) { return static_cast<char>(std::toupper(iChar)); });
    TFileDialogRequest request;
    request.Title = _(kSelectOutputFileTitle);
    // With the extension "wav" and an untranslated pattern this gives "WAV files (*.wav)|*.wav".
    request.Filter = fmt::sprintf(_(kMixdownFileFilter), upper, extension, extension);
    request.FileName = fFileName->text().toStdString();
    request.DefaultExtensions = {extension};
    request.Save = true;
    // A cancelled dialog or an empty answer keeps the old name. Otherwise setText fires
    // textChanged, which stores the name in the mixdown.
    if (const std::optional<TFileDialogAnswer> answer = RunFileDialog(request); answer && !answer->Files.empty())
        fFileName->setText(Text(answer->Files.front()));
}

void TBassMixdownForm::StartStop() {
    // The mixdown's own state decides, not the button's caption. If StopMixdown throws, the bar
    // keeps its value and no cancel notice appears.
    if (Running()) {
        StopMixdown();
        fProgress->setValue(0);
        Inform(_(kMixdownCanceled));
    } else {
        StartMixdown();
    }
}

void TBassMixdownForm::StartMixdown() {
    if (fMixdown.GetFileName().empty()) {
        Inform(_(kSelectOutputFileFirst));
        return;
    }
    fTitle->clear();
    fProgress->setValue(0);
    fPosition->setText(Text(MixdownPositionText(0)));
    // A mixdown that cannot start says why (the mixer, the file, the
    // encoder); nothing of it runs then.
    fMixdown.Start();
    // Reached only when Start did not throw; after a failed start the button still reads Start,
    // Close stays enabled and no timer is made.
    ShowRunning(true);
    fTimer = MainThreadLoop().CreateWindow([this] { GuardBackgroundGuiCall([this] { TimerTick(); }); },
                                           kMixdownTimerMs);
}

void TBassMixdownForm::StopMixdown() {
    // The timer goes first. HandleMessage ignores an end message without it, so a stop by the user
    // does not also bring up the end report.
    fTimer.reset();
    // Back to idle even when completing the file failed; the failure is shown.
    try {
        fMixdown.Stop();
    } catch (...) {
        ShowRunning(false);
        throw;
    }
    ShowRunning(false);
}

void TBassMixdownForm::ShowRunning(bool iRunning) {
    fStart->setText(Translated(iRunning ? "Stop" : "Start"));
    fClose->setEnabled(!iRunning);
}

void TBassMixdownForm::TimerTick() {
    // Over a playlist of no length the bar stays at 0.
    fProgress->setValue(std::clamp(fMixdown.GetProgress(), 0, kMixdownProgressMax));
    fPosition->setText(Text(MixdownPositionText(fMixdown.GetPosition())));
}

void TBassMixdownForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseInstanceForm::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    if (type == kMsgMixdownTitle && iMessage->GetDataCount() >= 1) {
        fTitle->setText(Text(iMessage->GetData(0).AsString()));
    } else if (type == kMsgMixdownEnded && iMessage->GetDataCount() >= 2 && fTimer) {
        // The mixdown has stopped itself; what it reached is the last word.
        fTimer.reset();
        // One last tick by hand, because the timer is gone and its last reading may be up to an
        // interval old.
        TimerTick();
        // The window returns to idle before the modal report opens, so it does not still offer
        // Stop behind it.
        ShowRunning(false);
        const std::string text = iMessage->GetData(1).AsString();
        if (iMessage->GetData(0).AsBoolean())
            Inform(text);
        else
            ShowErrorMessage(text);
    }
}

void TBassMixdownForm::Inform(const std::string& iText) {
    TMessagePrompt prompt;
    prompt.Text = iText;
    prompt.Type = TPromptType::Information;
    prompt.Buttons = {_("OK")};
    ModalPrompts().ShowMessage(prompt);
}

void TBassMixdownForm::reject() {
    if (Running()) return;
    TBaseInstanceForm::reject();
}

void TBassMixdownForm::closeEvent(QCloseEvent* iEvent) {
    if (Running()) {
        iEvent->ignore();
        return;
    }
    TBaseInstanceForm::closeEvent(iEvent);
}

void InstallMixdownWindow() {
    TMixdownModule::SetShowProc([](TMixdown& ioMixdown) {
        // The form lives on the stack, so its destructor detaches the callbacks before this
        // procedure returns. With no active window it simply has no owner.
        TBassMixdownForm form(QApplication::activeWindow(), ioMixdown);
        RunModal(form);
    });
}

} // namespace korvandi
