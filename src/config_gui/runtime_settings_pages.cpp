/*
 * Settings travel from the instance's live objects into Qt widgets and back, and from the live
 * objects into the configuration. The constructors fill the widgets once, so a later change made
 * elsewhere does not show on an open page. ApplyConfig copies the widgets to the live objects, and
 * SaveConfig then reads those objects rather than the widgets, which is why Apply has to come
 * before Save. Two values differ: the custom export format passes directly between its edit and
 * the configuration, and the process priority takes its source from the runtime flag. The folder
 * and module pages only display and override neither method.
 */
#include "config_gui/runtime_settings_pages.h"

#include <cmath>
#include <filesystem>

#include <fmt/printf.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/contracts/playlist_contracts.h"
#include "core/instance/file_manager.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/module.h"
#include "gui/gui_options.h"
#include "gui/modal_prompts.h"
#include "gui/option_check_list.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"
#include "platform/exception.h"
#include "platform/platform.h"
#include "playlist/formats/custom_text_playlist_exporter.h"
#include "playlist/recycle_bin_playlist.h"

namespace korvandi {

namespace {

// Shared by two pages: the keys below and the global options of TOptionsConfigPageForm are stored
// in this same section.
constexpr const char* kOptionsSection = "Options";
constexpr const char* kFadeOutDurationKey = "FadeOutDuration";
constexpr const char* kEndMonDurationKey = "EndMonDuration";
constexpr const char* kPriorityClassKey = "PriorityClass";
// An index into kProcessPriorityTexts, where 3 is "Normal". It stands in for a priority that is
// not stored or lies outside the list.
constexpr int kNormalPriorityClass = 3;
// "EndMonDuration" values from 1000 on are read as milliseconds.
constexpr int kEndMonMillisecondsFrom = 1000;
// Upper end of both duration edits, though their units differ: 32000 is 32 seconds of fade time
// but 32000 seconds of End Mon.
constexpr int kMaxSpinValue = 32000;
constexpr int kMaxSmallIntValue = 32767;
// Steps apply to the arrows and the wheel only; a typed value between two steps is accepted as it
// is.
constexpr int kMemoryLimitStep = 128;
constexpr int kFadeTimeStep = 100;

// The range has to be set before the value: QSpinBox clamps a value to the range in force, and its
// default range ends at 99, so a fade time of 2000 set first would become 99. A live value outside
// iMin to iMax is shown clamped in the same way.
QSpinBox* NewSpin(QWidget* iParent, const char* iName, int iMin, int iMax, int iStep, int iValue) {
    auto* spin = new QSpinBox(iParent);
    spin->setObjectName(iName);
    spin->setRange(iMin, iMax);
    spin->setSingleStep(iStep);
    spin->setValue(iValue);
    return spin;
}

// A number edit with its unit behind it.
QWidget* WithUnit(QWidget* iParent, QWidget* iEdit, const char* iUnit) {
    auto* row = new QWidget(iParent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the edit to this layout makes the row its parent, whichever parent it was created
    // with, so the edit is shown, hidden and destroyed with the row.
    layout->addWidget(iEdit);
    // A null iUnit leaves out the label but keeps the row, so edits without a unit line up with
    // the others; the stretch takes the spare width in both cases.
    if (iUnit) layout->addWidget(new QLabel(Translated(iUnit), row));
    layout->addStretch(1);
    return row;
}

// Read-only instead of disabled, so the text can still be selected and copied.
QLineEdit* NewReadOnlyEdit(QWidget* iParent, const char* iName, const std::string& iText) {
    auto* edit = new QLineEdit(QString::fromStdString(iText), iParent);
    edit->setObjectName(iName);
    edit->setReadOnly(true);
    return edit;
}

// Throws instead of returning null, so the callers use the result without a check of their own. A
// page made without a file manager fails in its constructor.
TRef<IFileManager> FileManagerOf(const TRef<IInstanceData>& iInstance) {
    TRef<IFileManager> manager = iInstance->GetFileManager();
    if (!manager) throw Exception(_("The file manager is not available."));
    return manager;
}

// Hands out a reference to the instance's own factory. The pages fetch it again in each method
// instead of keeping it, and must not delete it.
IFactory& FactoryOf(const TRef<IInstanceData>& iInstance) {
    IFactory* factory = iInstance->GetFactory();
    if (!factory) throw Exception(_("The factory is not available."));
    return *factory;
}

} // namespace

// ---- File import ----------------------------------------------------------

const TSettingsPageClass<TFileImportConfigPageForm>
    TFileImportConfigPageForm::Class("TFileImportConfigPageForm", "Miscellaneous", "File Import");

TFileImportConfigPageForm::TFileImportConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    // A public member, so it can be replaced after construction. The click handler looks it up at
    // the time of the click and therefore uses the replacement; with an empty function the button
    // does nothing.
    ChooseFolder = DesktopFolderChooser(this);
    IFactory& factory = FactoryOf(iInstance);
    auto* options = new QGroupBox(Translated("File Import Options"), MainPanel());
    fOptions = NewOptionCheckList(options, "clbFileImportOptions", factory.GetFileImportOptions());
    (new QVBoxLayout(options))->addWidget(fOptions);

    auto* kmd = new QGroupBox(Translated("Central Folder for KMD Files"), MainPanel());
    fKMDFolder = new QLineEdit(QString::fromStdString(factory.GetKMDFolder()), kmd);
    fKMDFolder->setObjectName("edKMDFolder");
    fKMDFolderButton = new QPushButton("...", kmd);
    fKMDFolderButton->setObjectName("btnKMDFolder");
    fKMDFolderButton->setFixedWidth(32);
    // The chooser is given the text now in the edit, which may not be applied yet. If it returns
    // no folder, the edit keeps its text; if it returns one, only the edit changes, and the
    // factory learns of it in ApplyConfig.
    connect(fKMDFolderButton, &QPushButton::clicked, this, [this] {
        if (!ChooseFolder) return;
        if (const auto folder = ChooseFolder(_(kCentralKMDFolderTitle), fKMDFolder->text().toStdString()))
            fKMDFolder->setText(QString::fromStdString(*folder));
    });
    auto* kmdLayout = new QHBoxLayout(kmd);
    kmdLayout->addWidget(fKMDFolder, 1);
    kmdLayout->addWidget(fKMDFolderButton);

    auto* itemType = new QGroupBox(Translated("Default Item Type for Imported Files"), MainPanel());
    fItemType = new QComboBox(itemType);
    fItemType->setObjectName("cbDefaultItemType");
    FillItemTypeComboBox(*fItemType);
    // The enum value serves as the combo box index, and ApplyConfig casts the index back.
    // FillItemTypeComboBox therefore has to add the entries in the order of TPlaylistItemType,
    // starting from 0 and without gaps.
    fItemType->setCurrentIndex(factory.GetDefaultItemType());
    (new QVBoxLayout(itemType))->addWidget(fItemType);

    auto* layout = new QVBoxLayout(MainPanel());
    layout->addWidget(options, 1);
    layout->addWidget(kmd);
    layout->addWidget(itemType);
}

void TFileImportConfigPageForm::ApplyConfig() {
    IFactory& factory = FactoryOf(Instance());
    factory.SetFileImportOptions(CheckListToOptions(*fOptions, TFileImportOptions::All()));
    // The index is -1 when no entry is selected. The factory then keeps the item type it has
    // instead of receiving an invalid enum value.
    if (fItemType->currentIndex() >= 0)
        factory.SetDefaultItemType(static_cast<TPlaylistItemType>(fItemType->currentIndex()));
    factory.SetKMDFolder(fKMDFolder->text().toStdString());
}

void TFileImportConfigPageForm::SaveConfig() {
    IFactory& factory = FactoryOf(Instance());
    IConfiguration& config = *Instance()->GetConfig();
    WriteFileImportOptions(config, ccMain, kFileImportSection, factory.GetFileImportOptions());
    // Stored as text and not as the combo box index, so the stored value does not depend on the
    // position of the entry.
    config.WriteString(ccMain, kFileImportSection, kDefaultItemTypeKey,
                       PlaylistItemTypeToStr(factory.GetDefaultItemType()));
    // The folder has a section of its own, apart from the other two settings of this page.
    config.WriteString(ccMain, kKMDFolderSection, kKMDFolderKey, factory.GetKMDFolder());
}

// ---- File management ------------------------------------------------------

const TSettingsPageClass<TFileManagementConfigPageForm>
    TFileManagementConfigPageForm::Class("TFileManagementConfigPageForm", "Miscellaneous", "File Management");

TFileManagementConfigPageForm::TFileManagementConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                             const TRef<IInstanceData>& iInstance,
                                                             bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    // Fetched before any widget is made, because the initial values below all come from it.
    const TRef<IFileManager> manager = FileManagerOf(iInstance);
    fEnabled = new QCheckBox(Translated("Enable File Management"), MainPanel());
    fEnabled->setObjectName("cbEnabled");
    fEnabled->setChecked(manager->GetEnabled());

    fSettings = new QGroupBox(Translated("Settings"), MainPanel());
    fSettings->setObjectName("gbSettings");
    // The edit holds the number in KB as the manager does; no conversion takes place here or in
    // ApplyConfig.
    fMemoryLimit = NewSpin(fSettings, "udMemoryFileLimit", 0, kMaxSmallIntValue, kMemoryLimitStep,
                           manager->GetMemoryFileLimit());
    auto* settingsLayout = new QVBoxLayout(fSettings);
    settingsLayout->addWidget(
        new QLabel(Translated("Load entire file into RAM if smaller than (0 = disable)"), fSettings));
    settingsLayout->addWidget(WithUnit(fSettings, fMemoryLimit, "KB"));

    fOptionsGroup = new QGroupBox(Translated("Options"), MainPanel());
    fOptionsGroup->setObjectName("gbOptions");
    fOptions = NewOptionCheckList(fOptionsGroup, "clbOptions", manager->GetOptions());
    (new QVBoxLayout(fOptionsGroup))->addWidget(fOptions);

    auto* layout = new QVBoxLayout(MainPanel());
    layout->addWidget(fEnabled);
    layout->addWidget(fSettings);
    layout->addWidget(fOptionsGroup, 1);
    // Connected after setChecked above, so the initial state sends no signal to this slot. The
    // direct call to UpdateGroups below is what greys the groups when the page opens with
    // management switched off.
    connect(fEnabled, &QCheckBox::toggled, this, [this] { UpdateGroups(); });
    UpdateGroups();
}

// Follows the check box and not the manager, so the groups react to a click before anything is
// applied.
void TFileManagementConfigPageForm::UpdateGroups() {
    SetGroupEnabled(*fSettings, fEnabled->isChecked());
    SetGroupEnabled(*fOptionsGroup, fEnabled->isChecked());
}

void TFileManagementConfigPageForm::ApplyConfig() {
    const TRef<IFileManager> manager = FileManagerOf(Instance());
    // The bracket lives until the method returns and so spans all three setters. It has to be
    // declared before the first of them, and a further setter belongs inside it too.
    TUpdateBracket bracket(*manager);
    manager->SetEnabled(fEnabled->isChecked());
    manager->SetOptions(CheckListToOptions(*fOptions, TFileManagementOptions::All()));
    manager->SetMemoryFileLimit(fMemoryLimit->value());
}

void TFileManagementConfigPageForm::SaveConfig() {
    const TRef<IFileManager> manager = FileManagerOf(Instance());
    IConfiguration& config = *Instance()->GetConfig();
    // All three values are read back from the manager, so what is stored is what the manager holds
    // after ApplyConfig, including any value it did not take over as given.
    config.WriteOnOff(ccMain, kFileManagementSection, kFileManagementEnabledKey, manager->GetEnabled());
    config.WriteInteger(ccMain, kFileManagementSection, kMemoryFileLimitKey, manager->GetMemoryFileLimit());
    WriteFileManagementOptions(config, ccMain, kFileManagementSection, manager->GetOptions());
}

// ---- Settings -------------------------------------------------------------

const TSettingsPageClass<TSettingsConfigPageForm> TSettingsConfigPageForm::Class("TSettingsConfigPageForm",
                                                                                 "Miscellaneous", "Settings");

TSettingsConfigPageForm::TSettingsConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                 const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    // Both functions are set before the widgets are built, because the initial priority below is
    // already read through GetPriority. Replacing them later affects ApplyConfig and SaveConfig,
    // but not the entry selected here.
    GetPriority = [] { return GetProcessPriority(); };
    SetPriority = [](int iIndex, std::string* oError) { return SetProcessPriority(iIndex, oError); };
    IConfiguration& config = *iInstance->GetConfig();
    // The instance keeps the fade in seconds and the edit shows milliseconds: 2.5 becomes 2500.
    // Rounding matters because a floating-point product can fall just below the whole number, and
    // a plain cast would then lose a millisecond.
    fFadeTime = NewSpin(MainPanel(), "udFadeTime", 0, kMaxSpinValue, kFadeTimeStep,
                        static_cast<int>(std::lround(iInstance->GetDefaultFadeDuration() * 1000)));
    // Shown in whole seconds, so a duration of 2.6 appears as 3.
    fEndMon = NewSpin(MainPanel(), "udEndMonDuration", 0, kMaxSpinValue, 1,
                      static_cast<int>(std::lround(iInstance->GetEndMonDuration())));
    fPriority = new QComboBox(MainPanel());
    fPriority->setObjectName("cbPriority");
    // The entries follow the order of kProcessPriorityTexts, so the index of an entry is the
    // priority class passed to SetPriority and written to the configuration.
    for (const char* text : kProcessPriorityTexts)
        fPriority->addItem(Translated(text));
    // The running program shows its own priority; the configuration program
    // the one stored for the next start.
    const int priority =
        iRuntime ? GetPriority()
                 : config.ReadInteger(ccMain, kOptionsSection, kPriorityClassKey, kNormalPriorityClass);
    // An index outside the six entries, such as -1 or 6, selects "Normal", so the box does not
    // open without a selection.
    fPriority->setCurrentIndex(priority >= 0 && priority < fPriority->count() ? priority
                                                                              : kNormalPriorityClass);
    const TRef<IRecycleBinPlaylist> recycleBin = iInstance->GetRecycleBin();
    // Without a recycle bin the edit shows the default size. ApplyConfig and SaveConfig then skip
    // the value, so this default is neither applied nor stored.
    fRecycleBin = NewSpin(MainPanel(), "udRecycleBinSize", 0, kMaxSmallIntValue, 1,
                          recycleBin ? recycleBin->GetMaxSize() : kDefaultRecycleBinSize);

    auto* exportGroup = new QGroupBox(Translated("Format for Custom Text Playlist Export"), MainPanel());
    // This format comes from the configuration and not from a live object. ApplyConfig does not
    // touch it, and an edited text takes effect only through SaveConfig.
    fCustomExport = new QLineEdit(QString::fromStdString(config.ReadString(ccMain, kCustomTextExportSection,
                                                                           kCustomTextExportFormatKey, "")),
                                  exportGroup);
    fCustomExport->setObjectName("edCustomExportFormat");
    (new QVBoxLayout(exportGroup))->addWidget(fCustomExport);

    auto* form = new QFormLayout;
    form->addRow(Translated("Default automation fade time:"), WithUnit(MainPanel(), fFadeTime, "ms"));
    form->addRow(Translated("End Mon duration:"), WithUnit(MainPanel(), fEndMon, "s"));
    form->addRow(Translated("Process priority:"), WithUnit(MainPanel(), fPriority, nullptr));
    form->addRow(Translated("Recycle bin size (0 = unlimited):"),
                 WithUnit(MainPanel(), fRecycleBin, nullptr));
    auto* layout = new QVBoxLayout(MainPanel());
    layout->addLayout(form);
    layout->addWidget(exportGroup);
    layout->addStretch(1);
}

void TSettingsConfigPageForm::ApplyConfig() {
    const TRef<IInstanceData>& instance = Instance();
    // The divisor has to be a floating-point number: 2500 gives 2.5 seconds, while integer
    // division would give 2.
    instance->SetDefaultFadeDuration(fFadeTime->value() / 1000.0);
    instance->SetEndMonDuration(fEndMon->value());
    if (const TRef<IRecycleBinPlaylist> recycleBin = instance->GetRecycleBin())
        recycleBin->SetMaxSize(fRecycleBin->value());
    const int priority = fPriority->currentIndex();
    // Leaves early in the configuration program, whose own priority must not change, and when the
    // process already has the chosen class. The check for a negative index also protects the array
    // access in the message below. Since this return ends the method, further settings have to be
    // applied above it.
    if (!Runtime() || priority < 0 || priority == GetPriority()) return;
    std::string refusal;
    // On refusal the box keeps the refused entry, but SaveConfig asks GetPriority in the running
    // program, so the refused class is not stored.
    if (!SetPriority(priority, &refusal))
        ModalPrompts().ShowMessage(
            {fmt::sprintf(_(kPriorityRefusedMessage), _(kProcessPriorityTexts[priority]), refusal),
             TPromptType::Warning,
             _("Warning"),
             0,
             0,
             {_("OK")}});
}

void TSettingsConfigPageForm::SaveConfig() {
    const TRef<IInstanceData>& instance = Instance();
    IConfiguration& config = *instance->GetConfig();
    // The reverse of the division in ApplyConfig: 2.5 seconds are stored as 2500.
    config.WriteInteger(ccMain, kOptionsSection, kFadeOutDurationKey,
                        static_cast<int32_t>(std::lround(instance->GetDefaultFadeDuration() * 1000)));
    // Stored values from 1000 on read as milliseconds: longer durations are
    // written in milliseconds, so that they read back as they were.
    const auto endMon = static_cast<int32_t>(std::lround(instance->GetEndMonDuration()));
    // For example, 999 seconds are written as 999, but 1000 seconds as 1000000. The largest value
    // of the edit, 32000 seconds, gives 32000000, which fits into 32 bits.
    config.WriteInteger(ccMain, kOptionsSection, kEndMonDurationKey,
                        endMon < kEndMonMillisecondsFrom ? endMon : endMon * 1000);
    // The running program stores the class the process really has, while the configuration program
    // has only the selection to go by.
    config.WriteInteger(ccMain, kOptionsSection, kPriorityClassKey,
                        Runtime() ? GetPriority() : std::max(0, fPriority->currentIndex()));
    // Without a recycle bin the stored size is left as it is.
    if (const TRef<IRecycleBinPlaylist> recycleBin = instance->GetRecycleBin())
        config.WriteInteger(ccMain, kRecycleBinSection, kRecycleBinSizeKey, recycleBin->GetMaxSize());
    // Taken from the edit, as no live object holds the format.
    config.WriteString(ccMain, kCustomTextExportSection, kCustomTextExportFormatKey,
                       fCustomExport->text().toStdString());
}

// ---- Options --------------------------------------------------------------

const TSettingsPageClass<TOptionsConfigPageForm> TOptionsConfigPageForm::Class("TOptionsConfigPageForm",
                                                                               "Miscellaneous", "Options");

TOptionsConfigPageForm::TOptionsConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                               const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    auto* tabs = new QTabWidget(MainPanel());
    // Created without a parent; addTab below hands the widget to the tab control, which then owns
    // it.
    auto* misc = new QWidget;
    misc->setObjectName("tsMiscOptions");
    tabs->addTab(misc, Translated("Misc. Options"));
    fOptions = NewOptionCheckList(misc, "clbGlobalOptions", iInstance->GetOptions());
    (new QVBoxLayout(misc))->addWidget(fOptions);
    (new QVBoxLayout(MainPanel()))->addWidget(tabs);
}

void TOptionsConfigPageForm::ApplyConfig() {
    // Builds one complete option set from the list and replaces the instance's set in a single
    // call, rather than passing on single changes.
    Instance()->SetOptions(CheckListToOptions(*fOptions, TGlobalOptions::All()));
}

void TOptionsConfigPageForm::SaveConfig() {
    // Writes into the section that also holds the fade, End Mon and priority keys of the settings
    // page, so an option must not take the name of one of those keys.
    WriteGlobalOptions(*Instance()->GetConfig(), ccMain, kOptionsSection, Instance()->GetOptions());
}

// ---- Data folders ---------------------------------------------------------

const TSettingsPageClass<TDataFoldersConfigPageForm>
    TDataFoldersConfigPageForm::Class("TDataFoldersConfigPageForm", "Advanced", "Data Folders");

TDataFoldersConfigPageForm::TDataFoldersConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                       const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    // Replaceable like the folder chooser of the import page: the buttons look the function up
    // when clicked, and an empty one makes them do nothing.
    ExploreFolder = [](const std::string& iFolder) { ShellOpen(iFolder); };
    const std::string root = iInstance->GetRootFolder();
    // The name is appended directly, so the root folder has to end with a separator: "/data/"
    // gives "/data/config/", whereas "/data" would give "/dataconfig/". The result ends with a
    // separator as well.
    const std::string config = root + "config" + std::string(1, std::filesystem::path::preferred_separator);
    auto* layout = new QVBoxLayout(MainPanel());
    // Builds one framed row of edit and button and adds it to the page, so the order of the calls
    // is the order on screen. It returns the button, because the caller gives each one its own
    // object name.
    const auto folderGroup = [this, layout](const char* iCaption, QLineEdit* iEdit) {
        auto* group = new QGroupBox(Translated(iCaption), MainPanel());
        // Moves the edit from the panel into the group, which owns it from here on.
        iEdit->setParent(group);
        auto* explore = new QPushButton(Translated("Explore Folder..."), group);
        // Measured from the translated caption plus 24 pixels, so that a longer translation still
        // fits.
        explore->setMinimumWidth(explore->fontMetrics().horizontalAdvance(explore->text()) + 24);
        // Captures the pointer to the edit by value, since the parameter is gone by the time of a
        // click. The edit itself lives as long as the page.
        connect(explore, &QPushButton::clicked, this, [this, iEdit] {
            if (ExploreFolder) ExploreFolder(iEdit->text().toStdString());
        });
        auto* row = new QHBoxLayout(group);
        row->addWidget(iEdit, 1);
        row->addWidget(explore);
        layout->addWidget(group);
        return explore;
    };
    fRootFolder = NewReadOnlyEdit(MainPanel(), "edRootFolder", root);
    folderGroup("Root Data Folder", fRootFolder)->setObjectName("btnExploreRoot");
    fConfigFolder = NewReadOnlyEdit(MainPanel(), "edConfigFolder", config);
    folderGroup("Config Folder", fConfigFolder)->setObjectName("btnExploreConfig");
    layout->addStretch(1);
}

// ---- Modules --------------------------------------------------------------

const TSettingsPageClass<TModulesConfigPageForm> TModulesConfigPageForm::Class("TModulesConfigPageForm",
                                                                               "Modules");

// Lists the modules as they are when the page is made; the page does not follow later changes to
// the module list.
TModulesConfigPageForm::TModulesConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                               const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    auto* tabs = new QTabWidget(MainPanel());
    auto* enabled = new QWidget;
    enabled->setObjectName("tsEnabledModules");
    tabs->addTab(enabled, Translated("Enabled Modules"));
    fModules = new QTreeWidget(enabled);
    fModules->setObjectName("lvModules");
    // The list is flat, so the space for expand marks is not needed.
    fModules->setRootIsDecorated(false);
    fModules->setHeaderLabels({Translated("Name"), Translated("Description")});
    fModules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without a module list the table stays empty, and null entries are skipped. The items need no
    // further handling, as constructing them with the tree as parent adds them to it and gives it
    // ownership.
    if (const TRef<IModuleList> modules = iInstance->GetModules())
        for (int i = 0; i < modules->GetCount(); ++i)
            if (const TRef<IModule> module = modules->GetItem(i))
                new QTreeWidgetItem(fModules, {QString::fromStdString(module->GetID()),
                                               QString::fromStdString(module->GetDescription())});
    // Sorts once, after all items are in; an item added later would not be put in order. The key
    // is column 0, which shows the module's ID.
    fModules->sortItems(0, Qt::AscendingOrder);
    fModules->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    (new QVBoxLayout(enabled))->addWidget(fModules);
    (new QVBoxLayout(MainPanel()))->addWidget(tabs);
}

} // namespace korvandi
