/*
 * Builds the group for picking a remote and ties its selection to the action's remote number. The
 * constructor collects the matching remotes once, filling the combo box and fRemotes in step, so
 * that an entry's index finds its remote. Loading and saving run the base form's part first and
 * then move the index between combo box and action.
 */
#include "remote/gui/remote_action_dialog.h"

#include <fmt/printf.h>

#include <QComboBox>
#include <QGroupBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/base/interface_query.h"
#include "core/base/translate.h"
#include "core/config/remote_controller.h"
#include "core/object/base_list.h"
#include "core/object/instance_data.h"
#include "gui/qt_text.h"

namespace korvandi {

TBaseRemoteActionConfigForm::TBaseRemoteActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                         const TRef<IInstanceData>& iInstance,
                                                         TRef<IInterface> iObject, void* iParams,
                                                         const TGUID& iRemoteInterface)
    : TBaseActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    QWidget* options = Pages()->findChild<QWidget*>("tsOptions");
    auto* group = new QGroupBox(Translated("Remote"), options);
    group->setObjectName("gbRemote");
    fRemoteCombo = new QComboBox(group);
    fRemoteCombo->setObjectName("cbRemote");
    (new QVBoxLayout(group))->addWidget(fRemoteCombo);
    auto* layout = static_cast<QVBoxLayout*>(options->layout());
    layout->insertWidget(layout->count() - 1, group);

    if (const TRef<IRemoteController> controller = iInstance->GetRemoteController()) {
        TReadBracket lock(*controller);
        for (int i = 0; i < controller->GetCount(); ++i) {
            TRef<IInterface> remote = controller->GetItem(i);
            if (SupportsGUID(remote.Get(), iRemoteInterface)) {
                fRemotes.push_back(remote);
                // The number is the size after the push and so counts matching remotes only: after
                // one foreign remote, two matching ones become "Remote 1" at index 0 and "Remote
                // 2" at index 1.
                fRemoteCombo->addItem(Text(fmt::sprintf(_(kRemoteNumberText), static_cast<int>(fRemotes.size()))));
            }
        }
    }
    // This entry has no partner in fRemotes, but it keeps the count at 1 or more, so the upper
    // bound that LoadFromObject gives to std::clamp never falls below 0.
    if (fRemotes.empty()) fRemoteCombo->addItem(Translated(kDefaultRemoteText));
}

void TBaseRemoteActionConfigForm::LoadFromObject() {
    TBaseActionConfigForm::LoadFromObject();
    const TRef<IRemoteAction> action = Supports<IRemoteAction>(ConfiguredObject());
    if (!action) return;
    // With two entries, a stored 5 selects index 1 and a stored -1 index 0; saving then writes the
    // index shown.
    fRemoteCombo->setCurrentIndex(std::clamp(action->GetRemoteID(), 0, fRemoteCombo->count() - 1));
}

void TBaseRemoteActionConfigForm::SaveToObject() {
    TBaseActionConfigForm::SaveToObject();
    if (const TRef<IRemoteAction> action = Supports<IRemoteAction>(ConfiguredObject()))
        action->SetRemoteID(std::max(fRemoteCombo->currentIndex(), 0));
}

TRef<IInterface> TBaseRemoteActionConfigForm::SelectedRemote() const {
    const int index = fRemoteCombo->currentIndex();
    return index >= 0 && index < static_cast<int>(fRemotes.size()) ? fRemotes[index] : nullptr;
}

} // namespace korvandi
