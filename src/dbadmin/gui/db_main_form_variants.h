#pragma once

// The main window per back end of the music database: the local file
// (TLiteDBMainForm), the servers (TProDBMainForm) with PostgreSQL
// (TProPGDBMainForm, whose search ignores letter case) and SQL Server
// (TProMSSQLDBMainForm).

#include "dbadmin/gui/base_db_main_form.h"

namespace korvandi {

class TLiteDBMainForm : public TBaseDBMainForm {
    Q_OBJECT
public:
    using TBaseDBMainForm::TBaseDBMainForm;
};

class TProDBMainForm : public TBaseDBMainForm {
    Q_OBJECT
public:
    using TBaseDBMainForm::TBaseDBMainForm;
};

class TProPGDBMainForm : public TProDBMainForm {
    Q_OBJECT
public:
    using TProDBMainForm::TProDBMainForm;
    TRef<ISQLPreparedStatement> SearchItems(const std::string& iText) override;
};

class TProMSSQLDBMainForm : public TProDBMainForm {
    Q_OBJECT
public:
    using TProDBMainForm::TProDBMainForm;
};

// The main window for the connection's back end; raises "Invalid KorvandiDB
// backend class." for any other.
TBaseDBMainForm* CreateDBMainForm(const TRef<IKorvandiDB>& iDB, const TRef<IInstanceData>& iInstance,
                                  bool iInProcess = false);

} // namespace korvandi
