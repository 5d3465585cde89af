#pragma once

// "Actions": the eight standard action lists (the action menu, after startup,
// before shutdown, ...), each loaded from its file in the config folder when
// the page is made and edited in the action list editor, one at a time as the
// drop-down chooses. Save writes the lists back to their files.
//
// A list whose file did not load is shown read-only with the load error and
// is never written back: the file keeps what could not be read.

#include <array>
#include <string>

#include "config_gui/action_list_editor.h"
#include "core/base/enums_player.h"

class QComboBox;
class QLabel;

namespace korvandi {

class TStandardActionsConfigPageForm final : public TEditActionListForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TStandardActionsConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TStandardActionsConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    // Writes every list that loaded to its file; a list that holds what its
    // file gave (or, without a file, nothing) is left as it stands on disk.
    void ApplyConfig() override;

    QComboBox* ActionListCombo() const { return fActionListCombo; }
    QLabel* LoadErrorLabel() const { return fLoadError; }
    TRef<IActionList> StandardList(TStandardActionList iKind) const { return fLists[iKind]; }
    // The load error of the list's file; empty when it loaded.
    const std::string& LoadError(TStandardActionList iKind) const { return fErrors[iKind]; }

    // Shows the list of the drop-down's entry.
    void cbActionListChange();
    // A read-only list offers neither editing nor its actions' dialogs.
    void alToolbarUpdate() override;
    void ConfigureSelected() override;

private:
    bool CurrentReadOnly() const;

    std::array<TRef<IActionList>, EnumCount<TStandardActionList>> fLists;
    std::array<std::string, EnumCount<TStandardActionList>> fErrors;
    // Each list's content as its file last held it.
    std::array<std::string, EnumCount<TStandardActionList>> fStored;
    QComboBox* fActionListCombo = nullptr;
    QLabel* fLoadError = nullptr;
};

} // namespace korvandi
