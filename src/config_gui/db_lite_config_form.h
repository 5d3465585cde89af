#pragma once

// The setup dialog of a local music database connection: the SQLite file
// (an existing database opened, or a new one created with the schema), the
// schema version check, the connection's caption, database ID, default
// station and options, SQLite's synchronous mode and VACUUM.

#include <string>

#include "config_gui/action_config_forms.h"
#include "database/korvandi_db_lite.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace korvandi {

class ISQLConnection;

inline constexpr const char* kDBLiteSetupCaption = "KorvandiDB (local mode) Setup";
inline constexpr const char* kSelectDatabaseFileFirst = "Please select a database file first.";
inline constexpr const char* kDatabaseIDNotFound = "Database ID not found in config table.";
inline constexpr const char* kCannotRetrieveSchemaVersion = "Cannot retrieve schema version.";
inline constexpr const char* kSetupCompleted = "Setup completed successfully.";
inline constexpr const char* kSchemaUpToDate = "Your database schema is up to date.";
inline constexpr const char* kSchemaNeedsUpgrade = "Your database schema needs to be upgraded.";
inline constexpr const char* kSoftwareTooOld =
    "This software version is too old for database schema. Please upgrade the Korvandi software.";
inline constexpr const char* kVacuumQuestion = "Perform VACUUM? This can take a few minutes.";
inline constexpr const char* kVacuumCompleted = "VACUUM completed.";

// Runs a schema script of the compiled-in texts (its name in any letter
// case): "--" comments go, line breaks become blanks, the text is cut at each
// ";" with the blanks around it, and every piece that is not empty runs in
// turn. The scripts hold no ";" or "--" inside a literal. A failing
// statement raises "SQL Error: "<message>". Query: "<statement>""; those
// before it stay applied.
void ExecuteDatabaseScript(ISQLConnection& iConnection, const std::string& iResourceName);

class TDBLiteConfigForm final : public TBaseConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TDBLiteConfigForm, IKorvandiDBLite, 2> Class;

    TDBLiteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                      TRef<IInterface> iObject, void* iParams);

    // The connection's values; OK is enabled once a file is known.
    void LoadFromObject() override;
    // Caption, database ID, station (the current one when the box holds no
    // number), options, file name and synchronous mode.
    void SaveToObject() override;

    // "Create new database...": the file chosen (the data folder's
    // "database.db" proposed) replaces any file of that name and gets the
    // schema, a new database ID and the schema version.
    void CreateNewDatabase();
    // "Open existing database...": a file that holds a database ID is taken
    // with its ID; any other changes nothing.
    void OpenExistingDatabase();
    // "Check now": the schema version of the file, compared with this program's.
    void CheckVersion();
    // "Perform now": VACUUM on the file, after the user agreed.
    void Vacuum();

    QTabWidget* Pages() const { return fPages; }
    QLineEdit* FilenameEdit() const { return fFilename; }
    QLineEdit* CaptionEdit() const { return fCaption; }
    QLineEdit* DatabaseIDEdit() const { return fDatabaseID; }
    QLineEdit* StationEdit() const { return fStation; }
    QListWidget* OptionsList() const { return fOptions; }
    QComboBox* SynchronousCombo() const { return fSynchronous; }
    QLabel* CurrentVersionLabel() const { return fCurrentVersion; }
    QPushButton* OpenButton() const { return fOpen; }
    QPushButton* CreateButton() const { return fCreate; }
    QPushButton* CheckButton() const { return fCheck; }
    QPushButton* VacuumButton() const { return fVacuum; }

private:
    // A new open connection to the file in the box, committing each
    // statement; iCreate lets it make the file when there is none.
    TRef<ISQLConnection> CreateSetupConnection(bool iCreate) const;
    // Creates the tables of an empty file and stores a new database ID and the version.
    void SetupSchema();
    // A button's work; a failure is shown and the dialog stays as it is.
    void RunButton(void (TDBLiteConfigForm::*iWork)());

    QTabWidget* fPages;
    QLineEdit* fFilename;
    QPushButton* fOpen;
    QPushButton* fCreate;
    QLabel* fCurrentVersion;
    QPushButton* fCheck;
    QLineEdit* fCaption;
    QLineEdit* fDatabaseID;
    QLineEdit* fStation;
    QListWidget* fOptions;
    QComboBox* fSynchronous;
    QPushButton* fVacuum;
};

} // namespace korvandi
