/*
 * Builds the cart wall's settings pages from the configuration and writes the edited values back.
 * A page's class object gives its menu path and creates the page; the constructor then reads
 * stored values or defaults into widgets, which hold the edits until SaveConfig copies them out.
 * Nothing but the category, section and key links the two halves, so a key read in a constructor
 * has to be written under the same three in SaveConfig. Option sets pass through check lists built
 * from a mask, and that same mask turns the ticks back into a set. The general page also reports
 * the player count to the engine information while the user edits, and the favorites page keeps
 * its entries in a list whose row order becomes the stored order.
 */
#include "config_gui/cartwall_config_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config_gui/time_format_box.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/contracts/playout_contracts.h"
#include "core/object/factory.h"
#include "gui/fit_caption.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/monitor_list.h"
#include "playout/cart_player_control.h"
#include "playout/playback_engine.h"

namespace korvandi {

namespace {

// The windows' category.
inline constexpr std::string_view ccGUI = "gui";

// These names are used by both the constructors and SaveConfig. Changing one makes the page fall
// back to its default for values stored under the old name.
inline constexpr const char* kKeyPlayerCountX = "PlayerCountX";
inline constexpr const char* kKeyPlayerCountY = "PlayerCountY";
inline constexpr const char* kKeyEOFWarning = "EOFWarning";
// Takes the shared constant instead of a literal of its own, as kKeyOwnWindow does below, so that
// the key cannot drift from other users of that constant.
inline constexpr const char* kKeyDefaultSet = kDefaultCartSetKey;
inline constexpr const char* kKeyDisplayMode = "DisplayMode";
inline constexpr const char* kKeyClickCommand = "ClickCommand";
inline constexpr const char* kKeyTimeFormatRemain = "TimeFormatRemain";
inline constexpr const char* kKeyTimeFormatElapsed = "TimeFormatElapsed";
inline constexpr const char* kKeyTimeFormatRamp = "TimeFormatRamp";
inline constexpr const char* kKeyOwnWindow = kCartwallOwnWindowKey;
inline constexpr const char* kKeyMonitor = "Monitor";
inline constexpr const char* kProgressBarPrefix = "ProgressBar";
inline constexpr const char* kWaveformPrefix = "Waveform";

// Used when the keys are absent: 3 across by 1 down, so a fresh configuration has 3 cart players,
// with the EOF warning at 10 seconds.
inline constexpr int kDefaultCountX = 3;
inline constexpr int kDefaultCountY = 1;
inline constexpr int kDefaultEOFWarning = 10;

// Looks the caption up at the moment of the call, so callers pass the untranslated text and must
// not translate it first.
QString Text(const char* iText) {
    return QString::fromStdString(_(iText));
}

// Numbering starts at zero: index 0 gives "Item0" and index 12 gives "Item12". Loading and saving
// the favorites both depend on this.
std::string ItemKey(int iIndex) {
    return "Item" + std::to_string(iIndex);
}

QSpinBox* NewSpin(QWidget* iParent, const char* iName, int iMin, int iMax, int iValue) {
    auto* spin = new QSpinBox(iParent);
    spin->setObjectName(iName);
    // The range has to come before the value. A new QSpinBox only goes up to 99, so a stored EOF
    // warning of 500 set first would be cut to 99. A stored value outside the range is pulled to
    // the nearest bound, so a player count of 0 shows as 1 and is saved as 1.
    spin->setRange(iMin, iMax);
    spin->setValue(iValue);
    return spin;
}

// A time format: one of the offered formats or free text.
QComboBox* NewTimeFormatBox(QWidget* iParent, const char* iName, const std::string& iValue) {
    // The namespace has to be spelled out: inside this function the plain name finds the
    // three-argument version itself and hides the two-argument one that makes the box.
    QComboBox* box = korvandi::NewTimeFormatBox(iParent, iName);
    box->setCurrentText(QString::fromStdString(iValue));
    return box;
}

// A tab holding one check list.
template <class S>
QListWidget* AddCheckListTab(QTabWidget& iTabs, const char* iCaption, const char* iName, S iMask, S iValues) {
    auto* tab = new QWidget;
    // One name serves both widgets: "Buttons" gives the tab "tsButtons" and the list "clButtons".
    // The mask and the values must be of the same set type, because S is deduced from both.
    tab->setObjectName(QString("ts") + iName);
    QListWidget* box = NewOptionCheckList<S>(tab, (std::string("cl") + iName).c_str(), iMask);
    // The list is made with every row unticked; this step sets the ticks from the stored values.
    // The mask must be the one the rows were made from.
    OptionsToCheckList(iValues, iMask, *box);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(box);
    // The tab was created without a parent. Adding it hands it, with its list and layout, over to
    // the tab widget.
    iTabs.addTab(tab, Text(iCaption));
    return box;
}

// A group holding one check list.
template <class S>
QListWidget* NewCheckListGroup(QWidget* iParent, const char* iCaption, const char* iName, S iMask, S iValues,
                               QGroupBox*& oGroup) {
    // The group goes back through the reference so that the caller can place it in its own layout,
    // while the return value is the list that SaveConfig reads later. Unlike in AddCheckListTab,
    // the list's name is used as given, with no prefix added.
    oGroup = new QGroupBox(Text(iCaption), iParent);
    QListWidget* box = NewOptionCheckList<S>(oGroup, iName, iMask);
    OptionsToCheckList(iValues, iMask, *box);
    auto* layout = new QVBoxLayout(oGroup);
    layout->addWidget(box);
    return box;
}

// Works on the text alone and does not need the file to exist: "/sets/day.kvc" gives "/sets". A
// relative name is resolved against the current directory of the process.
std::string FileDialogFolder(const QLineEdit& iEdit) {
    return QFileInfo(iEdit.text()).absolutePath().toStdString();
}

// A cart set chosen in the open dialog, or nothing.
std::vector<std::string> ChooseCartSets(const std::string& iStart, bool iMultiSelect) {
    TFileDialogRequest request;
    request.Title = _(kLoadCartSetTitle);
    request.Filter = _(kCartSetFilter);
    request.InitialFolder = iStart;
    request.MultiSelect = iMultiSelect;
    // A cancelled dialog has no answer and becomes an empty vector, so callers need no separate
    // test for cancel: they loop over the result or check that it is not empty.
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    return answer ? answer->Files : std::vector<std::string>();
}

} // namespace

// ---- General ----------------------------------------------------------------

const TCartwallGeneralConfigPageForm::TClass TCartwallGeneralConfigPageForm::Class;

std::string TCartwallGeneralConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Cartwall", "General"});
}

TBaseConfigPageForm* TCartwallGeneralConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                        const TRef<IInstanceData>& iInstance,
                                                                        bool iRuntime) const {
    // The page keeps company with the static class object that made it, which is why that object
    // passes itself on. The caller gets a raw pointer to a new page made with iOwner.
    return new TCartwallGeneralConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

// The widgets get their stored values before any signal is connected. UpdateCartPlayerCount reads
// three of them, so it must not run until the check box and both spin boxes exist.
TCartwallGeneralConfigPageForm::TCartwallGeneralConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                               const TRef<IInstanceData>& iInstance,
                                                               bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    IConfiguration& config = *iInstance->GetConfig();
    QWidget* panel = MainPanel();

    fEnabled = new QCheckBox(Text("Enable Cartwall"), panel);
    fEnabled->setObjectName("cbEnabled");
    fEnabled->setChecked(config.ReadOnOff(ccMain, kCartwallSection, kEngineCartwallEnabledKey, true));
    // The wall's size, its enabled state, the EOF warning and the default set are in the main
    // category, while the time display and click command further down are in the window category.
    // SaveConfig keeps the same split.
    fCountX = NewSpin(panel, "udPlayerCountX", 1, kMaxCartwallSide,
                      config.ReadInteger(ccMain, kCartwallSection, kKeyPlayerCountX, kDefaultCountX));
    fCountY = NewSpin(panel, "udPlayerCountY", 1, kMaxCartwallSide,
                      config.ReadInteger(ccMain, kCartwallSection, kKeyPlayerCountY, kDefaultCountY));
    fEOFWarning = NewSpin(panel, "udEOFWarning", 0, kMaxCartwallEOFWarning,
                          config.ReadInteger(ccMain, kCartwallSection, kKeyEOFWarning, kDefaultEOFWarning));
    fDefaultSet = new QLineEdit(
        QString::fromStdString(config.ReadString(ccMain, kCartwallSection, kKeyDefaultSet, "")), panel);
    fDefaultSet->setObjectName("edDefaultSet");
    fDefaultSetButton = new QPushButton("...", panel);
    fDefaultSetButton->setObjectName("btnDefaultSet");
    connect(fDefaultSetButton, &QPushButton::clicked, this, GuardedSlot([this](bool) { ChooseDefaultSet(); }));

    fDisplayMode = new QComboBox(panel);
    fDisplayMode->setObjectName("cbDisplayMode");
    // Rows are added in the order of the enum values, starting at 0, so a row's index is the value
    // itself. Reading sets the index straight from the enum and SaveConfig casts it back; sorting
    // or filtering the rows would break both. The click command box below works the same way.
    for (int m = 0; m < EnumCount<TPlayerDisplayMode>; ++m)
        fDisplayMode->addItem(QString::fromStdString(PlayerDisplayModeCaption(static_cast<TPlayerDisplayMode>(m))));
    fDisplayMode->setCurrentIndex(ReadPlayerDisplayMode(config, ccGUI, kCartwallSection, dmRemain, kKeyDisplayMode));
    fClickCommand = new QComboBox(panel);
    fClickCommand->setObjectName("cbClickCommand");
    for (int c = 0; c < EnumCount<TPlayerCommand>; ++c)
        fClickCommand->addItem(QString::fromStdString(EnumToDisplayName(static_cast<TPlayerCommand>(c))));
    fClickCommand->setCurrentIndex(ReadPlayerCommand(config, ccGUI, kCartwallSection, pcNone, kKeyClickCommand));

    auto* formats = new QGroupBox(Text("Time Formats"), panel);
    formats->setObjectName("gbTimeFormats");
    fTimeFormatRemain = NewTimeFormatBox(formats, "cbTimeFormatRemain",
                                         config.ReadString(ccGUI, kCartwallSection, kKeyTimeFormatRemain, "nn:ss"));
    fTimeFormatElapsed = NewTimeFormatBox(
        formats, "cbTimeFormatElapsed", config.ReadString(ccGUI, kCartwallSection, kKeyTimeFormatElapsed, "nn:ss"));
    fTimeFormatRamp = NewTimeFormatBox(formats, "cbTimeFormatRamp",
                                       config.ReadString(ccGUI, kCartwallSection, kKeyTimeFormatRamp, "ss"));
    auto* formatLayout = new QFormLayout(formats);
    // Keeps the format boxes at their natural width instead of letting them stretch across the
    // group.
    formatLayout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    formatLayout->addRow(Text("Remaining time:"), fTimeFormatRemain);
    formatLayout->addRow(Text("Elapsed time:"), fTimeFormatElapsed);
    formatLayout->addRow(Text("Ramp:"), fTimeFormatRamp);

    // The row reads as one phrase around the two boxes, for example "3 (across) by 1 (down)".
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(fCountX);
    countRow->addWidget(new QLabel(Text("(across) by"), panel));
    countRow->addWidget(fCountY);
    countRow->addWidget(new QLabel(Text("(down)"), panel));
    countRow->addStretch(1);
    auto* eofRow = new QHBoxLayout;
    eofRow->addWidget(fEOFWarning);
    eofRow->addWidget(new QLabel(Text("seconds before reaching EOF"), panel));
    eofRow->addStretch(1);
    auto* setRow = new QHBoxLayout;
    setRow->addWidget(fDefaultSet, 1);
    setRow->addWidget(fDefaultSetButton);
    auto* form = new QFormLayout;
    form->addRow(Text("Player count:"), countRow);
    form->addRow(Text("EOF warning:"), eofRow);
    form->addRow(Text("Default cart set:"), setRow);
    form->addRow(Text("Default time mode:"), fDisplayMode);
    form->addRow(Text("Command when clicked:"), fClickCommand);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(fEnabled);
    layout->addLayout(form);
    layout->addWidget(formats, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // Connected only now, so that filling in the stored values does not report half-read sizes.
    // From here on each change of the switch or of a side reports a new total.
    connect(fEnabled, &QCheckBox::toggled, this, [this] { UpdateCartPlayerCount(); });
    connect(fCountX, &QSpinBox::valueChanged, this, [this] { UpdateCartPlayerCount(); });
    connect(fCountY, &QSpinBox::valueChanged, this, [this] { UpdateCartPlayerCount(); });
    // Setting the stored values reported nothing, so the engine information is given the starting
    // count here once.
    UpdateCartPlayerCount();
}

// Does nothing when the instance has no engine information. A wall of 5 by 4 reports 20 players,
// and the largest, 100 by 100, reports 10000. Clearing the check box reports 0 but leaves the spin
// boxes alone, so ticking it again brings the old count back. The configuration is not touched
// here.
void TCartwallGeneralConfigPageForm::UpdateCartPlayerCount() {
    if (const TRef<IEngineInfo> engine = Instance()->GetEngineInfo())
        engine->SetCartPlayerCount(fEnabled->isChecked() ? fCountX->value() * fCountY->value() : 0);
}

// The dialog starts in the folder of the set now entered. Cancelling leaves the field as it was;
// otherwise the single chosen file replaces it.
void TCartwallGeneralConfigPageForm::ChooseDefaultSet() {
    const std::vector<std::string> files = ChooseCartSets(FileDialogFolder(*fDefaultSet), false);
    if (!files.empty()) fDefaultSet->setText(QString::fromStdString(files.front()));
}

void TCartwallGeneralConfigPageForm::SaveConfig() {
    IConfiguration& config = *Instance()->GetConfig();
    config.WriteOnOff(ccMain, kCartwallSection, kEngineCartwallEnabledKey, fEnabled->isChecked());
    // The size is written even when the wall is disabled, so it is still there when the wall is
    // enabled again.
    config.WriteInteger(ccMain, kCartwallSection, kKeyPlayerCountX, fCountX->value());
    config.WriteInteger(ccMain, kCartwallSection, kKeyPlayerCountY, fCountY->value());
    config.WriteInteger(ccMain, kCartwallSection, kKeyEOFWarning, fEOFWarning->value());
    config.WriteString(ccMain, kCartwallSection, kKeyDefaultSet, fDefaultSet->text().toStdString());
    // The current row is cast back to the enum, which holds because the rows were added in enum
    // order.
    WritePlayerDisplayMode(config, ccGUI, kCartwallSection,
                           static_cast<TPlayerDisplayMode>(fDisplayMode->currentIndex()), kKeyDisplayMode);
    WritePlayerCommand(config, ccGUI, kCartwallSection, static_cast<TPlayerCommand>(fClickCommand->currentIndex()),
                       kKeyClickCommand);
    // The text is saved, not the row, so a format typed by hand is kept as well as one picked from
    // the list.
    config.WriteString(ccGUI, kCartwallSection, kKeyTimeFormatRemain, fTimeFormatRemain->currentText().toStdString());
    config.WriteString(ccGUI, kCartwallSection, kKeyTimeFormatElapsed,
                       fTimeFormatElapsed->currentText().toStdString());
    config.WriteString(ccGUI, kCartwallSection, kKeyTimeFormatRamp, fTimeFormatRamp->currentText().toStdString());
}

// ---- Options ----------------------------------------------------------------

const TCartwallOptionsConfigPageForm::TClass TCartwallOptionsConfigPageForm::Class;

std::string TCartwallOptionsConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Cartwall", "Options"});
}

TBaseConfigPageForm* TCartwallOptionsConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                        const TRef<IInstanceData>& iInstance,
                                                                        bool iRuntime) const {
    return new TCartwallOptionsConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

// Each tab pairs a mask, which decides the rows on offer, with the values read from the
// configuration, which decide the ticks. The wall's control options come from the main category
// and the other five sets from the window category.
TCartwallOptionsConfigPageForm::TCartwallOptionsConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                               const TRef<IInstanceData>& iInstance,
                                                               bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    IConfiguration& config = *iInstance->GetConfig();
    fTabs = new QTabWidget(MainPanel());
    fTabs->setObjectName("pcOptions");
    fControlOptions = AddCheckListTab(
        *fTabs, "Options", "ControlOptions", TCartwallControlOptions::All(),
        ReadCartwallControlOptions(config, ccMain, kCartwallSection, kDefaultCartwallControlOptions));
    fGUIOptions = AddCheckListTab(*fTabs, "GUI Options", "GUIOptions", TCartwallOptions::All(),
                                  ReadCartwallOptions(config, ccGUI, kCartwallSection, kDefaultCartwallOptions));
    fPlayerOptions =
        AddCheckListTab(*fTabs, "Player GUI Options", "PlayerOptions", TPlayerOptions::All(),
                        ReadPlayerOptions(config, ccGUI, kCartwallSection, kDefaultCartPlayerOptions));
    // The mask is also the default here, so without a stored value every offered button is ticked.
    // It leaves out btnJump, so a button that follows it in the enum sits one row higher than its
    // value suggests; rows must therefore be read through the mask, not by index.
    fButtons = AddCheckListTab(*fTabs, "Buttons", "Buttons", kCartPlayerButtonMask,
                               ReadPlayerButtons(config, ccGUI, kCartwallSection, kCartPlayerButtonMask));
    // The default set is smaller than the mask: pboNearestRamp is offered but starts unticked. The
    // prefix passed here has to be the one used when saving, and the same goes for the waveform
    // below.
    fProgressBar = AddCheckListTab(
        *fTabs, "Progress Bar", "ProgressBar", kCartProgressBarMask,
        ReadProgressBarOptions(config, ccGUI, kCartwallSection, kProgressBarPrefix, kDefaultCartProgressBarOptions));
    fWaveform = AddCheckListTab(
        *fTabs, "Waveform", "Waveform", kCartWaveformMask,
        ReadWaveformOptions(config, ccGUI, kCartwallSection, kWaveformPrefix, kDefaultCartWaveformOptions));
    auto* layout = new QVBoxLayout(MainPanel());
    layout->addWidget(fTabs);
}

// Turns the ticks of each list back into a set. Every mask must match the one its list was built
// with in the constructor: a row stores only a caption and a tick, so a different mask would
// assign ticks to the wrong options.
void TCartwallOptionsConfigPageForm::SaveConfig() {
    IConfiguration& config = *Instance()->GetConfig();
    WriteCartwallControlOptions(config, ccMain, kCartwallSection,
                                CheckListToOptions(*fControlOptions, TCartwallControlOptions::All()));
    WriteCartwallOptions(config, ccGUI, kCartwallSection, CheckListToOptions(*fGUIOptions, TCartwallOptions::All()));
    WritePlayerOptions(config, ccGUI, kCartwallSection, TPlayerOptions::All(),
                       CheckListToPlayerOptions(*fPlayerOptions, TPlayerOptions::All()));
    WritePlayerButtons(config, ccGUI, kCartwallSection, kCartPlayerButtonMask,
                       CheckListToPlayerButtons(*fButtons, kCartPlayerButtonMask));
    WriteProgressBarOptions(config, ccGUI, kCartwallSection, kProgressBarPrefix, kCartProgressBarMask,
                            CheckListToProgressBarOptions(*fProgressBar, kCartProgressBarMask));
    WriteWaveformOptions(config, ccGUI, kCartwallSection, kWaveformPrefix, kCartWaveformMask,
                         CheckListToWaveformOptions(*fWaveform, kCartWaveformMask));
}

// ---- Window -----------------------------------------------------------------

const TCartwallWindowConfigPageForm::TClass TCartwallWindowConfigPageForm::Class;

std::string TCartwallWindowConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Cartwall", "Window"});
}

TBaseConfigPageForm* TCartwallWindowConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                       const TRef<IInstanceData>& iInstance,
                                                                       bool iRuntime) const {
    return new TCartwallWindowConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TCartwallWindowConfigPageForm::TCartwallWindowConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                             const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    IConfiguration& config = *iInstance->GetConfig();
    QWidget* panel = MainPanel();

    auto* type = new QGroupBox(Text("Cartwall Window Type"), panel);
    type->setObjectName("gbWindowType");
    // Both radio buttons share the group as parent, which makes Qt keep them mutually exclusive.
    // Checking one is enough at load, and SaveConfig needs to look only at fOwnWindow. Without a
    // stored value the wall is embedded.
    fEmbedded = new QRadioButton(Text("embedded in main window"), type);
    fEmbedded->setObjectName("rbEmbedded");
    fOwnWindow = new QRadioButton(Text("separate Cartwall window"), type);
    fOwnWindow->setObjectName("rbOwnWindow");
    (config.ReadOnOff(ccGUI, kCartwallSection, kKeyOwnWindow, false) ? fOwnWindow : fEmbedded)->setChecked(true);
    auto* typeLayout = new QVBoxLayout(type);
    typeLayout->addWidget(fEmbedded);
    typeLayout->addWidget(fOwnWindow);

    // Filled in by NewCheckListGroup and needed again when the page's layout is put together
    // below.
    QGroupBox* embedded = nullptr;
    fEmbeddedOptions = NewCheckListGroup(
        panel, "Embedded Cartwall Options", "clEmbeddedOptions", TCartwallEmbeddedOptions::All(),
        ReadCartwallEmbeddedOptions(config, ccGUI, kCartwallSection, kDefaultCartwallEmbeddedOptions), embedded);

    auto* window = new QGroupBox(Text("Cartwall Window Options"), panel);
    window->setObjectName("gbWindowOptions");
    fMonitor = new QComboBox(window);
    fMonitor->setObjectName("cbMonitor");
    // The list must be filled before a monitor is selected, since there is no row to select until
    // then. With no stored value monitor 0 is asked for.
    FillMonitorList(*fMonitor);
    SelectMonitor(*fMonitor, config.ReadInteger(ccGUI, kCartwallSection, kKeyMonitor, 0));
    // Built by hand because this group also holds the monitor row, while NewCheckListGroup makes a
    // group with nothing but the list.
    fWindowOptions = NewOptionCheckList(window, "clWindowOptions", TCartwallWindowOptions::All());
    OptionsToCheckList(ReadCartwallWindowOptions(config, ccGUI, kCartwallSection, kDefaultCartwallWindowOptions),
                       TCartwallWindowOptions::All(), *fWindowOptions);
    auto* monitorRow = new QHBoxLayout;
    monitorRow->addWidget(new QLabel(Text("Window position:"), window));
    monitorRow->addWidget(fMonitor, 1);
    auto* windowLayout = new QVBoxLayout(window);
    windowLayout->addLayout(monitorRow);
    windowLayout->addWidget(fWindowOptions);

    // The two groups with check lists share the spare height equally; the window type group takes
    // none of it.
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(type);
    layout->addWidget(embedded, 1);
    layout->addWidget(window, 1);
}

// Both the embedded and the separate window's options are saved whichever type is chosen, so
// switching the type back later finds its settings unchanged. The monitor is stored as its row in
// the box, not by name.
void TCartwallWindowConfigPageForm::SaveConfig() {
    IConfiguration& config = *Instance()->GetConfig();
    config.WriteOnOff(ccGUI, kCartwallSection, kKeyOwnWindow, fOwnWindow->isChecked());
    WriteCartwallEmbeddedOptions(config, ccGUI, kCartwallSection,
                                 CheckListToOptions(*fEmbeddedOptions, TCartwallEmbeddedOptions::All()));
    config.WriteInteger(ccGUI, kCartwallSection, kKeyMonitor, fMonitor->currentIndex());
    WriteCartwallWindowOptions(config, ccGUI, kCartwallSection,
                               CheckListToOptions(*fWindowOptions, TCartwallWindowOptions::All()));
}

// ---- Favorites --------------------------------------------------------------

TFavoriteSetsList::TFavoriteSetsList(QWidget* iParent) : QListWidget(iParent) {
    setObjectName("lbFavorites");
    // Lets several entries be marked, which RemoveSelected uses to delete them in one go.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // An entry is dragged onto another within the list only; the drop swaps
    // the two and copies nothing, so the view removes nothing after the drag.
    setDragEnabled(true);
    setAcceptDrops(true);
    // This mode would also let in drags from other views, so the event handlers below compare the
    // drag's source with this list.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

// Swaps only the texts; the items stay in their rows. Dropping the first entry of A, B, C on the
// last gives C, B, A, not B, C, A. A row of -1, as currentRow gives when nothing is current, a row
// past the end, or the same row twice changes nothing.
void TFavoriteSetsList::DropEntry(int iFromRow, int iToRow) {
    if (iFromRow < 0 || iToRow < 0 || iFromRow >= count() || iToRow >= count() || iFromRow == iToRow) return;
    QListWidgetItem* from = item(iFromRow);
    QListWidgetItem* to = item(iToRow);
    const QString text = from->text();
    from->setText(to->text());
    to->setText(text);
    // The old selection may cover several rows. It is cleared first so that just the drop target,
    // which now shows the dragged text, ends up selected and current.
    clearSelection();
    setCurrentItem(to);
    to->setSelected(true);
}

// Ignoring the drag here keeps its move and drop events from reaching the list at all, so foreign
// drags end at this point.
void TFavoriteSetsList::dragEnterEvent(QDragEnterEvent* iEvent) {
    if (iEvent->source() == this)
        iEvent->acceptProposedAction();
    else
        iEvent->ignore();
}

void TFavoriteSetsList::dragMoveEvent(QDragMoveEvent* iEvent) {
    // Empty space below the last entry has no item, so the drag is refused there: a swap needs a
    // partner. The action is set to copy explicitly because the one proposed may be a move.
    if (iEvent->source() == this && itemAt(iEvent->position().toPoint())) {
        iEvent->setDropAction(Qt::CopyAction);
        iEvent->accept();
    } else {
        iEvent->ignore();
    }
}

void TFavoriteSetsList::dropEvent(QDropEvent* iEvent) {
    QListWidgetItem* target = itemAt(iEvent->position().toPoint());
    // Checked again because the position at the drop decides the target, and without a current
    // item there is no entry to swap.
    if (iEvent->source() != this || !target || !currentItem()) {
        iEvent->ignore();
        return;
    }
    // The source is taken from the current row, not from the dragged data, so with several entries
    // selected only the current one is swapped. An entry dropped on itself is accepted but changes
    // nothing. The base class handler is not called, so the view inserts no rows of its own.
    DropEntry(currentRow(), row(target));
    iEvent->setDropAction(Qt::CopyAction);
    iEvent->accept();
}

const TCartwallFavoritesConfigPageForm::TClass TCartwallFavoritesConfigPageForm::Class;

std::string TCartwallFavoritesConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Cartwall", "Favorites"});
}

TBaseConfigPageForm* TCartwallFavoritesConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                          const TRef<IInstanceData>& iInstance,
                                                                          bool iRuntime) const {
    return new TCartwallFavoritesConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TCartwallFavoritesConfigPageForm::TCartwallFavoritesConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                                   const TRef<IInstanceData>& iInstance,
                                                                   bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    IConfiguration& config = *iInstance->GetConfig();
    QWidget* panel = MainPanel();
    auto* group = new QGroupBox(Text("Favorite Cart Sets"), panel);
    group->setObjectName("gbFavorites");
    fSets = new TFavoriteSetsList(group);
    // Reads Item0, Item1 and so on up to the first missing or empty one. A gap ends the list: with
    // Item0, Item1 and Item3 stored, only two entries are loaded. SaveConfig therefore numbers
    // without gaps.
    for (int i = 0;; ++i) {
        const std::string entry = config.ReadString(ccGUI, kCartwallFavoritesSection, ItemKey(i), "");
        if (entry.empty()) break;
        fSets->addItem(QString::fromStdString(entry));
    }
    fAddSet = new QPushButton(Text("Add set..."), group);
    fAddSet->setObjectName("btnAddSet");
    fAddFolder = new QPushButton(Text("Add folder..."), group);
    fAddFolder->setObjectName("btnAddFolder");
    fRemove = new QPushButton(Text("Remove"), group);
    fRemove->setObjectName("btnRemove");
    connect(fAddSet, &QPushButton::clicked, this, GuardedSlot([this](bool) { AddSet(); }));
    connect(fAddFolder, &QPushButton::clicked, this, GuardedSlot([this](bool) { AddFolder(); }));
    connect(fRemove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    // Set as a member during construction, so it can be replaced afterwards, before the button is
    // used.
    ChooseFolder = DesktopFolderChooser(this);

    for (QPushButton* button : {fAddSet, fAddFolder, fRemove})
        FitCaption(*button);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fAddSet);
    buttons->addWidget(fAddFolder);
    buttons->addWidget(fRemove);
    buttons->addStretch(1);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(fSets, 1);
    groupLayout->addLayout(buttons);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(group);
}

// The loop runs once for a chosen file and not at all on cancel. The entry goes to the end of the
// list, with no check for one that is already there.
void TCartwallFavoritesConfigPageForm::AddSet() {
    for (const std::string& file : ChooseCartSets({}, false))
        fSets->addItem(QString::fromStdString(file));
}

void TCartwallFavoritesConfigPageForm::AddFolder() {
    // Calling an unset chooser would throw, so the button simply does nothing then. A folder is
    // added to the same list as the set files and saved under the same kind of key, with nothing
    // to mark it as a folder.
    if (!ChooseFolder) return;
    if (const std::optional<std::string> folder = ChooseFolder(_(kAddFolderTitle), {}))
        fSets->addItem(QString::fromStdString(*folder));
}

void TCartwallFavoritesConfigPageForm::RemoveSelected() {
    // selectedItems returns a list of its own, so the loop is not disturbed while entries vanish.
    // Deleting a QListWidgetItem also takes it out of its widget, so no further removal is needed.
    for (QListWidgetItem* item : fSets->selectedItems())
        delete item;
}

void TCartwallFavoritesConfigPageForm::SaveConfig() {
    IConfiguration& config = *Instance()->GetConfig();
    // The section is emptied first because entries are stored by number. If five favorites were
    // saved before and three are left, Item3 and Item4 would otherwise remain and be loaded again
    // next time. With an empty list nothing is written after the erase.
    config.EraseSection(ccGUI, kCartwallFavoritesSection);
    // The row becomes the number in the key, so the order made by dragging is the order loaded
    // next time.
    for (int i = 0; i < fSets->count(); ++i)
        config.WriteString(ccGUI, kCartwallFavoritesSection, ItemKey(i), fSets->item(i)->text().toStdString());
}

} // namespace korvandi
