#pragma once

// The slot editor page of the hour template dialog: the template's slots in
// a TDBTemplateTreeView under a toolbar with "Add..." (one entry per slot
// kind the factory holds), "Remove", "Configure", "Load" and "Save". Slots
// are added and changed from the manager level on; "Save" writes the
// template to a file at every level.

#include "database/korvandi_db.h"
#include "dbadmin/gui/db_template_item_config_forms.h"
#include "gui/list_config_page.h"

class QAction;

namespace korvandi {

class TDBTemplateTreeView;

inline constexpr const char* kLoadHourTemplateTitle = "Load Hour Template";
inline constexpr const char* kSaveHourTemplateTitle = "Save Hour Template";
inline constexpr const char* kHourTemplateFilter = "XML file (*.xml)|*.xml|All files|*.*";
inline constexpr const char* kHourTemplateExtension = "kve";
inline constexpr const char* kErrorLoadingFile = "Error loading %s: %s";
inline constexpr const char* kErrorWritingFile = "Error writing %s: %s";

class TEditDBTemplateForm final : public TBaseListConfigPageForm {
    Q_OBJECT
public:
    static const TClass Class;

    TEditDBTemplateForm(QWidget* iOwner, IKorvandiDB& iDatabase, const TRef<IInstanceData>& iInstance);

    // Shows the template (none: an empty page).
    void SetTemplate(const TRef<IDBTemplate>& iTemplate);
    TRef<IDBTemplate> Template() const { return fTemplate; }
    TDBTemplateTreeView* TemplateView() const { return fView; }
    QAction* LoadAction() const { return fLoadAction; }
    QAction* SaveAction() const { return fSaveAction; }
    const TDBTemplateItemEditContext& Context() const { return fContext; }

    void AddItem(const TRef<IInterface>& iObject) override;
    // "Configure": the dialog with column 0 in its context.
    void ConfigureSelected() override;
    // A double click: the dialog with the clicked column in its context.
    void ItemDblClick() override;
    // Opens the configuration dialog of the focused slot for a view column.
    void ConfigureFocused(int iColumn);
    void LoadFromFile();
    void SaveToFile();
    void alToolbarUpdate() override;

private:
    bool CanChange() const;

    IKorvandiDB& fDatabase;
    // Read once: the toolbar's update runs while the view holds the
    // template's lock, and the database comes before a template in the lock
    // order (saving a template reads it under the database's lock).
    const bool fCanChange;
    TRef<IDBTemplate> fTemplate;
    TDBTemplateTreeView* fView;
    TDBTemplateItemEditContext fContext;
    QAction* fLoadAction = nullptr;
    QAction* fSaveAction = nullptr;
};

} // namespace korvandi
