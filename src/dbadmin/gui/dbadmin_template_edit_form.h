#pragma once

// The dialog of one hour template: its name and description on "General",
// its slots on "Items" (TEditDBTemplateForm). It edits the template in
// memory; whoever opened it stores the template after OK.

#include "database/korvandi_db.h"
#include "gui/form_base.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace korvandi {

class TEditDBTemplateForm;

inline constexpr const char* kEditHourTemplateCaption = "Edit Hour Template";
inline constexpr const char* kEditHourTemplateNamedCaption = "Edit Hour Template - %s";

class TDBAdminTemplateEditForm final : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;

    TDBAdminTemplateEditForm(QWidget* iOwner, const TRef<IDBTemplate>& iTemplate, IKorvandiDB& iDatabase,
                             const TRef<IInstanceData>& iInstance);

    // Finishes an edit in the slot view; an empty name keeps the dialog open
    // with a message, else name and description go into the template and
    // the dialog closes with OK.
    void OkClick();

    QTabWidget* Pages() const { return fPages; }
    QWidget* GeneralPage() const { return fGeneral; }
    QWidget* ItemsPage() const { return fItems; }
    QLineEdit* NameEdit() const { return fName; }
    QPlainTextEdit* DescriptionEdit() const { return fDescription; }
    TEditDBTemplateForm* SlotPage() const { return fSlotPage; }
    QPushButton* OkButton() const { return fOk; }
    QPushButton* CancelButton() const { return fCancel; }

private:
    TRef<IDBTemplate> fTemplate;
    QTabWidget* fPages;
    QWidget* fGeneral;
    QWidget* fItems;
    QLineEdit* fName;
    QPlainTextEdit* fDescription;
    TEditDBTemplateForm* fSlotPage;
    QPushButton* fOk;
    QPushButton* fCancel;
};

} // namespace korvandi
