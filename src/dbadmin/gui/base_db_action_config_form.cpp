/*
 * Defines the music database action dialog: construction goes straight on to the base dialog, and
 * the single override narrows the databases on offer to those that support IKorvandiDB.
 */
#include "dbadmin/gui/base_db_action_config_form.h"

#include "database/korvandi_db.h"

namespace korvandi {

const TActionConfigFormClass<TBaseDBActionConfigForm, IDBAction, 3>
    TBaseDBActionConfigForm::Class("TBaseDBActionConfigForm");

TBaseDBActionConfigForm::TBaseDBActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                 const TRef<IInstanceData>& iInstance,
                                                 TRef<IInterface> iObject, void* iParams)
    : TDatabaseActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {}

bool TBaseDBActionConfigForm::AcceptsDatabase(const TRef<IDatabase>& iDatabase) {
    // The cast turns the reference Supports returns into a plain yes or no.
    return static_cast<bool>(Supports<IKorvandiDB>(iDatabase));
}

} // namespace korvandi
