/*
 * Builds the pages the setup dialogs share and moves values between their boxes and the configured
 * connection. The constructors lay out the widgets, LoadFromObject fills them and SaveToObject
 * writes them back; an object without the interface asked for is passed over. The schema work and
 * the station choice open a connection through CreateSetupConnection, which the derived dialog
 * supplies, and leave their results in the boxes. A new database ID or station therefore reaches
 * the configured object only through SaveToObject.
 */
#include "dbadmin/gui/base_db_config_form.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/contracts/database_contracts.h"
#include "database/db_options.h"
#include "database/korvandi_db.h"
#include "database/sql_connection.h"
#include "dbadmin/gui/select_single_item_form.h"
#include "gui/fit_caption.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"

namespace korvandi {

QPushButton* NewSetupButton(const char* iCaption, const char* iName) {
    auto* button = new QPushButton(Translated(iCaption));
    button->setObjectName(iName);
    FitCaption(*button);
    return button;
}

void ShowSetupInformation(const std::string& iText) {
    // Reports put their lines apart with a bare carriage return, which a
    // message box would run together: each becomes a line break.
    std::string text;
    // A carriage return that already has its newline is kept, so the pair does not end up as two
    // breaks: "a\rb" becomes "a\nb", while "a\r\nb" stays as it is.
    for (size_t i = 0; i < iText.size(); ++i)
        text += iText[i] == '\r' && (i + 1 == iText.size() || iText[i + 1] != '\n') ? '\n' : iText[i];
    // Breaks at the end would only add blank lines to the box. Closing carriage returns are
    // newlines by now, so a text ending in "\r\r" loses both.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    ModalPrompts().ShowMessage({text, TPromptType::Information, _("Information"), 0, 0, {_("OK")}});
}

// ---- TBaseDatabaseConfigForm ----------------------------------------------

TBaseDatabaseConfigForm::TBaseDatabaseConfigForm(const TClass& iClass, QWidget* iOwner,
                                                 const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                                 void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    setWindowTitle(Translated(kDBSetupCaption));
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    fPages = new QTabWidget(MainPanel());
    fPages->setObjectName("pcMain");
    // Every tab shows: the dialog is at least as wide as the whole tab strip.
    fPages->setUsesScrollButtons(false);
    fPages->setElideMode(Qt::ElideNone);
    layout->addWidget(fPages);
    // The base page comes first, and derived classes insert theirs in front of it by index.
    // fAdvancedLayout must be set before the first call of AddAdvancedGroup.
    fAdvancedLayout = AddPage("Advanced", "tsAdvanced");
    QGroupBox* caption = AddAdvancedGroup("Custom Caption", "gbCustomCaption");
    fCaption = new QLineEdit;
    fCaption->setObjectName("edCustomCaption");
    (new QVBoxLayout(caption))->addWidget(fCaption);
}

QVBoxLayout* TBaseDatabaseConfigForm::AddPage(const char* iCaption, const char* iName, int iIndex) {
    auto* page = new QWidget;
    page->setObjectName(iName);
    auto* layout = new QVBoxLayout(page);
    // The stretch has to stay the last entry of the column, where it pushes the groups to the top.
    // Groups are inserted in front of it, not appended.
    layout->addStretch();
    fPages->insertTab(iIndex, page, Translated(iCaption));
    // The dialog opens on its first page whatever was added in front of the page shown.
    fPages->setCurrentIndex(0);
    return layout;
}

QGroupBox* TBaseDatabaseConfigForm::AddAdvancedGroup(const char* iCaption, const char* iName) {
    auto* group = new QGroupBox(Translated(iCaption));
    group->setObjectName(iName);
    // The position count() - 1 is that of the stretch: the first group goes in at 0, the second at
    // 1, so the groups show in the order they were added.
    fAdvancedLayout->insertWidget(fAdvancedLayout->count() - 1, group);
    return group;
}

void TBaseDatabaseConfigForm::LoadFromObject() {
    if (const TRef<IDatabase> database = Supports<IDatabase>(ConfiguredObject()))
        fCaption->setText(Text(database->GetCustomCaption()));
}

void TBaseDatabaseConfigForm::SaveToObject() {
    if (const TRef<IDatabase> database = Supports<IDatabase>(ConfiguredObject()))
        database->SetCustomCaption(fCaption->text().toStdString());
}

// ---- TBaseDBConfigForm ------------------------------------------------------

TBaseDBConfigForm::TBaseDBConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                     TRef<IInterface> iObject, void* iParams, std::string iSuffix)
    : TBaseDatabaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams), fSuffix(std::move(iSuffix)) {
    // With "Connection" put in at 0 and "Upgrade" at 1, the tabs read Connection, Upgrade,
    // Advanced.
    fConnectionLayout = AddPage("Connection", "tsConnection", 0);

    QVBoxLayout* upgradeLayout = AddPage("Upgrade", "tsUpgrade", 1);
    auto* schema = new QGroupBox(Translated("Database Schema"));
    schema->setObjectName("gbSchema");
    upgradeLayout->insertWidget(0, schema);
    auto* schemaLayout = new QFormLayout(schema);
    // The required version is a constant of the program and is set once. The current version stays
    // blank until CheckVersion or an upgrade step reports it.
    auto* required = new QLabel(QString::number(kSchemaVersion));
    required->setObjectName("lbRequiredVersion");
    schemaLayout->addRow(Translated("Required version:"), required);
    fCurrentVersion = new QLabel;
    fCurrentVersion->setObjectName("lbCurrentVersion");
    schemaLayout->addRow(Translated("Current version:"), fCurrentVersion);
    fCheck = NewSetupButton("Check now", "btCheck");
    fUpgrade = NewSetupButton("Upgrade", "btUpgrade");
    // Only CheckVersion enables this button, when it finds a schema that needs the upgrade.
    fUpgrade->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fCheck);
    buttons->addWidget(fUpgrade);
    buttons->addStretch();
    schemaLayout->addRow(buttons);

    QGroupBox* id = AddAdvancedGroup("Database ID", "gbDatabaseID");
    auto* idLayout = new QVBoxLayout(id);
    fDatabaseID = new QLineEdit;
    fDatabaseID->setObjectName("edDatabaseID");
    idLayout->addWidget(fDatabaseID);
    auto* note = new QLabel(Translated(kDatabaseIDNote));
    note->setWordWrap(true);
    idLayout->addWidget(note);
    QGroupBox* station = AddAdvancedGroup("Default Station", "gbStation");
    auto* stationRow = new QHBoxLayout;
    fStation = new QLineEdit;
    fStation->setObjectName("edStation");
    fSelectStation = NewSetupButton("Select...", "btSelectStation");
    stationRow->addWidget(fStation);
    stationRow->addWidget(fSelectStation);
    (new QFormLayout(station))->addRow(Translated("Station ID:"), stationRow);
    QGroupBox* options = AddAdvancedGroup("Options", "gbOptions");
    fOptions = new QListWidget;
    fOptions->setObjectName("lbOptions");
    // Row i stands for the enum value i. Loading and saving cast the row number back to TDBOption,
    // so the list must be neither sorted nor given other rows.
    for (int i = 0; i < EnumCount<TDBOption>; ++i) {
        auto* entry = new QListWidgetItem(Text(DBOptionDisplayName(static_cast<TDBOption>(i))), fOptions);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Unchecked);
    }
    // High enough for every option without scrolling. The hint of row 0 stands for all rows and
    // needs the entries to be there already: with 20 pixels a row, 5 options and a frame of 1, the
    // height is 100 + 2 + 4 = 106.
    fOptions->setFixedHeight(fOptions->sizeHintForRow(0) * EnumCount<TDBOption> + 2 * fOptions->frameWidth() + 4);
    (new QVBoxLayout(options))->addWidget(fOptions);

    // A connection in use keeps its station: the station is chosen only
    // while the connection is down.
    const TRef<IDatabase> database = Supports<IDatabase>(ConfiguredObject());
    // Read once, while the dialog is built. Without a database object the station can be edited.
    const bool stationFree = !database || database->GetState() == dsDisconnected;
    fStation->setEnabled(stationFree);
    fSelectStation->setEnabled(stationFree);
    // The buttons call the public methods through RunButton; code that calls those methods
    // directly gets their exceptions itself.
    connect(fCheck, &QPushButton::clicked, this, [this] { RunButton([this] { CheckVersion(); }); });
    connect(fUpgrade, &QPushButton::clicked, this, [this] { RunButton([this] { Upgrade(); }); });
    connect(fSelectStation, &QPushButton::clicked, this, [this] { RunButton([this] { SelectStation(); }); });
}

void TBaseDBConfigForm::RunButton(const std::function<void()>& iWork) {
    GuardGuiCall([&] {
        // Exceptions derived from std::exception end here with their own text; anything else goes
        // on to the guard around this block.
        try {
            iWork();
        } catch (const std::exception& e) {
            ShowErrorMessage(e.what());
        }
    });
}

void TBaseDBConfigForm::LoadFromObject() {
    TBaseDatabaseConfigForm::LoadFromObject();
    const TRef<IKorvandiDB> database = Supports<IKorvandiDB>(ConfiguredObject());
    // The base class asks only for IDatabase, so an object can have its caption loaded and still
    // stop here.
    if (!database) return;
    fDatabaseID->setText(Text(database->GetDatabaseID()));
    fStation->setText(QString::number(database->GetStation()));
    const TDBOptions options = database->GetOptions();
    for (int i = 0; i < fOptions->count(); ++i)
        fOptions->item(i)->setCheckState(options.Contains(static_cast<TDBOption>(i)) ? Qt::Checked : Qt::Unchecked);
}

void TBaseDBConfigForm::SaveToObject() {
    TBaseDatabaseConfigForm::SaveToObject();
    const TRef<IKorvandiDB> database = Supports<IKorvandiDB>(ConfiguredObject());
    if (!database) return;
    database->SetDatabaseID(fDatabaseID->text().toStdString());
    // The current station stays when the box holds no station number.
    int64_t station = 0;
    // The number is read in 64 bits so that its range can be checked before the cast, which would
    // wrap it: 0 and 4294967295 are taken, -1 and 4294967296 are not.
    if (TryStrToInt64(fStation->text().trimmed().toStdString(), station) && station >= 0 && station <= UINT32_MAX)
        database->SetStation(static_cast<uint32_t>(station));
    // The set starts empty and replaces the old one, so an option unchecked in the list is removed
    // as well.
    TDBOptions options;
    for (int i = 0; i < fOptions->count(); ++i)
        if (fOptions->item(i)->checkState() == Qt::Checked) options.Include(static_cast<TDBOption>(i));
    database->SetOptions(options);
}

void TBaseDBConfigForm::SetupSchema() {
    TRef<ISQLConnection> connection = CreateSetupConnection();
    // The qualified name picks the free function; the plain one would find this method. The new ID
    // arrives through the callback and goes into the box only.
    korvandi::SetupSchema(*connection, fSuffix, [this](const std::string& iID) { fDatabaseID->setText(Text(iID)); });
    // Reached only when the setup has not thrown, so a failed one leaves the button as it was.
    OkButton()->setEnabled(true);
    ShowSetupInformation(_(kSetupCompleted));
}

void TBaseDBConfigForm::CheckVersion() {
    // The question mark remains when connecting or reading throws, so an earlier number is not
    // taken for the result of this check.
    fCurrentVersion->setText(QStringLiteral("?"));
    const int version = GetSchemaVersion(*CreateSetupConnection());
    fCurrentVersion->setText(QString::number(version));
    const TSchemaCheck check = CheckSchemaVersion(version);
    // Set both ways: a repeated check that finds no need for an upgrade disables the button again.
    fUpgrade->setEnabled(check == TSchemaCheck::NeedsUpgrade);
    ShowSetupInformation(SchemaCheckMessage(check));
}

void TBaseDBConfigForm::Upgrade() {
    RunUpgrade();
}

void TBaseDBConfigForm::RunUpgrade() {
    TSchemaUpgrade upgrade;
    // UpgradeSchema gets a way to open connections, not an open one. Both callbacks capture this
    // dialog.
    upgrade.Connect = [this] { return CreateSetupConnection(); };
    upgrade.Suffix = fSuffix;
    upgrade.Instance = Instance();
    upgrade.StepTransactions = StepTransactions();
    upgrade.OnVersion = [this](int iVersion) {
        fCurrentVersion->setText(iVersion == 0 ? QStringLiteral("?") : QString::number(iVersion));
        // Seen at once, while the next step runs.
        fCurrentVersion->repaint();
    };
    UpgradeSchema(upgrade);
    // After an upgrade that throws, this is not reached and the button stays enabled for another
    // try.
    fUpgrade->setEnabled(false);
    ShowSetupInformation(_(kUpgradeCompleted));
}

void TBaseDBConfigForm::SelectStation() {
    // One connection serves the whole method: a station added below is read back through it.
    TRef<ISQLConnection> connection = CreateSetupConnection();
    std::vector<std::pair<int, std::string>> stations = ReadStations(*connection);
    // Left with at least one station or by the user's no; if the list is still empty after the
    // insert, the question comes again.
    while (stations.empty()) {
        if (!ConfirmYesNo(_(kNoStationsQuestion), true)) return;
        AddStation(*connection, _("Default"));
        stations = ReadStations(*connection);
    }
    TRef<TStringsAdapter> entries = TStringsAdapter::CreateEmpty();
    int selected = -1;
    const std::string current = fStation->text().toStdString();
    for (const auto& [idx, name] : stations) {
        // Compared as text: "3" in the box preselects station 3, while "03" matches nothing and
        // leaves -1. The count before AddObject is the index the entry is about to get.
        if (std::to_string(idx) == current) selected = entries->GetCount();
        entries->AddObject(fmt::sprintf("%d - %s", idx, name), static_cast<uint32_t>(idx));
    }
    TSelectSingleItemForm dialog(this);
    dialog.setWindowTitle(Translated("Select Station"));
    dialog.SetItems(*entries);
    dialog.SetSelectedIndex(selected);
    // Accepting with nothing selected counts as a cancel, and the box keeps its text.
    if (RunModal(dialog) != QDialog::Accepted || dialog.GetSelectedIndex() < 0) return;
    // The data is the station number stored with the entry, not its position: "7 - Jazz" in the
    // first row gives 7.
    fStation->setText(QString::number(dialog.GetSelectedData()));
}

} // namespace korvandi
