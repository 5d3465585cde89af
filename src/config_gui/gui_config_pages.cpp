/*
 * Turns configuration values into Qt widgets and back for four settings pages. Each constructor
 * reads its values once and puts them into widgets, which then hold the pending edits; SaveConfig
 * reads those widgets and writes to the sections and keys the constructor used, so a key constant
 * has to serve both directions. Sets of options pass through check lists: NewOptionCheckList shows
 * a set and CheckListToOptions gathers the ticked entries again. The General and Progress Bar
 * pages write different values into one shared section, so neither may erase it. The browser's
 * folder list is the exception, as it owns its section and rewrites it.
 */
#include "config_gui/gui_config_pages.h"

#include <algorithm>
#include <filesystem>

#include <fmt/printf.h>
#include <libintl.h>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config_gui/time_format_box.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "gui/gui_options.h"
#include "gui/option_check_list.h"
#include "gui/qt_text.h"
#include "gui/text_playlist_view.h"

namespace korvandi {

namespace {

constexpr const char* kMainWindowSection = "MainWindow";
constexpr const char* kMonitorKey = "Monitor";
constexpr const char* kLocaleKey = "Locale";
constexpr const char* kProgressBarSection = "ProgressBar";
constexpr const char* kUpdateIntervalKey = "UpdateInterval";
constexpr int kDefaultUpdateInterval = 100;
constexpr int kMaxUpdateInterval = 32000;
constexpr const char* kBrowserSection = "Browser";
constexpr const char* kExtraFileExtensionsSection = "Options";
constexpr const char* kExtraFileExtensionsKey = "ExtraFileExtensions";
constexpr const char* kHotDirsSection = "HotDirs";
constexpr const char* kHotDirKeyFormat = "Item%d";
constexpr const char* kCueEditorSection = "CueEditor";
constexpr const char* kFavoriteMarkersKey = "FavoriteMarkers";
constexpr const char* kDefaultLanguage = "en";

constexpr TMainFormOptions kDefaultMainFormOptions = {mfoRememberPosition, mfoStatusBar, mfoSaveConfirmation};
constexpr TProgressBarOptions kDefaultGlobalProgressBar = {pboEnabled, pboRamp, pboSplit, pboIgnoreCartwall};
constexpr TBrowserOptions kDefaultBrowserOptions =
    TBrowserOptions::All() - TBrowserOptions{boOldStyle, boResizablePanes};
// These pin the bits behind the defaults: 7 is 1+2+4, 39 is 1+2+4+32, and 975 is 1023 less 16 and
// 32. If an enumerator is moved or inserted so that a default gets another number, the build stops
// here.
static_assert(kDefaultMainFormOptions.Mask() == 7);
static_assert(kDefaultGlobalProgressBar.Mask() == 39);
static_assert(kDefaultBrowserOptions.Mask() == 975);

// The languages that have a catalogue of the program's text domain, sorted.
std::vector<std::string> TranslatedLanguages() {
    std::vector<std::string> result;
    // With a null directory bindtextdomain changes nothing and returns the folder now bound to the
    // domain, so the list follows whatever binding the program set up earlier.
    const char* folder = bindtextdomain(kTranslationDomain, nullptr);
    if (!folder) return result;
    // Gettext keeps catalogues as folder/language/LC_MESSAGES/domain.mo, so the name of a
    // subfolder that holds such a file is the language code.
    const std::string catalogue = std::string("LC_MESSAGES/") + kTranslationDomain + ".mo";
    std::error_code error;
    // Taking the error code makes a folder that cannot be opened yield an empty range instead of
    // an exception; the result is then an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (std::filesystem::is_regular_file(entry.path() / catalogue, error))
            result.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so without the sort the languages could appear
    // differently from one machine to the next.
    std::sort(result.begin(), result.end());
    return result;
}

// Only the caption is translated. The object name stays as passed, so looking the tab up by name
// works in any GUI language.
QWidget* NewTab(QTabWidget& iTabs, const char* iCaption, const char* iName) {
    auto* tab = new QWidget;
    tab->setObjectName(iName);
    iTabs.addTab(tab, Translated(iCaption));
    return tab;
}

// Moves iContent from its present parent into the new group, which then owns it. The caller still
// has to add the returned group to a layout of iParent.
QGroupBox* GroupOf(QWidget* iParent, const char* iCaption, QWidget* iContent) {
    auto* group = new QGroupBox(Translated(iCaption), iParent);
    iContent->setParent(group);
    (new QVBoxLayout(group))->addWidget(iContent);
    return group;
}

} // namespace

// ---- General --------------------------------------------------------------

const TSettingsPageClass<TGUIConfigPageForm> TGUIConfigPageForm::Class("TGUIConfigPageForm", "GUI",
                                                                       "General");

TGUIConfigPageForm::TGUIConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                       const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    IConfiguration& config = *iInstance->GetConfig();
    fMonitor = new QComboBox(MainPanel());
    fMonitor->setObjectName("cbMonitor");
    // "Default" takes index 0, so the index of each further entry equals its monitor number: index
    // 2 is monitor 2. That index is the stored value, which means no entry may be put before or
    // between these.
    fMonitor->addItem(Translated("Default"));
    for (int i = 1; i <= static_cast<int>(QGuiApplication::screens().size()); ++i)
        fMonitor->addItem(QString::fromStdString(fmt::sprintf(_(kMaximizeOnMonitor), i)));
    // An index stored on a machine with more monitors selects the last one.
    fMonitor->setCurrentIndex(std::clamp(config.ReadInteger(kGuiCategory, kMainWindowSection, kMonitorKey, 0),
                                         0, fMonitor->count() - 1));

    fLocale = new QComboBox(MainPanel());
    fLocale->setObjectName("cbLocale");
    // Being editable, the box accepts a language that has no catalogue here. NoInsert keeps Enter
    // from adding the typed text to the list.
    fLocale->setEditable(true);
    fLocale->setInsertPolicy(QComboBox::NoInsert);
    // The default language is offered first even without a catalogue; the loop below skips it so
    // that it does not appear twice.
    fLocale->addItem(kDefaultLanguage);
    for (const std::string& language : TranslatedLanguages())
        if (language != kDefaultLanguage) fLocale->addItem(QString::fromStdString(language));
    // Sets the edit text, so a stored language missing from the list is still shown and an unset
    // one leaves the field empty. Without this call the first entry would appear chosen and be
    // saved as such.
    fLocale->setCurrentText(
        QString::fromStdString(config.ReadString(kGuiCategory, kGuiGeneralSection, kLocaleKey, "")));

    fUpdateInterval = new QSpinBox(MainPanel());
    fUpdateInterval->setObjectName("udUpdateInterval");
    // The range has to come before the value: a new QSpinBox ends at 99 and would cut the default
    // of 100. Stored values outside the range move to its ends, 0 to 1 and 40000 to 32000.
    fUpdateInterval->setRange(1, kMaxUpdateInterval);
    fUpdateInterval->setValue(
        config.ReadInteger(kGuiCategory, kProgressBarSection, kUpdateIntervalKey, kDefaultUpdateInterval));

    // The format is loaded and saved as its text, not as a list position, so reordering the
    // offered formats does not alter a stored setting.
    fClockFormat = NewTimeFormatBox(MainPanel(), "cbClockFormat");
    fClockFormat->setCurrentText(QString::fromStdString(
        config.ReadString(kGuiCategory, kGuiGeneralSection, kClockFormatKey, kDefaultClockFormat)));

    fOptions = NewOptionCheckList(
        MainPanel(), "clbMainWindowOptions",
        ReadMainFormOptions(config, kGuiCategory, kMainWindowSection, kDefaultMainFormOptions));

    // A form row takes one field widget, so the spin box and its unit share this container. Adding
    // the box to the row layout also moves it from the main panel into the container.
    auto* interval = new QWidget(MainPanel());
    auto* intervalRow = new QHBoxLayout(interval);
    intervalRow->setContentsMargins(0, 0, 0, 0);
    intervalRow->addWidget(fUpdateInterval);
    intervalRow->addWidget(new QLabel(Translated("ms"), interval));
    // Takes up the spare width so that the unit stays next to the number.
    intervalRow->addStretch(1);
    auto* form = new QFormLayout;
    form->addRow(Translated("Window position:"), fMonitor);
    form->addRow(Translated("Show GUI in language:"), fLocale);
    form->addRow(Translated("Global progress bar update interval:"), interval);
    form->addRow(Translated("Clock time format:"), fClockFormat);
    auto* layout = new QVBoxLayout(MainPanel());
    layout->addLayout(form);
    // The stretch factor gives spare height to the option list, while the form rows above keep
    // theirs.
    layout->addWidget(GroupOf(MainPanel(), "Options", fOptions), 1);
}

void TGUIConfigPageForm::SaveConfig() {
    IConfiguration& config = *Instance()->GetConfig();
    // currentIndex is -1 when nothing is selected; that is stored as 0, the "Default" entry.
    config.WriteInteger(kGuiCategory, kMainWindowSection, kMonitorKey, std::max(0, fMonitor->currentIndex()));
    // Stores whatever the edit holds, including an empty text or a language that is not in the
    // list.
    config.WriteString(kGuiCategory, kGuiGeneralSection, kLocaleKey, fLocale->currentText().toStdString());
    config.WriteInteger(kGuiCategory, kProgressBarSection, kUpdateIntervalKey, fUpdateInterval->value());
    config.WriteString(kGuiCategory, kGuiGeneralSection, kClockFormatKey,
                       fClockFormat->currentText().toStdString());
    WriteMainFormOptions(config, kGuiCategory, kMainWindowSection,
                         CheckListToOptions(*fOptions, TMainFormOptions::All()));
}

// ---- Progress bar ---------------------------------------------------------

const TSettingsPageClass<TGlobalProgressBarConfigPageForm>
    TGlobalProgressBarConfigPageForm::Class("TGlobalProgressBarConfigPageForm", "GUI", "Progress Bar");

TGlobalProgressBarConfigPageForm::TGlobalProgressBarConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                                   const TRef<IInstanceData>& iInstance,
                                                                   bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    fOptions = NewOptionCheckList(MainPanel(), "clbProgressBar",
                                  ReadProgressBarOptions(*iInstance->GetConfig(), kGuiCategory,
                                                         kProgressBarSection, {}, kDefaultGlobalProgressBar));
    // The panel gets its layout once the list exists, and the trailing stretch holds the group at
    // the top of the page.
    auto* layout = new QVBoxLayout(MainPanel());
    layout->addWidget(GroupOf(MainPanel(), "Global Progress Bar", fOptions));
    layout->addStretch(1);
}

// Shares its section with the update interval saved by the General page, so it writes the options
// without erasing the section first.
void TGlobalProgressBarConfigPageForm::SaveConfig() {
    WriteProgressBarOptions(*Instance()->GetConfig(), kGuiCategory, kProgressBarSection, {},
                            TProgressBarOptions::All(),
                            CheckListToOptions(*fOptions, TProgressBarOptions::All()));
}

// ---- Browser --------------------------------------------------------------

const TSettingsPageClass<TBrowserConfigPageForm> TBrowserConfigPageForm::Class("TBrowserConfigPageForm",
                                                                               "GUI", "Browser");

TBrowserConfigPageForm::TBrowserConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                               const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    // ChooseFolder is a public member that the Add handler looks up at each click. Assigning
    // another chooser after construction therefore takes effect without reconnecting the button.
    ChooseFolder = DesktopFolderChooser(this);
    IConfiguration& config = *iInstance->GetConfig();
    fOptions =
        NewOptionCheckList(MainPanel(), "clbBrowserOptions",
                           ReadBrowserOptions(config, kGuiCategory, kBrowserSection, kDefaultBrowserOptions));
    // This value lives in the ccMain category, unlike the page's other settings; SaveConfig has to
    // use the same one. The edit has no parent until GroupOf puts it into its group.
    fExtensions = new QLineEdit(QString::fromStdString(
        config.ReadString(ccMain, kExtraFileExtensionsSection, kExtraFileExtensionsKey, "")));
    fExtensions->setObjectName("edExtraFileExtensions");

    auto* folders = new QGroupBox(Translated("Quick Folders"), MainPanel());
    fFolders = new QListWidget(folders);
    fFolders->setObjectName("lbQuickFolders");
    fFolders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Reads Item0, Item1 and so on until the first missing or empty entry, so a gap ends the list:
    // with Item0 and Item2 stored, only Item0 is shown.
    for (int i = 0;; ++i) {
        const std::string folder =
            config.ReadString(kGuiCategory, kHotDirsSection, fmt::sprintf(kHotDirKeyFormat, i), "");
        if (folder.empty()) break;
        fFolders->addItem(QString::fromStdString(folder));
    }
    fAdd = new QPushButton(Translated("Add..."), folders);
    fAdd->setObjectName("btnAddFolder");
    fRemove = new QPushButton(Translated("Remove"), folders);
    fRemove->setObjectName("btnRemoveFolder");
    // Measures the translated caption, so a longer language widens the button; 24 pixels are added
    // for the space around the text.
    for (QPushButton* button : {fAdd, fRemove})
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
    connect(fAdd, &QPushButton::clicked, this, [this] {
        if (!ChooseFolder) return;
        // A result without a value leaves the list as it was. The new folder stays in the list
        // widget until SaveConfig stores it.
        if (const auto folder = ChooseFolder(_(kAddFolderTitle), {}))
            fFolders->addItem(QString::fromStdString(*folder));
    });
    // Deleting a QListWidgetItem also takes it out of its list. selectedItems returns a separate
    // list of pointers, so the loop is not disturbed while the rows vanish.
    connect(fRemove, &QPushButton::clicked, this, [this] { qDeleteAll(fFolders->selectedItems()); });
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(fAdd);
    buttons->addWidget(fRemove);
    buttons->addStretch(1);
    auto* folderLayout = new QHBoxLayout(folders);
    folderLayout->addWidget(fFolders, 1);
    folderLayout->addLayout(buttons);

    auto* layout = new QVBoxLayout(MainPanel());
    // The options and the quick folders share the spare height equally; the extensions group has
    // no stretch and stays at its natural height.
    layout->addWidget(GroupOf(MainPanel(), "Browser Options", fOptions), 1);
    layout->addWidget(GroupOf(MainPanel(), "Additional File Extensions", fExtensions));
    layout->addWidget(folders, 1);
}

void TBrowserConfigPageForm::SaveConfig() {
    IConfiguration& config = *Instance()->GetConfig();
    WriteBrowserOptions(config, kGuiCategory, kBrowserSection,
                        CheckListToOptions(*fOptions, TBrowserOptions::All()));
    config.WriteString(ccMain, kExtraFileExtensionsSection, kExtraFileExtensionsKey,
                       fExtensions->text().toStdString());
    // Writing alone would leave old tail entries behind: going from five folders to three would
    // keep Item3 and Item4, and the next load would show them again.
    config.EraseSection(kGuiCategory, kHotDirsSection);
    // Numbers the rows from 0 without gaps, which the constructor's loop needs, as it stops at the
    // first number that has no folder.
    for (int i = 0; i < fFolders->count(); ++i)
        config.WriteString(kGuiCategory, kHotDirsSection, fmt::sprintf(kHotDirKeyFormat, i),
                           fFolders->item(i)->text().toStdString());
}

// ---- Cue editor -----------------------------------------------------------

const TSettingsPageClass<TCueEditorConfigPageForm> TCueEditorConfigPageForm::Class("TCueEditorConfigPageForm",
                                                                                   "GUI", "Cue Editor");

TCueEditorConfigPageForm::TCueEditorConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                   const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    IConfiguration& config = *iInstance->GetConfig();
    auto* tabs = new QTabWidget(MainPanel());
    QWidget* favorites = NewTab(*tabs, "Favorites", "tsFavorites");
    auto* note = new QLabel(Translated(kFavoriteMarkersNote), favorites);
    note->setWordWrap(true);
    // Favorites and editor options share one section. The favorites pass a key of their own, and
    // SaveConfig must name the same one to find them again.
    fFavorites = NewOptionCheckList(
        favorites, "clbFavoriteMarkers",
        ReadCuePositionTypes(config, kGuiCategory, kCueEditorSection, {}, kFavoriteMarkersKey));
    auto* favoritesLayout = new QVBoxLayout(favorites);
    favoritesLayout->addWidget(note);
    favoritesLayout->addWidget(fFavorites, 1);
    QWidget* options = NewTab(*tabs, "Options", "tsOptions");
    fOptions = NewOptionCheckList(options, "clbCueEditorOptions",
                                  ReadCueEditorOptions(config, kGuiCategory, kCueEditorSection, {}, {}));
    (new QVBoxLayout(options))->addWidget(fOptions);
    (new QVBoxLayout(MainPanel()))->addWidget(tabs);
}

// Both tabs are written together, whichever one is showing, since their check lists exist from
// construction on.
void TCueEditorConfigPageForm::SaveConfig() {
    IConfiguration& config = *Instance()->GetConfig();
    WriteCuePositionTypes(config, kGuiCategory, kCueEditorSection,
                          CheckListToOptions(*fFavorites, TCuePositionTypes::All()), kFavoriteMarkersKey);
    WriteCueEditorOptions(config, kGuiCategory, kCueEditorSection, {}, TCueEditorOptions::All(),
                          CheckListToOptions(*fOptions, TCueEditorOptions::All()));
}

} // namespace korvandi
