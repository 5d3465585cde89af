#pragma once

// The base of the dialogs of console actions: the group "Remote" on the page
// "Options" lists the configured remotes of one console family ("Remote 1",
// "Remote 2" ... in the remote controller's order, or "Default remote" when
// there is none); the selected entry's index is the action's remote number.

#include <vector>

#include "config_gui/action_config_forms.h"
#include "remote/remote_action.h"

namespace korvandi {

inline constexpr const char* kRemoteNumberText = "Remote %d";
inline constexpr const char* kDefaultRemoteText = "Default remote";

class TBaseRemoteActionConfigForm : public TBaseActionConfigForm {
    Q_OBJECT
public:
    // iRemoteInterface: the family's interface, whose remotes are listed.
    TBaseRemoteActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                TRef<IInterface> iObject, void* iParams, const TGUID& iRemoteInterface);
    // Selects the action's number, held within the entries.
    void LoadFromObject() override;
    void SaveToObject() override;

    QComboBox* RemoteCombo() const { return fRemoteCombo; }
    // The remote of the selected entry; none for "Default remote".
    TRef<IInterface> SelectedRemote() const;

private:
    std::vector<TRef<IInterface>> fRemotes;
    QComboBox* fRemoteCombo;
};

} // namespace korvandi
