/*
 * Builds the setup form for a database kept in a single SQLite file and moves its settings between
 * the widgets and the configured object. The filename field is the shared state: the open and
 * create handlers fill it, and connecting, upgrading and saving read it back. Opening reads the
 * database ID from the chosen file first, while creating clears the target path and has the schema
 * set up there. Setup connections come from CreateSetupConnection, which refuses a missing file
 * unless a creation is running.
 */
#include "dbadmin/gui/db_lite_config_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/translate.h"
#include "database/sql_connection.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"

namespace korvandi {

namespace {

constexpr const char* kSynchronousChoices[] = {"", "OFF", "NORMAL", "FULL"};

} // namespace

const TDBConfigFormClass<TDBLiteConfigForm, IKorvandiDBLite, 2> TDBLiteConfigForm::Class("TDBLiteConfigForm");

TDBLiteConfigForm::TDBLiteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                     TRef<IInterface> iObject, void* iParams)
    : TBaseDBConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams, kLiteSuffix) {
    setWindowTitle(Translated(kDBLiteSetupCaption));

    auto* file = new QGroupBox(Translated("Database File"));
    file->setObjectName("gbDatabaseFile");
    ConnectionLayout()->insertWidget(0, file);
    auto* fileLayout = new QFormLayout(file);
    fFilename = new QLineEdit;
    fFilename->setObjectName("edFilename");
    // Read-only, so a path gets here only from the configured object or from one of the two file
    // dialogs, not by typing.
    fFilename->setReadOnly(true);
    fileLayout->addRow(Translated("Filename:"), fFilename);
    auto* fileButtons = new QHBoxLayout;
    fOpen = NewSetupButton("Open existing database...", "btOpen");
    fCreate = NewSetupButton("Create new database...", "btCreate");
    fileButtons->addWidget(fOpen);
    fileButtons->addWidget(fCreate);
    fileButtons->addStretch();
    fileLayout->addRow(fileButtons);

    QGroupBox* performance = AddAdvancedGroup("Performance", "gbPerformance");
    auto* performanceLayout = new QFormLayout(performance);
    fSynchronous = new QComboBox;
    fSynchronous->setObjectName("cbSynchronous");
    for (const char* mode : kSynchronousChoices)
        fSynchronous->addItem(QString::fromLatin1(mode));
    performanceLayout->addRow(Translated("Synchronous Mode:"), fSynchronous);
    fVacuum = NewSetupButton("Perform now", "btVacuum");
    auto* vacuumRow = new QHBoxLayout;
    vacuumRow->addWidget(fVacuum);
    vacuumRow->addStretch();
    performanceLayout->addRow(Translated("VACUUM:"), vacuumRow);

    // OK stays disabled until a filename is known; LoadFromObject and OpenExistingDatabase enable
    // it.
    OkButton()->setEnabled(false);
    connect(fOpen, &QPushButton::clicked, this, [this] { RunButton([this] { OpenExistingDatabase(); }); });
    connect(fCreate, &QPushButton::clicked, this, [this] { RunButton([this] { CreateNewDatabase(); }); });
    connect(fVacuum, &QPushButton::clicked, this, [this] { RunButton([this] { Vacuum(); }); });
    resize(480, 640);
}

void TDBLiteConfigForm::LoadFromObject() {
    TBaseDBConfigForm::LoadFromObject();
    const TRef<IKorvandiDBLite> database = Supports<IKorvandiDBLite>(ConfiguredObject());
    // An object without this interface gets only the base class's part of the form; SaveToObject
    // makes the same check.
    if (!database) return;
    fFilename->setText(Text(database->GetFilename()));
    const QString mode = Text(database->GetSynchronousMode());
    // MatchFixedString ignores case, so a stored "normal" selects NORMAL, and saving then writes
    // the list's spelling.
    int index = fSynchronous->findText(mode, Qt::MatchFixedString);
    if (index < 0) {
        // A mode set by hand that the list does not offer is shown and kept.
        fSynchronous->addItem(mode);
        index = fSynchronous->count() - 1;
    }
    fSynchronous->setCurrentIndex(index);
    OkButton()->setEnabled(!fFilename->text().isEmpty());
}

void TDBLiteConfigForm::SaveToObject() {
    TBaseDBConfigForm::SaveToObject();
    const TRef<IKorvandiDBLite> database = Supports<IKorvandiDBLite>(ConfiguredObject());
    if (!database) return;
    database->SetFilename(fFilename->text().toStdString());
    database->SetSynchronousMode(fSynchronous->currentText().toStdString());
}

// Reads the path from the form, not from the configured object, so a file just picked is used
// before anything is saved.
TRef<ISQLConnection> TDBLiteConfigForm::CreateSetupConnection() {
    const std::string file = fFilename->text().toStdString();
    if (file.empty()) throw EMessage(_(kSelectDatabaseFileFirst));
    if (!fCreating && !std::filesystem::is_regular_file(file)) throw EMessage(_(kFileNotFound));
    TRef<ISQLConnection> connection = SQLConnect(SQLiteSetupURL(file));
    // With auto-commit no transaction stays open between statements, which Vacuum relies on:
    // SQLite refuses VACUUM inside a transaction.
    connection->SetAutoCommit(true);
    return connection;
}

void TDBLiteConfigForm::CreateNewDatabase() {
    TFileDialogRequest request;
    request.Title = _("Create New KorvandiDB Instance");
    request.Filter = _("Database Files (*.db)") + "|*.db";
    request.FileName = Instance()->GetRootFolder() + "database.db";
    request.DefaultExtensions = {"db"};
    request.Save = true;
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return;
    const std::string file = answer->Files.front();
    // Must precede SetupSchema, because CreateSetupConnection takes the path from this field.
    fFilename->setText(Text(file));
    std::error_code ignored;
    // SQLite would open an existing file with its old tables, so it is removed first. The
    // error_code overload keeps a failed removal from throwing.
    std::filesystem::remove(file, ignored);
    // The file does not exist at this point, so the flag lifts the check in CreateSetupConnection
    // and lets SQLite make it. It is reset on success and on failure alike; left set, later
    // connections would silently create missing files.
    fCreating = true;
    try {
        SetupSchema();
    } catch (...) {
        fCreating = false;
        throw;
    }
    fCreating = false;
}

void TDBLiteConfigForm::OpenExistingDatabase() {
    TFileDialogRequest request;
    request.Title = _("Select Database File");
    request.Filter = _("SQLite Files (*.db)") + "|*.db|" + _("Any file (*.*)") + "|*";
    const std::string current = fFilename->text().toStdString();
    request.FileName = current;
    // With "/data/a.db" in the field the dialog starts in "/data"; with no file yet it starts in
    // the instance's root folder.
    request.InitialFolder = current.empty() ? Instance()->GetRootFolder()
                                            : std::filesystem::path(current).parent_path().string();
    request.DefaultExtensions = {"db", ""};
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return;
    const std::string file = answer->Files.front();
    // Only a file that exists: SQLite would make an empty one of any other name.
    if (!std::filesystem::is_regular_file(file)) throw EMessage(_(kFileNotFound));
    // Runs before any widget changes, so if the file can't be opened or its ID can't be read, the
    // exception leaves the form showing the previous database.
    const std::string id = RetrieveDatabaseID(*SQLConnect(SQLiteSetupURL(file)));
    DatabaseIDEdit()->setText(Text(id));
    fFilename->setText(Text(file));
    OkButton()->setEnabled(true);
}

void TDBLiteConfigForm::Upgrade() {
    const std::string file = fFilename->text().toStdString();
    if (file.empty()) throw EMessage(_(kSelectDatabaseFileFirst));
    if (ConfirmYesNo(_(kBackupQuestion), true)) {
        // The version label is appended to the whole name: "a.db" with the label "7" is copied to
        // "a.db.7" in the same folder.
        const std::string target = file + "." + CurrentVersionLabel()->text().toStdString();
        if (!CopyDatabaseFile(file, target)) {
            ShowErrorMessage(fmt::sprintf(_(kBackupFailed), file, target));
            // A failed backup ends the upgrade with the database untouched, whereas declining the
            // backup goes straight on to RunUpgrade.
            return;
        }
        ShowSetupInformation(fmt::sprintf(_(kBackupSaved), target));
    }
    RunUpgrade();
}

void TDBLiteConfigForm::Vacuum() {
    // Connecting before asking means a missing or unselected file is reported without a pointless
    // question.
    TRef<ISQLConnection> connection = CreateSetupConnection();
    if (!ConfirmYesNo(_(kVacuumQuestion), true)) return;
    connection->CreateStatement()->Execute("VACUUM");
    ShowSetupInformation(_(kVacuumCompleted));
}

} // namespace korvandi
