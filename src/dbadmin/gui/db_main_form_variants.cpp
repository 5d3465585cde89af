/*
 * Picks the main window class by the back end interface the connection supports, and gives the
 * PostgreSQL window its own item search.
 */
#include "dbadmin/gui/db_main_form_variants.h"

#include "core/base/translate.h"
#include "database/korvandi_db_lite.h"
#include "database/korvandi_db_pro.h"

namespace korvandi {

TRef<ISQLPreparedStatement> TProPGDBMainForm::SearchItems(const std::string& iText) {
    return PrepareSearchItems(*GetDB(), iText, GetInstance()->FakeNow(), true);
}

TBaseDBMainForm* CreateDBMainForm(const TRef<IKorvandiDB>& iDB, const TRef<IInstanceData>& iInstance,
                                  bool iInProcess) {
    if (Supports<IKorvandiDBLite>(iDB)) return new TLiteDBMainForm(iDB, iInstance, iInProcess);
    if (Supports<IKorvandiDBProPG>(iDB)) return new TProPGDBMainForm(iDB, iInstance, iInProcess);
    if (Supports<IKorvandiDBProMSSQL>(iDB)) return new TProMSSQLDBMainForm(iDB, iInstance, iInProcess);
    // A server connection that is neither PostgreSQL nor SQL Server ends here too: TProDBMainForm
    // is not created by itself.
    throw EMessage(_(kInvalidBackendClass));
}

} // namespace korvandi
