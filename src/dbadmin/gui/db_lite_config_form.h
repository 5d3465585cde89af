#pragma once

// The setup dialog of a local music database connection: the SQLite file
// (an existing database opened, or a new one created with the schema), the
// schema version check and upgrade (after an offer to copy the file), the
// connection's caption, database ID, default station and options, SQLite's
// synchronous mode and VACUUM.

#include <string>

#include "database/korvandi_db_lite.h"
#include "dbadmin/gui/base_db_config_form.h"

class QComboBox;

namespace korvandi {

inline constexpr const char* kDBLiteSetupCaption = "KorvandiDB (local mode) Setup";
inline constexpr const char* kVacuumQuestion = "Perform VACUUM? This can take a few minutes.";
inline constexpr const char* kVacuumCompleted = "VACUUM completed.";
inline constexpr const char* kBackupQuestion = "Create a backup copy of the database file before upgrade?";
inline constexpr const char* kBackupFailed = "Error copying \"%s\" to \"%s\". Upgrade canceled.";
inline constexpr const char* kBackupSaved = "Database file backup saved to \"%s\".";

class TDBLiteConfigForm final : public TBaseDBConfigForm {
    Q_OBJECT
public:
    static const TDBConfigFormClass<TDBLiteConfigForm, IKorvandiDBLite, 2> Class;

    TDBLiteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                      TRef<IInterface> iObject, void* iParams);

    // The connection's values; OK is enabled once a file is known.
    void LoadFromObject() override;
    // Besides the base's values, the file name and synchronous mode.
    void SaveToObject() override;

    // The file in the box, committing each statement; an empty box raises
    // "Please select a database file first.". Only the setup of a new
    // database makes the file: SQLite would make an empty one of any name it
    // opens, so for everything else a file that is not there raises "File not found.".
    TRef<ISQLConnection> CreateSetupConnection() override;

    // "Create new database...": the file chosen (the data folder's
    // "database.db" proposed) replaces any file of that name and gets the schema.
    void CreateNewDatabase();
    // "Open existing database...": a file that holds a database ID is taken
    // with its ID; any other changes nothing.
    void OpenExistingDatabase();
    // "Upgrade", after the offer to copy the file to "<file>.<version>".
    void Upgrade() override;
    // "Perform now": VACUUM on the file, after the user agreed.
    void Vacuum();

    QLineEdit* FilenameEdit() const { return fFilename; }
    QComboBox* SynchronousCombo() const { return fSynchronous; }
    QPushButton* OpenButton() const { return fOpen; }
    QPushButton* CreateButton() const { return fCreate; }
    QPushButton* VacuumButton() const { return fVacuum; }

private:
    bool fCreating = false;
    QLineEdit* fFilename;
    QPushButton* fOpen;
    QPushButton* fCreate;
    QComboBox* fSynchronous;
    QPushButton* fVacuum;
};

} // namespace korvandi
