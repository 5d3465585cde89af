/*
 * Edits the settings of an SQLite database connection and runs the set-up jobs on its file:
 * creating it with its schema, taking over an existing one, comparing its schema version and
 * vacuuming it. Settings travel between the object and the controls in LoadFromObject and
 * SaveToObject, while the buttons work on the file at once, each over a connection of its own. The
 * filename field links the two: creating and opening set it, CreateSetupConnection reads it, and
 * OK stays disabled until a load, a finished set-up or an opened file supplies one.
 */
#include "config_gui/db_lite_config_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <fmt/format.h>
#include <fmt/printf.h>
#include <random>
#include <regex>

#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "database/database_resources.h"
#include "database/db_options.h"
#include "database/sql_connection.h"
#include "gui/fit_caption.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"

namespace korvandi {

namespace {

constexpr const char* kSQLError = "SQL Error: \"%s\". Query: \"%s\"";
constexpr const char* kResourceNotFound = "Resource %s not found";
constexpr const char* kDatabaseIDNote =
    "The database ID is created automatically when you set up the database. It should not be changed manually.";
// The empty entry stands for a connection with no mode named; SaveToObject hands it back as an
// empty string.
constexpr const char* kSynchronousChoices[] = {"", "OFF", "NORMAL", "FULL"};

// The group is made without a parent; adding it to the layout gives it to the widget the layout
// belongs to, which then owns it.
QGroupBox* AddGroup(QBoxLayout& iLayout, const char* iCaption, const char* iName) {
    auto* group = new QGroupBox(Translated(iCaption));
    group->setObjectName(iName);
    iLayout.addWidget(group);
    return group;
}

QPushButton* NewButton(const char* iCaption, const char* iName) {
    auto* button = new QPushButton(Translated(iCaption));
    button->setObjectName(iName);
    FitCaption(*button);
    return button;
}

void ShowInformation(const std::string& iText) {
    ModalPrompts().ShowMessage({iText, TPromptType::Information, _("Information"), 0, 0, {_("OK")}});
}

// The path is appended as it stands, so "/data/a.db" becomes "zdbc:sqlite-3:/data/a.db".
std::string SQLiteURL(const std::string& iFile) {
    return "zdbc:sqlite-3:" + iFile;
}

// The value of the config row "dbid", or nothing when there is no such row.
std::optional<std::string> ReadDatabaseID(ISQLConnection& iConnection) {
    TRef<ISQLResultSet> rows = iConnection.CreateStatement()->ExecuteQuery(
        "SELECT value FROM config WHERE name='dbid'");
    if (!rows->Next()) return std::nullopt;
    // Result columns count from 1, and a row can be read only after Next has moved onto it.
    return rows->GetString(1);
}

// Unlike the database ID, a missing version row is an error here, so callers always get a number
// or an exception.
int ReadSchemaVersion(ISQLConnection& iConnection) {
    TRef<ISQLResultSet> rows = iConnection.CreateStatement()->ExecuteQuery(
        "SELECT value FROM config WHERE name='schemaversion'");
    if (!rows->Next()) throw EMessage(_(kCannotRetrieveSchemaVersion));
    return StrToInt(rows->GetString(1));
}

// 32 upper-case hexadecimal digits: eight random groups of four.
std::string NewDatabaseID() {
    std::random_device seed;
    std::mt19937 random(seed());
    // Both bounds are included, so a group runs from 0 to 65535. Padding to four digits turns 255
    // into "00FF", which keeps the identifier at 8 * 4 = 32 digits.
    std::uniform_int_distribution<int> group(0, 0xFFFF);
    std::string id;
    for (int i = 0; i < 8; ++i)
        id += fmt::format("{:04X}", group(random));
    return id;
}

} // namespace

// Strips comments, splits the script at semicolons and executes the pieces in order. The splitting
// knows no SQL syntax: a "--" or ";" inside a string literal or a trigger body would be cut too,
// so scripts must do without them. The first failing statement ends the run; on an auto-commit
// connection the earlier ones stay in effect.
void ExecuteDatabaseScript(ISQLConnection& iConnection, const std::string& iResourceName) {
    const std::optional<std::string_view> resource = FindDatabaseResource(iResourceName);
    if (!resource) throw EMessage(fmt::sprintf(_(kResourceNotFound), iResourceName));
    // Each line without its "--" comment, the lines joined with blanks: a
    // comment left in would swallow the statements joined after it.
    std::string text;
    text.reserve(resource->size());
    size_t start = 0;
    while (start < resource->size()) {
        size_t end = resource->find('\n', start);
        // The last line may lack a line feed and then ends with the text.
        if (end == std::string_view::npos) end = resource->size();
        std::string_view line = resource->substr(start, end - start);
        // Without a "--" find returns npos, and substr then keeps the whole line.
        line = line.substr(0, line.find("--"));
        for (char c : line)
            if (c != '\r') text += c;
        text += ' ';
        // Steps over the line feed. For "a;\nb;" the lines start at 0 and 3, the next start is 6,
        // past the size of 5, and the loop ends with "a; b; ".
        start = end + 1;
    }
    // The blanks around a semicolon belong to the separator, so "a; b; " splits into "a" and "b".
    // Being static, the expression is compiled once.
    static const std::regex separator(R"(\s*;\s*)");
    TRef<ISQLStatement> statement = iConnection.CreateStatement();
    // The -1 asks for the text between the matches instead of the matches themselves. The iterator
    // refers to text and separator, so both must outlive the loop.
    for (std::sregex_token_iterator piece(text.begin(), text.end(), separator, -1), end; piece != end; ++piece) {
        const std::string sql = piece->str();
        // Two semicolons in a row, as in "a;;b", leave an empty piece between them.
        if (sql.empty()) continue;
        try {
            statement->Execute(sql);
        } catch (const std::exception& e) {
            // The failing statement goes into the message, since the database's own error text
            // need not show which part of the script it came from.
            throw EMessage(fmt::sprintf(_(kSQLError), e.what(), sql));
        }
    }
}

const TActionConfigFormClass<TDBLiteConfigForm, IKorvandiDBLite, 2> TDBLiteConfigForm::Class("TDBLiteConfigForm");

TDBLiteConfigForm::TDBLiteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                     TRef<IInterface> iObject, void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    setWindowTitle(Translated(kDBLiteSetupCaption));
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    fPages = new QTabWidget(MainPanel());
    fPages->setObjectName("pcMain");
    layout->addWidget(fPages);

    auto* connection = new QWidget;
    connection->setObjectName("tsConnection");
    auto* connectionLayout = new QVBoxLayout(connection);
    QGroupBox* file = AddGroup(*connectionLayout, "Database File", "gbDatabaseFile");
    auto* fileLayout = new QFormLayout(file);
    fFilename = new QLineEdit;
    fFilename->setObjectName("edFilename");
    // The path changes only through the two buttons below or a load, so typing cannot name a file
    // that no one has checked or set up.
    fFilename->setReadOnly(true);
    fileLayout->addRow(Translated("Filename:"), fFilename);
    auto* fileButtons = new QHBoxLayout;
    fOpen = NewButton("Open existing database...", "btOpen");
    fCreate = NewButton("Create new database...", "btCreate");
    fileButtons->addWidget(fOpen);
    fileButtons->addWidget(fCreate);
    fileButtons->addStretch();
    fileLayout->addRow(fileButtons);
    connectionLayout->addStretch();
    fPages->addTab(connection, Translated("Connection"));

    auto* upgrade = new QWidget;
    upgrade->setObjectName("tsUpgrade");
    auto* upgradeLayout = new QVBoxLayout(upgrade);
    QGroupBox* schema = AddGroup(*upgradeLayout, "Database Schema", "gbSchema");
    auto* schemaLayout = new QFormLayout(schema);
    auto* required = new QLabel(QString::number(kSchemaVersion));
    required->setObjectName("lbRequiredVersion");
    schemaLayout->addRow(Translated("Required version:"), required);
    fCurrentVersion = new QLabel;
    fCurrentVersion->setObjectName("lbCurrentVersion");
    schemaLayout->addRow(Translated("Current version:"), fCurrentVersion);
    fCheck = NewButton("Check now", "btCheck");
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(fCheck);
    checkRow->addStretch();
    schemaLayout->addRow(checkRow);
    upgradeLayout->addStretch();
    fPages->addTab(upgrade, Translated("Upgrade"));

    auto* advanced = new QWidget;
    advanced->setObjectName("tsAdvanced");
    auto* advancedLayout = new QVBoxLayout(advanced);
    QGroupBox* caption = AddGroup(*advancedLayout, "Custom Caption", "gbCustomCaption");
    fCaption = new QLineEdit;
    fCaption->setObjectName("edCustomCaption");
    (new QVBoxLayout(caption))->addWidget(fCaption);
    QGroupBox* id = AddGroup(*advancedLayout, "Database ID", "gbDatabaseID");
    auto* idLayout = new QVBoxLayout(id);
    fDatabaseID = new QLineEdit;
    fDatabaseID->setObjectName("edDatabaseID");
    idLayout->addWidget(fDatabaseID);
    auto* note = new QLabel(Translated(kDatabaseIDNote));
    note->setWordWrap(true);
    idLayout->addWidget(note);
    QGroupBox* station = AddGroup(*advancedLayout, "Default Station", "gbStation");
    fStation = new QLineEdit;
    fStation->setObjectName("edStation");
    (new QFormLayout(station))->addRow(Translated("Station ID:"), fStation);
    QGroupBox* options = AddGroup(*advancedLayout, "Options", "gbOptions");
    fOptions = new QListWidget;
    fOptions->setObjectName("lbOptions");
    // Row i stands for the option with enum value i; loading and saving both count on this order.
    for (int i = 0; i < EnumCount<TDBOption>; ++i) {
        auto* entry = new QListWidgetItem(Text(DBOptionDisplayName(static_cast<TDBOption>(i))), fOptions);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Unchecked);
    }
    // Taken after the rows exist, since the hint of row 0 needs one. The height covers every
    // option plus the frame, so the list needs no scrolling.
    fOptions->setFixedHeight(fOptions->sizeHintForRow(0) * EnumCount<TDBOption> + 2 * fOptions->frameWidth() + 4);
    (new QVBoxLayout(options))->addWidget(fOptions);
    QGroupBox* performance = AddGroup(*advancedLayout, "Performance", "gbPerformance");
    auto* performanceLayout = new QFormLayout(performance);
    fSynchronous = new QComboBox;
    fSynchronous->setObjectName("cbSynchronous");
    for (const char* mode : kSynchronousChoices)
        fSynchronous->addItem(QString::fromLatin1(mode));
    performanceLayout->addRow(Translated("Synchronous Mode:"), fSynchronous);
    fVacuum = NewButton("Perform now", "btVacuum");
    auto* vacuumRow = new QHBoxLayout;
    vacuumRow->addWidget(fVacuum);
    vacuumRow->addStretch();
    performanceLayout->addRow(Translated("VACUUM:"), vacuumRow);
    advancedLayout->addStretch();
    fPages->addTab(advanced, Translated("Advanced"));

    // A connection in use keeps its station: the station is chosen only
    // while the connection is down.
    const TRef<IDatabase> database = Supports<IDatabase>(ConfiguredObject());
    fStation->setEnabled(!database || database->GetState() == dsDisconnected);
    OkButton()->setEnabled(false);
    connect(fOpen, &QPushButton::clicked, this, [this] { RunButton(&TDBLiteConfigForm::OpenExistingDatabase); });
    connect(fCreate, &QPushButton::clicked, this, [this] { RunButton(&TDBLiteConfigForm::CreateNewDatabase); });
    connect(fCheck, &QPushButton::clicked, this, [this] { RunButton(&TDBLiteConfigForm::CheckVersion); });
    connect(fVacuum, &QPushButton::clicked, this, [this] { RunButton(&TDBLiteConfigForm::Vacuum); });
    resize(480, 600);
}

// Gives the four buttons one error path: an exception from the job becomes an error message and
// the dialog stays open, so the user can try again.
void TDBLiteConfigForm::RunButton(void (TDBLiteConfigForm::*iWork)()) {
    GuardGuiCall([&] {
        try {
            (this->*iWork)();
        } catch (const std::exception& e) {
            ShowErrorMessage(e.what());
        }
    });
}

void TDBLiteConfigForm::LoadFromObject() {
    const TRef<IKorvandiDBLite> database = Supports<IKorvandiDBLite>(ConfiguredObject());
    // An object of another kind leaves the controls empty and OK disabled, as the constructor set
    // it.
    if (!database) return;
    fCaption->setText(Text(database->GetCustomCaption()));
    fDatabaseID->setText(Text(database->GetDatabaseID()));
    fStation->setText(QString::number(database->GetStation()));
    const TDBOptions options = database->GetOptions();
    for (int i = 0; i < fOptions->count(); ++i)
        fOptions->item(i)->setCheckState(options.Contains(static_cast<TDBOption>(i)) ? Qt::Checked : Qt::Unchecked);
    fFilename->setText(Text(database->GetFilename()));
    const QString mode = Text(database->GetSynchronousMode());
    // MatchFixedString ignores case, so a stored "normal" selects "NORMAL", and saving then writes
    // the upper-case form.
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
    const TRef<IKorvandiDBLite> database = Supports<IKorvandiDBLite>(ConfiguredObject());
    if (!database) return;
    database->SetCustomCaption(fCaption->text().toStdString());
    database->SetDatabaseID(fDatabaseID->text().toStdString());
    int64_t station = 0;
    // Text that is no number, or one outside 0 to 4294967295, leaves the object's station
    // unchanged: " 12 " is stored as 12, while "-1" and "4294967296" are passed over.
    if (TryStrToInt64(fStation->text().trimmed().toStdString(), station) && station >= 0 && station <= UINT32_MAX)
        database->SetStation(static_cast<uint32_t>(station));
    TDBOptions options;
    for (int i = 0; i < fOptions->count(); ++i)
        if (fOptions->item(i)->checkState() == Qt::Checked) options.Include(static_cast<TDBOption>(i));
    database->SetOptions(options);
    database->SetFilename(fFilename->text().toStdString());
    database->SetSynchronousMode(fSynchronous->currentText().toStdString());
}

// Opens the file named in the dialog, not the one stored in the object, so the jobs work on a
// choice that has not been saved yet. An empty name is refused in either mode.
TRef<ISQLConnection> TDBLiteConfigForm::CreateSetupConnection(bool iCreate) const {
    const std::string file = fFilename->text().toStdString();
    if (file.empty()) throw EMessage(_(kSelectDatabaseFileFirst));
    // SQLite makes an empty file of any name it opens: only the setup may.
    if (!iCreate && !std::filesystem::is_regular_file(file)) throw EMessage(_(kFileNotFound));
    TRef<ISQLConnection> connection = SQLConnect(SQLiteURL(file));
    // Each statement takes effect on its own; SQLite also refuses VACUUM inside an open
    // transaction.
    connection->SetAutoCommit(true);
    return connection;
}

// Expects the filename field to be set already. The script comes first because it has to create
// the config table that receives the two rows.
void TDBLiteConfigForm::SetupSchema() {
    TRef<ISQLConnection> connection = CreateSetupConnection(true);
    ExecuteDatabaseScript(*connection, "sql_schema_lite");
    const std::string id = NewDatabaseID();
    // Values go in by position, so the table needs exactly two columns, name before value,
    // matching the queries of ReadDatabaseID and ReadSchemaVersion.
    TRef<ISQLPreparedStatement> insert = connection->PrepareStatement("INSERT INTO config VALUES(?, ?)");
    insert->SetString(1, "dbid");
    insert->SetString(2, id);
    insert->ExecuteUpdate();
    // SaveToObject takes the identifier from this field, which keeps the object in step with the
    // row just written.
    fDatabaseID->setText(Text(id));
    // The same prepared statement is bound again for the second row.
    insert->SetString(1, "schemaversion");
    insert->SetString(2, std::to_string(kSchemaVersion));
    insert->ExecuteUpdate();
    // Reached only when the script and both rows went through, as a failure before this leaves by
    // exception.
    OkButton()->setEnabled(true);
    ShowInformation(_(kSetupCompleted));
}

void TDBLiteConfigForm::CreateNewDatabase() {
    TFileDialogRequest request;
    request.Title = _("Create New KorvandiDB Instance");
    request.Filter = _("Database Files (*.db)") + "|*.db";
    request.FileName = Instance()->GetRootFolder() + "database.db";
    request.DefaultExtensions = {"db"};
    request.Save = true;
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    // Cancelling returns before the field or the disk is touched.
    if (!answer || answer->Files.empty()) return;
    const std::string file = answer->Files.front();
    // Set before SetupSchema, which finds its file through this field.
    fFilename->setText(Text(file));
    std::error_code ignored;
    // An existing file is deleted so that the schema script starts on an empty database. This
    // overload reports through the error code instead of throwing, and a file that does not exist
    // is no error.
    std::filesystem::remove(file, ignored);
    SetupSchema();
}

// Takes over a file only after reading its database ID. Both fields are set last, so a missing
// file or identifier leaves the previous choice in place.
void TDBLiteConfigForm::OpenExistingDatabase() {
    TFileDialogRequest request;
    request.Title = _("Select Database File");
    request.Filter = _("SQLite Files (*.db)") + "|*.db|" + _("Any file (*.*)") + "|*";
    const std::string current = fFilename->text().toStdString();
    request.FileName = current;
    // A current file "/data/a.db" starts the dialog in "/data"; with none chosen it starts in the
    // instance's root folder.
    request.InitialFolder = current.empty() ? Instance()->GetRootFolder()
                                            : std::filesystem::path(current).parent_path().string();
    request.DefaultExtensions = {"db", ""};
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return;
    const std::string file = answer->Files.front();
    // Only a file that exists: SQLite would make an empty one of any other name.
    if (!std::filesystem::is_regular_file(file)) throw EMessage(_(kFileNotFound));
    // The temporary connection lives until the end of this statement, long enough for the query,
    // and the dialog keeps no hold on it afterwards.
    const std::optional<std::string> id = ReadDatabaseID(*SQLConnect(SQLiteURL(file)));
    if (!id) throw EMessage(_(kDatabaseIDNotFound));
    fDatabaseID->setText(Text(*id));
    fFilename->setText(Text(file));
    OkButton()->setEnabled(true);
}

void TDBLiteConfigForm::CheckVersion() {
    // Shown first so that a failed check leaves a question mark, not the number of an earlier
    // check.
    fCurrentVersion->setText(QStringLiteral("?"));
    const int version = ReadSchemaVersion(*CreateSetupConnection(false));
    fCurrentVersion->setText(QString::number(version));
    // Only reports and changes nothing in the file. If version 10 were required, a file at 10
    // would be up to date, one at 9 would need the upgrade and one at 11 would call for newer
    // software.
    ShowInformation(_(version == kSchemaVersion ? kSchemaUpToDate
                      : version < kSchemaVersion ? kSchemaNeedsUpgrade
                                                 : kSoftwareTooOld));
}

void TDBLiteConfigForm::Vacuum() {
    // Connecting before asking means a missing file is reported without the user first having to
    // confirm.
    TRef<ISQLConnection> connection = CreateSetupConnection(false);
    if (!ConfirmYesNo(_(kVacuumQuestion), true)) return;
    connection->CreateStatement()->Execute("VACUUM");
    ShowInformation(_(kVacuumCompleted));
}

} // namespace korvandi
