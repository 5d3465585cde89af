#pragma once

// The setup dialog of a script database: the connection's pages, and a page
// "Settings" with the script file and a "..." button that chooses it.

#include "database/script_database.h"
#include "dbadmin/gui/base_db_config_form.h"

class QLineEdit;
class QPushButton;

namespace korvandi {

class TScriptDatabaseConfigForm final : public TBaseDatabaseConfigForm {
    Q_OBJECT
public:
    static const TDBConfigFormClass<TScriptDatabaseConfigForm, IScriptDatabase, 1> Class;

    TScriptDatabaseConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                              TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    // "...": a file dialog for the script, starting at the current name.
    void ChooseScript();

    QLineEdit* FilenameEdit() const { return fFilename; }
    QPushButton* ChooseButton() const { return fChoose; }

private:
    QLineEdit* fFilename;
    QPushButton* fChoose;
};

} // namespace korvandi
