/*
 * Provides the list page for notification scripts and the dialog that edits one script's file
 * name. The page adds no behaviour of its own: it hands the scripting module's list, a category
 * and a section pattern to its base class, which shows and saves them. A script gets its file in
 * two ways: ExecuteFor asks with a file dialog alone and writes the answer straight into the
 * script, while the form copies the name into an edit and writes it back in SaveToObject. Both
 * ways choose files through ChooseScriptFile.
 */
#include "config_gui/notification_scripts_page.h"

#include <filesystem>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "core/contracts/scripting_contracts.h"
#include "core/object/module.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "playlist/item_helpers.h"

namespace korvandi {

namespace {

// The base page passes this category and the pattern below unchanged to the list's SaveConfig, so
// changing either moves the place where the scripts are stored.
constexpr const char* kScriptingCategory = "scripting";
constexpr const char* kNotificationScriptSectionPattern = "NotificationScript%d";

// Null when no scripting module is found. The base page takes that as a list without classes to
// offer and writes nothing on save.
TRef<INotificationScriptList> ModuleNotificationScripts(IInstanceData& iInstance) {
    TRef<IScriptingModule> module =
        Supports<IScriptingModule>(FindModuleByInterface(iInstance, IScriptingModule::IID, false));
    return module ? module->GetNotificationScripts() : nullptr;
}

// The chosen script file; none when the dialog was cancelled.
std::optional<std::string> ChooseScriptFile(const std::string& iFilename) {
    TFileDialogRequest request;
    request.Filter = GetScriptFileFilter();
    request.FileName = iFilename;
    // The dialog starts in the folder of the current file: "/opt/scripts/start.txt" gives
    // "/opt/scripts". A bare file name or an empty one has no parent path and gives an empty
    // folder.
    request.InitialFolder = std::filesystem::path(iFilename).parent_path().string();
    // An answer without files counts as cancelled, and of several files the first is taken.
    if (const auto answer = RunFileDialog(request); answer && !answer->Files.empty()) return answer->Files.front();
    return std::nullopt;
}

} // namespace

// ---- TNotificationScriptsConfigPageForm ------------------------------------------

const TNotificationScriptsConfigPageForm::TClass TNotificationScriptsConfigPageForm::Class;

std::string TNotificationScriptsConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({kNotificationScriptsPageCaption});
}

TBaseConfigPageForm* TNotificationScriptsConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                            const TRef<IInstanceData>& iInstance,
                                                                            bool iRuntime) const {
    return new TNotificationScriptsConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TNotificationScriptsConfigPageForm::TNotificationScriptsConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                                       const TRef<IInstanceData>& iInstance,
                                                                       bool iRuntime)
    : TConfigObjectListConfigPageForm(iClass, iOwner, iInstance, iRuntime, ModuleNotificationScripts(*iInstance),
                                      kScriptingCategory, kNotificationScriptSectionPattern) {}

// ---- TNotificationScriptConfigForm -----------------------------------------------

const TNotificationScriptConfigForm::TClass TNotificationScriptConfigForm::Class;

// The test is on the interface and not on a class, so an object of any class that implements
// INotificationScript gets this form.
int TNotificationScriptConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<INotificationScript>(iObject) ? 1 : 0;
}

bool TNotificationScriptConfigForm::TClass::ExecuteFor(const TRef<IInstanceData>&, const TRef<IInterface>& iObject,
                                                       void*) const {
    // False stands for both a wrong kind of object and a cancelled dialog. The script is changed
    // only after a file was chosen, so a false result leaves its file name as it was.
    const TRef<INotificationScript> script = Supports<INotificationScript>(iObject);
    if (!script) return false;
    const std::optional<std::string> file = ChooseScriptFile(script->GetFilename());
    if (!file) return false;
    script->SetFilename(*file);
    return true;
}

TBaseConfigForm* TNotificationScriptConfigForm::TClass::NewForm(QWidget* iOwner,
                                                                const TRef<IInstanceData>& iInstance,
                                                                const TRef<IInterface>& iObject,
                                                                void* iParams) const {
    return new TNotificationScriptConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

// Only builds the controls. The edit stays empty until LoadFromObject fills it from the script.
TNotificationScriptConfigForm::TNotificationScriptConfigForm(const TClass& iClass, QWidget* iOwner,
                                                             const TRef<IInstanceData>& iInstance,
                                                             TRef<IInterface> iObject, void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    setWindowTitle(Translated(kNotificationScriptFormCaption));
    auto* layout = new QVBoxLayout(MainPanel());
    auto* pages = new QTabWidget;
    layout->addWidget(pages);
    // The widgets made from here on have no parent at first; adding them to a layout or to the tab
    // widget gives them one, and with it an owner that deletes them.
    auto* general = new QWidget;
    auto* generalLayout = new QVBoxLayout(general);
    auto* group = new QGroupBox(Translated("Filename"));
    auto* row = new QHBoxLayout(group);
    fFilename = new QLineEdit;
    fFilename->setMinimumWidth(300);
    fBrowse = new QPushButton(Text("..."));
    // The width follows the font: the measured text plus 24 pixels for the button's borders, so a
    // text 12 pixels wide gives a button of 36.
    fBrowse->setFixedWidth(fBrowse->fontMetrics().horizontalAdvance(fBrowse->text()) + 24);
    row->addWidget(fFilename, 1);
    row->addWidget(fBrowse);
    generalLayout->addWidget(group);
    generalLayout->addStretch();
    pages->addTab(general, Translated("General"));
    connect(fBrowse, &QPushButton::clicked, this, GuardedSlot([this](bool) { BrowseFile(); }));
    resize(440, 200);
}

void TNotificationScriptConfigForm::LoadFromObject() {
    if (const TRef<INotificationScript> script = Supports<INotificationScript>(ConfiguredObject()))
        fFilename->setText(Text(script->GetFilename()));
}

// The text is stored as it stands in the edit, without trimming or a check that the file exists.
// An object that is no notification script is passed over.
void TNotificationScriptConfigForm::SaveToObject() {
    if (const TRef<INotificationScript> script = Supports<INotificationScript>(ConfiguredObject()))
        script->SetFilename(fFilename->text().toStdString());
}

void TNotificationScriptConfigForm::BrowseFile() {
    // Starts from the text in the edit, which may be typed and not yet saved. The choice changes
    // just the edit, so the script keeps its old name until SaveToObject; on cancel the text
    // stays.
    if (const std::optional<std::string> file = ChooseScriptFile(fFilename->text().toStdString()))
        fFilename->setText(Text(*file));
}

} // namespace korvandi
