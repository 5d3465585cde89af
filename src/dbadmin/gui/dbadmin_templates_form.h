#pragma once

// "Manage Hour Templates": the list of the music database's hour templates
// with "Edit", "New", "Delete" and "Close". Templates are opened in
// TDBAdminTemplateEditForm and stored after its OK.

#include <functional>

#include "database/korvandi_db.h"
#include "dbadmin/hour_template_list.h"
#include "gui/form_base.h"

class QListWidget;
class QPushButton;

namespace korvandi {

inline constexpr const char* kManageHourTemplatesCaption = "Manage Hour Templates";

class TDBAdminTemplatesForm final : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;

    // Reads the list; a failure goes to the caller.
    TDBAdminTemplatesForm(QWidget* iOwner, IKorvandiDB& iDatabase, const TRef<IInstanceData>& iInstance);

    void EditClick();
    void NewClick();
    void DeleteClick();
    void UpdateButtons();

    const THourTemplateList& Templates() const { return fTemplates; }
    QListWidget* TemplateList() const { return fList; }
    QPushButton* EditButton() const { return fEdit; }
    QPushButton* NewButton() const { return fNew; }
    QPushButton* DeleteButton() const { return fDelete; }
    QPushButton* CloseButton() const { return fClose; }

private:
    // Runs the template dialog; true after OK.
    bool EditTemplate(const TRef<IDBTemplate>& iTemplate);
    void ShowEntries();

    IKorvandiDB& fDatabase;
    THourTemplateList fTemplates;
    QListWidget* fList;
    QPushButton* fEdit;
    QPushButton* fNew;
    QPushButton* fDelete;
    QPushButton* fClose;
};

} // namespace korvandi
