/*
 * Lets the user edit the slots of one hour template and exchange the template with files. The
 * constructor builds the tree view, fills a shared edit context from it and hands both to the base
 * page, which runs the add and configure steps. SetTemplate then supplies the template to work on.
 * The methods that open a slot's dialog first write the view column into the context. The user
 * level, read once at construction, decides whether changes are allowed, and the toolbar update
 * applies the same decision to the buttons.
 */
#include "dbadmin/gui/edit_db_template_form.h"

#include <QAction>
#include <QToolBar>

#include <fmt/printf.h>

#include "core/config/enum_config.h"
#include "core/object/factory.h"
#include "core/base/translate.h"
#include "dbadmin/gui/db_template_tree_view.h"
#include "dbadmin/hour_template_slots.h"
#include "gui/image_store.h"
#include "gui/modal_prompts.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"

namespace korvandi {

namespace {

// Gives an empty string when the instance has no configuration, and passes an empty default for a
// folder that is not configured.
std::string FolderOf(IInstanceData& iInstance, TDefaultDirectory iKind) {
    TRef<IConfiguration> config = iInstance.GetConfig();
    return config ? ReadDefaultDirectory(*config, iKind, "") : std::string();
}

// Shared by loading and saving, which differ only in title, remembered folder and iSave. The title
// is translated here, so callers pass the untranslated constant.
TFileDialogRequest TemplateFileRequest(IInstanceData& iInstance, const char* iTitle, TDefaultDirectory iFolder,
                                       bool iSave) {
    TFileDialogRequest request;
    request.Title = _(iTitle);
    request.Filter = _(kHourTemplateFilter);
    request.InitialFolder = FolderOf(iInstance, iFolder);
    request.DefaultExtensions = {kHourTemplateExtension, kHourTemplateExtension};
    request.Save = iSave;
    return request;
}

} // namespace

const TEditDBTemplateForm::TClass TEditDBTemplateForm::Class("TEditDBTemplateForm");

TEditDBTemplateForm::TEditDBTemplateForm(QWidget* iOwner, IKorvandiDB& iDatabase,
                                         const TRef<IInstanceData>& iInstance)
    : TBaseListConfigPageForm(Class, iOwner, iInstance, false),
      fDatabase(iDatabase),
      fCanChange(iDatabase.GetUserLevel() >= ulManager) {
    setObjectName("TEditDBTemplateForm");
    fView = new TDBTemplateTreeView(this, iInstance, iDatabase);
    // The context borrows the database and takes its folders and categories from the view, so the
    // view has to be created first.
    fContext.Database = &iDatabase;
    fContext.Folders = fView->Folders();
    fContext.Categories = fView->Categories();
    fLoadAction = ToolBar()->addAction(QIcon(QPixmap::fromImage(GetImage("nuvola__16x16__actions__fileopen"))),
                                       Translated("Load"));
    fLoadAction->setObjectName("acLoad");
    connect(fLoadAction, &QAction::triggered, this, GuardedSlot([this](bool) { LoadFromFile(); }));
    fSaveAction = ToolBar()->addAction(QIcon(QPixmap::fromImage(GetImage("nuvola__16x16__actions__filesave"))),
                                       Translated("Save"));
    fSaveAction->setObjectName("acSave");
    connect(fSaveAction, &QAction::triggered, this, GuardedSlot([this](bool) { SaveToFile(); }));
    // Comes last because it needs the view and the filled context. The address of fContext is
    // passed, so a Column written later by AddItem or ConfigureFocused lands in the same object.
    FormCreate(fView, iInstance->GetFactory()->GetClasses(IDBTemplateItem::IID), &fContext);
}

bool TEditDBTemplateForm::CanChange() const {
    return fCanChange;
}

// The toolbar is updated after fTemplate is set because Load and Save depend on it; a null
// template disables both.
void TEditDBTemplateForm::SetTemplate(const TRef<IDBTemplate>& iTemplate) {
    fTemplate = iTemplate;
    fView->SetList(TRef<IBaseList>(iTemplate));
    alToolbarUpdate();
}

void TEditDBTemplateForm::AddItem(const TRef<IInterface>& iObject) {
    if (!CanChange()) return;
    // Clears the column left by an earlier double click: after one on column 2, a new slot would
    // otherwise be added with 2 in the context.
    fContext.Column = 0;
    TBaseListConfigPageForm::AddItem(iObject);
}

void TEditDBTemplateForm::ConfigureFocused(int iColumn) {
    if (!CanChange()) return;
    fContext.Column = iColumn;
    // Calls the base version by name. The override in this class calls ConfigureFocused(0), so a
    // plain virtual call would recurse without end.
    TBaseListConfigPageForm::ConfigureSelected();
}

void TEditDBTemplateForm::ConfigureSelected() {
    ConfigureFocused(0);
}

void TEditDBTemplateForm::ItemDblClick() {
    // An invalid index reports column -1, so column 0 stands in when no cell is current.
    ConfigureFocused(fView->currentIndex().isValid() ? fView->currentIndex().column() : 0);
}

void TEditDBTemplateForm::LoadFromFile() {
    // Tested here as well as in the toolbar, because the method is public and can be called
    // without the button.
    if (!fTemplate || !CanChange()) return;
    const std::optional<TFileDialogAnswer> answer =
        RunFileDialog(TemplateFileRequest(*Instance(), kLoadHourTemplateTitle, ddLoadHourTemplate, false));
    if (!answer || answer->Files.empty()) return;
    const std::string& file = answer->Files.front();
    // Caught here so that the message can name the file along with the reason; the page stays
    // open.
    try {
        ReadTemplateFile(fTemplate, file);
    } catch (const std::exception& e) {
        ShowErrorMessage(fmt::sprintf(_(kErrorLoadingFile), file, e.what()));
    }
}

void TEditDBTemplateForm::SaveToFile() {
    if (!fTemplate) return;
    const std::optional<TFileDialogAnswer> answer =
        RunFileDialog(TemplateFileRequest(*Instance(), kSaveHourTemplateTitle, ddSaveHourTemplate, true));
    if (!answer || answer->Files.empty()) return;
    const std::string& file = answer->Files.front();
    try {
        fTemplate->SaveToFile(file);
    } catch (const std::exception& e) {
        ShowErrorMessage(fmt::sprintf(_(kErrorWritingFile), file, e.what()));
    }
}

void TEditDBTemplateForm::alToolbarUpdate() {
    TBaseListConfigPageForm::alToolbarUpdate();
    const bool change = CanChange();
    AddAction()->setEnabled(change && !FactoryClasses().empty());
    // Narrows the state left by the base update above, so Remove is enabled only if the base
    // allows it and the user may make changes. This line has to stay after the base call.
    RemoveAction()->setEnabled(change && RemoveAction()->isEnabled());
    // Both action pointers start as null and are set one after the other in the constructor, so an
    // update arriving before then skips the missing button.
    if (fLoadAction) fLoadAction->setEnabled(fTemplate && change);
    if (fSaveAction) fSaveAction->setEnabled(fTemplate != nullptr);
}

} // namespace korvandi
