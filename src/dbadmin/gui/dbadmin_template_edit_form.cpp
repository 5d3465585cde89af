/*
 * Builds the dialog for one hour template and moves its name and description between the template
 * object and the edit fields. The constructor creates both tabs, hands the slot page the same
 * template reference, then fills the fields and enables them by user level. OkClick is the one
 * place that writes the two texts back, so Cancel leaves them as they were.
 */
#include "dbadmin/gui/dbadmin_template_edit_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "core/base/translate.h"
#include "dbadmin/gui/db_template_tree_view.h"
#include "dbadmin/gui/edit_db_template_form.h"
#include "dbadmin/hour_template_list.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/ok_cancel_buttons.h"
#include "gui/qt_text.h"

namespace korvandi {

const TDBAdminTemplateEditForm::TClass TDBAdminTemplateEditForm::Class("TDBAdminTemplateEditForm");

// The template must not be null, as its texts are read here. The form holds a counted reference to
// it, while the database is only used during construction and passed on to the slot page.
TDBAdminTemplateEditForm::TDBAdminTemplateEditForm(QWidget* iOwner, const TRef<IDBTemplate>& iTemplate,
                                                   IKorvandiDB& iDatabase, const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(Class, iOwner, iInstance), fTemplate(iTemplate) {
    setObjectName("TDBAdminTemplateEditForm");
    // Resized from the border; a grip in the corner would cover the buttons.
    setSizeGripEnabled(false);
    setWindowTitle(Translated(kEditHourTemplateCaption));
    auto* layout = new QVBoxLayout(this);
    fPages = new QTabWidget(this);
    fPages->setObjectName("pcMain");
    layout->addWidget(fPages, 1);

    // Made without a parent; addTab below moves the page into the tab widget, which then owns it.
    fGeneral = new QWidget;
    fGeneral->setObjectName("tsGeneral");
    auto* general = new QFormLayout(fGeneral);
    fName = new QLineEdit;
    fName->setObjectName("edName");
    general->addRow(Translated("Name:"), fName);
    fDescription = new QPlainTextEdit;
    fDescription->setObjectName("meDescription");
    general->addRow(Translated("Description:"), fDescription);
    fPages->addTab(fGeneral, Translated("General"));

    fItems = new QWidget;
    fItems->setObjectName("tsItems");
    auto* items = new QVBoxLayout(fItems);
    items->setContentsMargins(2, 2, 2, 2);
    fSlotPage = new TEditDBTemplateForm(fItems, iDatabase, iInstance);
    items->addWidget(fSlotPage);
    fPages->addTab(fItems, Translated("Items"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const TOkCancelButtons okCancel = AddOkCancelButtons(*buttons);
    fOk = okCancel.Ok;
    fCancel = okCancel.Cancel;
    layout->addLayout(buttons);
    connect(fOk, &QPushButton::clicked, this, GuardedSlot([this](bool) { OkClick(); }));
    connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);

    fSlotPage->SetTemplate(fTemplate);
    const std::string name = fTemplate->GetName();
    fName->setText(Text(name));
    fDescription->setPlainText(Text(fTemplate->GetDescription()));
    // A template without a name keeps the plain caption set above; one named "Morning" gives "Edit
    // Hour Template - Morning" before translation.
    if (!name.empty()) setWindowTitle(Text(fmt::sprintf(_(kEditHourTemplateNamedCaption), name)));
    // Users below ulManager can still open the dialog and read it, but cannot change the two texts
    // or press OK.
    const bool change = iDatabase.GetUserLevel() >= ulManager;
    fOk->setEnabled(change);
    fName->setEnabled(change);
    fDescription->setEnabled(change);
    // A template with a positive ID opens on its slots; with an ID of 0 or less it opens on
    // "General", where the name that OK insists on is entered.
    fPages->setCurrentWidget(fTemplate->GetID() > 0 ? fItems : fGeneral);
    resize(780, 500);
}

void TDBAdminTemplateEditForm::OkClick() {
    // An in-place edit under way ends first, its value kept.
    fSlotPage->TemplateView()->FinishEdit();
    const std::string name = fName->text().toStdString();
    // Tested before either setter runs, so a refused OK leaves the template's name and description
    // unchanged.
    if (name.empty()) {
        ShowErrorMessage(_(kEnterTemplateName));
        return;
    }
    fTemplate->SetName(name);
    fTemplate->SetDescription(fDescription->toPlainText().toStdString());
    accept();
}

} // namespace korvandi
