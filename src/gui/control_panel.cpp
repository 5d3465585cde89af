/*
 * Shows configuration pages in a dialog, with a menu tree on the left that picks the page shown
 * from a stack on the right. The constructor fills both from the registered pages, and the first
 * show selects the page that supports InitialPage. OK applies the pages and closes, while the save
 * button asks first, then applies and saves them, flushes the configuration and leaves the dialog
 * open. A menu node leads to its page by the page's index, which must match its place in both the
 * stack and fPages.
 */
#include "gui/control_panel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "core/base/interface_query.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "gui/form_base.h"
#include "gui/gui_exceptions.h"
#include "gui/menu_tree.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"

namespace korvandi {

TControlPanelForm::TControlPanelForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance)
    : QDialog(iOwner), fInstance(iInstance) {
    setObjectName("TControlPanelForm");
    setWindowTitle(Translated(kControlPanelCaption));

    fMenu = new QTreeWidget(this);
    fMenu->setObjectName("tvMenu");
    fMenu->setHeaderHidden(true);
    fMenu->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fMenu->setFixedWidth(200);
    fPageStack = new QStackedWidget(this);
    fPageStack->setObjectName("pcConfig");

    fOkButton = new QPushButton(Translated("OK"), this);
    fOkButton->setObjectName("btnOk");
    fOkButton->setDefault(true);
    fCancelButton = new QPushButton(Translated("Cancel"), this);
    fCancelButton->setObjectName("btnCancel");
    fSaveButton = new QPushButton(Translated("Save Configuration"), this);
    fSaveButton->setObjectName("btnSaveConfig");
    // A focused auto-default button would take over Enter; without this, Enter could start a save
    // instead of OK.
    fSaveButton->setAutoDefault(false);
    // Wide enough for their captions in any language.
    for (QPushButton* button : {fOkButton, fCancelButton, fSaveButton})
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
    connect(fOkButton, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(fCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(fSaveButton, &QPushButton::clicked, this, [this] { SaveConfigClick(); });

    auto* body = new QHBoxLayout;
    body->addWidget(fMenu);
    body->addWidget(fPageStack, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fSaveButton);
    buttons->addStretch(1);
    buttons->addWidget(fOkButton);
    buttons->addWidget(fCancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    AddPages();
    // Connected after the pages are added, so filling the menu does not call MenuChanged.
    connect(fMenu, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* iNode) { MenuChanged(iNode); });
    connect(fMenu, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem* iNode) {
        // A node without a page is a heading, and a click anywhere on it opens or closes its
        // branch.
        if (MenuPageIndex(*iNode) < 0) iNode->setExpanded(!iNode->isExpanded());
    });
    resize(860, 560);
}

TControlPanelForm::~TControlPanelForm() {
    // The pages go with their sheets, before the instance reference.
    delete fPageStack;
    fPageStack = nullptr;
    fPages.clear();
}

void TControlPanelForm::AddPages() {
    fPages = AddConfigPages(*fMenu, *fPageStack, fInstance, kRuntimeConfigPageCategory, true);
}

void TControlPanelForm::MenuChanged(QTreeWidgetItem* iNode) {
    // The node is null when the tree loses its current item. A heading has a negative index and
    // leaves the present page showing.
    if (!iNode) return;
    const int index = MenuPageIndex(*iNode);
    if (index >= 0) fPageStack->setCurrentIndex(index);
}

void TControlPanelForm::OkClick() {
    // The window closes also when a page fails; the failure is shown.
    GuardGuiCall([this] {
        // The first page that fails ends the loop, so the pages after it are not applied. Nothing
        // is saved on this path.
        for (TBaseConfigPageForm* page : fPages)
            page->ApplyConfig();
    });
    done(QDialog::Accepted);
}

void TControlPanelForm::SaveConfigClick() {
    const int answer = ModalPrompts().ShowMessage({_(kSaveConfigurationQuestion),
                                                   TPromptType::Confirmation,
                                                   _("Confirmation"),
                                                   1,
                                                   1,
                                                   {_("OK"), _("Cancel")}});
    // 0 is the place of OK in the button list above; any other answer leaves everything as it was.
    if (answer != 0) return;
    GuardGuiCall([this] {
        for (TBaseConfigPageForm* page : fPages) {
            page->ApplyConfig();
            page->SaveConfig();
        }
        // Flushed once, after the last page has saved. A failing page skips the remaining pages
        // and this flush.
        if (const TRef<IConfiguration> config = fInstance->GetConfig()) config->Flush();
    });
}

void TControlPanelForm::showEvent(QShowEvent* iEvent) {
    QDialog::showEvent(iEvent);
    // A dialog shown again keeps the page the user was on.
    if (!fFirstShow) return;
    fFirstShow = false;
    SelectInitialPage();
}

void TControlPanelForm::SelectInitialPage() {
    for (QTreeWidgetItemIterator it(fMenu); *it; ++it) {
        const int index = MenuPageIndex(**it);
        // Headings have no page to test.
        if (index < 0) continue;
        // Every page has its own sheet, so a page's sheet index is its place in the list.
        if (index >= static_cast<int>(fPages.size()) ||
            !SupportsGUID(static_cast<IInterface*>(fPages[index]), InitialPage))
            continue;
        fMenu->scrollToItem(*it);
        fMenu->setCurrentItem(*it);
        fMenu->setFocus();
        // Set directly as well, since the menu sends no change signal when the node was already
        // current.
        fPageStack->setCurrentIndex(index);
        return;
    }
}

} // namespace korvandi
