/*
 * Loads all standard action lists up front and lets a drop-down choose which one the inherited
 * editor works on. The list, its load error and its last stored content sit in three arrays under
 * one index, which is both the enum value and the drop-down entry. A non-empty error makes a list
 * read-only, and the toolbar, the configure step and ApplyConfig all honour that.
 */
#include "config_gui/standard_actions_page.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "core/base/xml_document.h"
#include "core/contracts/playout_contracts.h"
#include "core/instance/standard_action_list.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"

namespace korvandi {

const TStandardActionsConfigPageForm::TClass TStandardActionsConfigPageForm::Class;

std::string TStandardActionsConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Actions"});
}

TBaseConfigPageForm* TStandardActionsConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                        const TRef<IInstanceData>& iInstance,
                                                                        bool) const {
    // The runtime flag is dropped, as the page behaves alike in both programs.
    return new TStandardActionsConfigPageForm(*this, iOwner, iInstance);
}

TStandardActionsConfigPageForm::TStandardActionsConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                               const TRef<IInstanceData>& iInstance)
    : TEditActionListForm(iClass, iOwner, iInstance) {
    // The cast relies on the base constructor having given the panel a QVBoxLayout. Positions 0
    // and 1 put the two widgets above the editor.
    auto* layout = static_cast<QVBoxLayout*>(MainPanel()->layout());
    fActionListCombo = new QComboBox(MainPanel());
    fActionListCombo->setObjectName(QStringLiteral("cbActionList"));
    layout->insertWidget(0, fActionListCombo);
    fLoadError = new QLabel(MainPanel());
    fLoadError->setObjectName(QStringLiteral("lblLoadError"));
    fLoadError->setWordWrap(true);
    fLoadError->setStyleSheet(QStringLiteral("color: #b00000;"));
    fLoadError->hide();
    layout->insertWidget(1, fLoadError);

    for (int i = 0; i < EnumCount<TStandardActionList>; ++i) {
        const auto kind = static_cast<TStandardActionList>(i);
        fLists[i] = LoadStandardActionList(*iInstance, kind, &fErrors[i]);
        // Serialised from the loaded list and not taken from the file's text, so mere formatting
        // differences do not count as a change in ApplyConfig.
        fStored[i] = fLists[i]->GetXMLUTF8(ofFlat, false);
        fActionListCombo->addItem(Text(StandardActionListToDisplayName(kind)));
    }
    connect(fActionListCombo, &QComboBox::currentIndexChanged, this,
            GuardedSlot([this](int) { cbActionListChange(); }));
    // The first addItem already selected entry 0, so this sends no signal, and the first list has
    // to be shown by the direct call below.
    fActionListCombo->setCurrentIndex(0);
    cbActionListChange();
}

bool TStandardActionsConfigPageForm::CurrentReadOnly() const {
    const int index = fActionListCombo ? fActionListCombo->currentIndex() : -1;
    return index >= 0 && index < EnumCount<TStandardActionList> && !fErrors[index].empty();
}

void TStandardActionsConfigPageForm::cbActionListChange() {
    const int index = fActionListCombo->currentIndex();
    if (index < 0 || index >= EnumCount<TStandardActionList>) return;
    const bool readOnly = !fErrors[index].empty();
    ActionListView()->SetReadOnly(readOnly);
    fLoadError->setText(readOnly ? Text(fErrors[index] + "\n" + _("This list is shown read-only and is not saved."))
                                 : QString());
    fLoadError->setVisible(readOnly);
    SetActionList(fLists[index]);
}

void TStandardActionsConfigPageForm::alToolbarUpdate() {
    TEditActionListForm::alToolbarUpdate();
    const bool readOnly = CurrentReadOnly();
    // Runs after the base class has set the states, and overrides them.
    AddAction()->setEnabled(!readOnly && !FactoryClasses().empty());
    if (!readOnly) return;
    RemoveAction()->setEnabled(false);
    ConfigureAction()->setEnabled(false);
    LoadAction()->setEnabled(false);
}

void TStandardActionsConfigPageForm::ConfigureSelected() {
    // Also stops calls that do not come through the disabled toolbar action.
    if (!CurrentReadOnly()) TEditActionListForm::ConfigureSelected();
}

void TStandardActionsConfigPageForm::ApplyConfig() {
    for (int i = 0; i < EnumCount<TStandardActionList>; ++i) {
        if (!fLists[i] || !fErrors[i].empty()) continue;
        std::string content = fLists[i]->GetXMLUTF8(ofFlat, false);
        if (content == fStored[i]) continue;
        SaveStandardActionList(*Instance(), static_cast<TStandardActionList>(i), *fLists[i]);
        // Updated only after the save has returned: if it throws, the list still counts as changed
        // and is written on the next call.
        fStored[i] = std::move(content);
    }
}

} // namespace korvandi
