#pragma once

// The dialog of the actions on the program's own music database: the
// database dialog offering only music database connections, one of them
// always chosen when there is one.

#include "config_gui/database_action_config_form.h"
#include "database/db_actions.h"

namespace korvandi {

class TBaseDBActionConfigForm : public TDatabaseActionConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TBaseDBActionConfigForm, IDBAction, 3> Class;

    TBaseDBActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                            TRef<IInterface> iObject, void* iParams);

protected:
    bool AcceptsDatabase(const TRef<IDatabase>& iDatabase) override;
    bool PrefersAChoice() const override { return true; }
};

} // namespace korvandi
