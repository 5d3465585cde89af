/*
 * Shows lists of configurable objects in a tree view and saves each list under its own category
 * and section pattern. TConfigObjectListConfigPageForm does the shared work, and the pages derived
 * from it here differ mainly in the list, category and pattern they pass to its constructor.
 * Databases, remotes and log interfaces come from the instance, while the screen objects page
 * creates and loads a list of its own. The databases page also has a "Test" action, which connects
 * a temporary copy of the selected entry made by CopyDatabase and so leaves the entry itself
 * unconnected.
 */
#include "config_gui/object_list_pages.h"

#include <QAction>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QToolBar>

#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/contracts/database_contracts.h"
#include "core/instance/database_list.h"
#include "core/instance/logger.h"
#include "core/object/factory.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/modal_prompts.h"
#include "playout/gui/tool_window.h"

namespace korvandi {

namespace {

// Each category belongs with the section pattern below it; the base page hands the pair to the
// list's SaveConfig.
constexpr const char* kDatabasesCategory = "database";
constexpr const char* kDatabasesSectionPattern = "Database%d";
constexpr const char* kRemotesCategory = "remote";
constexpr const char* kRemotesSectionPattern = "Remote%d";

// Where a database's settings pass on their way into its copy: a category no
// file has, dropped again at once.
constexpr const char* kCopyCategory = "~databasecopy";
// One fixed name is enough, because CopyDatabase writes, reads and erases the section within a
// single call.
constexpr const char* kCopySection = "Database";

// The databases page's toolbar pictures: the list page's, then "Test".
const std::vector<QImage>& DatabasesPageImages() {
    // Built once, at the first call, and then shared by every databases page. The new picture
    // comes after those of the list page, so its index equals their number; the page's constructor
    // expects it at index 3, which holds as long as the list page has three.
    static const std::vector<QImage> images =
        CreatePNGImageList(16, &ListConfigPageImages(), {"nuvola__16x16__apps__package_development"});
    return images;
}

// Null when the instance has no logger; the page then offers no classes and saves nothing.
TRef<IConfigObjectList> InstanceLogInterfaces(IInstanceData& iInstance) {
    const TRef<ILogger> logger = iInstance.GetLogger();
    return logger ? TRef<IConfigObjectList>(logger->GetLogInterfaces()) : nullptr;
}

} // namespace

// ---- TConfigObjectListConfigPageForm ------------------------------------------

TConfigObjectListConfigPageForm::TConfigObjectListConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                                 const TRef<IInstanceData>& iInstance,
                                                                 bool iRuntime, TRef<IConfigObjectList> iList,
                                                                 std::string iCategory,
                                                                 std::string iSectionPattern)
    : TBaseListConfigPageForm(iClass, iOwner, iInstance, iRuntime), fList(std::move(iList)),
      fCategory(std::move(iCategory)), fSectionPattern(std::move(iSectionPattern)) {
    // The classes that can be added are those the factory knows for the list's item interface.
    // Without a factory or a list this stays empty. From here on use fList, since iList was moved
    // from in the initializer list.
    TFactoryClassList classes;
    if (IFactory* factory = iInstance->GetFactory(); factory && fList)
        classes = factory->GetClasses(fList->GetItemGUID());
    // The view must exist and have its list before FormCreate, which builds the page around it.
    fView = new TConfigObjectListTreeView(this, iInstance, iRuntime);
    fView->setObjectName(QStringLiteral("tvList"));
    fView->SetList(fList);
    FormCreate(fView, std::move(classes));
}

void TConfigObjectListConfigPageForm::SaveConfig() {
    if (fList) fList->SaveConfig(fCategory, fSectionPattern);
}

// Null unless the focused row is also selected. Qt keeps the current row apart from the selection,
// so a row can have the focus while nothing is selected, and actions must not work on it then.
TRef<IInterface> TConfigObjectListConfigPageForm::SelectedItem() {
    if (!fView || !fView->GetList()) return nullptr;
    TListTreeNode* node = fView->GetFocusedNode();
    // Row numbers count within one parent, so the parent's index is needed too: row 0 under the
    // second top node is not row 0 of the tree.
    if (!node || !fView->selectionModel()->isRowSelected(node->Row, fView->Model().IndexOf(node->Parent)))
        return nullptr;
    return fView->GetNodeItem(node);
}

// ---- Databases ----------------------------------------------------------------

TRef<IDatabase> CopyDatabase(const TRef<IInstanceData>& iInstance, IDatabase& iDatabase) {
    // The copy is a new object of the same class, found by class ID among the factory's database
    // classes. Its settings travel through the configuration: the original saves itself into a
    // scratch section and the copy loads from there. Thus the copy gets what the original writes
    // in SaveConfig and no other state.
    const std::string classID = iDatabase.GetObjectClassID();
    TRef<IDatabase> copy;
    if (IFactory* factory = iInstance->GetFactory())
        for (const TRef<IFactoryClass>& factoryClass : factory->GetClasses(IDatabase::IID))
            if (factoryClass->GetClassID() == classID) {
                copy = Supports<IDatabase>(factoryClass->CreateInstance(iInstance));
                break;
            }
    // Reached when no class has this ID, when there is no factory, or when the new object is no
    // IDatabase. Nothing has been written to the scratch category yet, so there is nothing to
    // erase.
    if (!copy) throw EMessage(fmt::sprintf(_(kUnknownDatabaseType), classID));
    IConfiguration& config = ConfigOf(*iInstance);
    try {
        iDatabase.SaveConfig(kCopyCategory, kCopySection);
        copy->LoadConfig(kCopyCategory, kCopySection);
    } catch (...) {
        // The scratch category has to go on failure as well, or the settings would stay behind in
        // the configuration. The caller still gets the original exception.
        config.EraseCategory(kCopyCategory);
        throw;
    }
    config.EraseCategory(kCopyCategory);
    return copy;
}

const TDatabasesConfigPageForm::TClass TDatabasesConfigPageForm::Class;

std::string TDatabasesConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Databases"});
}

TBaseConfigPageForm* TDatabasesConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                  const TRef<IInstanceData>& iInstance,
                                                                  bool iRuntime) const {
    return new TDatabasesConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TDatabasesConfigPageForm::TDatabasesConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                   const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TConfigObjectListConfigPageForm(iClass, iOwner, iInstance, iRuntime, iInstance->GetDatabases(),
                                      kDatabasesCategory, kDatabasesSectionPattern) {
    const std::vector<QImage>& images = DatabasesPageImages();
    ToolBar()->addSeparator();
    // With fewer than four pictures the action gets an empty icon and is known by its text alone.
    fTestAction = ToolBar()->addAction(images.size() > 3 ? QIcon(QPixmap::fromImage(images[3])) : QIcon(),
                                       QString::fromStdString(_("Test")));
    fTestAction->setObjectName(QStringLiteral("acTest"));
    // The outcome is always shown, a failed connect as an error message.
    connect(fTestAction, &QAction::triggered, this, GuardedSlot([this](bool) {
        try {
            acTestExecute();
        } catch (const std::exception& e) {
            ShowErrorMessage(e.what());
        }
    }));
    // A virtual call made while the base class is being constructed does not reach this class, so
    // the state of the new action has to be set here.
    alToolbarUpdate();
}

// Lets the base page update its own actions first, then enables "Test" only while SelectedItem
// finds an entry.
void TDatabasesConfigPageForm::alToolbarUpdate() {
    TConfigObjectListConfigPageForm::alToolbarUpdate();
    if (fTestAction) fTestAction->setEnabled(SelectedItem() != nullptr);
}

// Tests the settings the entry holds now, whether or not the page has been saved, because
// CopyDatabase reads them from the object. Without a selected database it returns silently.
void TDatabasesConfigPageForm::acTestExecute() {
    const TRef<IDatabase> entry = Supports<IDatabase>(SelectedItem());
    if (!entry) return;
    const TRef<IDatabase> copy = CopyDatabase(Instance(), *entry);
    // Disconnects the copy on every way out, including an exception from SetActiveSync. Being
    // declared after the copy, it is destroyed first, while the database still exists. Errors are
    // swallowed because an exception leaving a destructor would end the program.
    struct TDeactivate {
        IDatabase& Database;
        ~TDeactivate() {
            try {
                Database.SetActive(false);
            } catch (...) {
            }
        }
    } deactivate{*copy};
    // An exception from here skips the success message and reaches the handler of the "Test"
    // action, which shows it as an error. After success the copy stays active until the message is
    // closed, since the guard runs at the end of the function.
    copy->SetActiveSync();
    ModalPrompts().ShowMessage(
        {_(kDatabaseConnectionOK), TPromptType::Information, _("Information"), 0, 0, {_("OK")}});
}

// ---- Remotes, play-log back ends ----------------------------------------------

const TRemotesConfigPageForm::TClass TRemotesConfigPageForm::Class;

std::string TRemotesConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Remote Control"});
}

TBaseConfigPageForm* TRemotesConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                const TRef<IInstanceData>& iInstance,
                                                                bool iRuntime) const {
    return new TRemotesConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

// The remote controller itself serves as the list of remotes, so the page edits the instance's own
// entries.
TRemotesConfigPageForm::TRemotesConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                               const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TConfigObjectListConfigPageForm(iClass, iOwner, iInstance, iRuntime, iInstance->GetRemoteController(),
                                      kRemotesCategory, kRemotesSectionPattern) {}

const TLogInterfacesConfigPageForm::TClass TLogInterfacesConfigPageForm::Class;

std::string TLogInterfacesConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Logging"});
}

TBaseConfigPageForm* TLogInterfacesConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                      const TRef<IInstanceData>& iInstance,
                                                                      bool iRuntime) const {
    return new TLogInterfacesConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TLogInterfacesConfigPageForm::TLogInterfacesConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                           const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TConfigObjectListConfigPageForm(iClass, iOwner, iInstance, iRuntime, InstanceLogInterfaces(*iInstance),
                                      kLoggingCategory, kLogInterfaceSectionPattern) {}

// ---- Custom screen objects ----------------------------------------------------

const TScreenObjectsConfigPageForm::TClass TScreenObjectsConfigPageForm::Class;

// Two parts place this page one level deeper than the others here, under "GUI".
std::string TScreenObjectsConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"GUI", "Custom Screen Objects"});
}

TBaseConfigPageForm* TScreenObjectsConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                      const TRef<IInstanceData>& iInstance,
                                                                      bool iRuntime) const {
    return new TScreenObjectsConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

namespace {

// Makes a list for this page alone and loads it before the base constructor hands it to the view.
// The page's reference keeps it alive afterwards.
TRef<IConfigObjectList> LoadedScreenObjects(const TRef<IInstanceData>& iInstance) {
    TRef<TToolWindowList> list = CreateObject<TToolWindowList>(iInstance);
    list->Load();
    return list;
}

} // namespace

// The category and pattern must name the same place that Load reads from, or saved objects would
// not come back when the page is next opened.
TScreenObjectsConfigPageForm::TScreenObjectsConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                           const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TConfigObjectListConfigPageForm(iClass, iOwner, iInstance, iRuntime, LoadedScreenObjects(iInstance),
                                      kScreenObjectsCategory, kScreenObjectSectionPattern) {}

} // namespace korvandi
