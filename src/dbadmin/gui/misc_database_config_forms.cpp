/*
 * Builds the setup pages for foreign music libraries and moves their values between the widgets
 * and the configured database object. Each constructor adds its page to the tabs of the base form
 * and connects its buttons. LoadFromObject fills the widgets and SaveToObject writes them back;
 * both run the inherited part first and then ask the object for the interface they need, leaving
 * their own fields alone if it is absent. The "..." buttons change only the text box, so a chosen
 * path reaches the database no earlier than SaveToObject. The eldoDB form extends the SQL
 * connection form with a second page.
 */
#include "dbadmin/gui/misc_database_config_forms.h"

#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "core/instance/placeholders.h"
#include "database/sql_connection.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

// A group above the page's closing stretch.
QGroupBox* AddGroup(QVBoxLayout& iPage, const char* iCaption, const char* iName) {
    auto* group = new QGroupBox(Translated(iCaption));
    group->setObjectName(iName);
    // Relies on the stretch being the last item of the page. With only the stretch present the
    // count is 1 and the group goes to index 0; the next group sees a count of 2 and goes to index
    // 1, so groups appear in the order they are added.
    iPage.insertWidget(iPage.count() - 1, group);
    return group;
}

// A box with a "..." button after it.
QLineEdit* AddPathRow(QGroupBox& iGroup, const char* iEditName, const char* iButtonName, QPushButton*& oButton) {
    // Constructing the layout on the group installs it there. A widget holds one layout, so a
    // group given a path row can't take a second one or another layout.
    auto* row = new QHBoxLayout(&iGroup);
    auto* edit = new QLineEdit;
    edit->setObjectName(iEditName);
    edit->setMinimumWidth(300);
    oButton = new QPushButton("...");
    oButton->setObjectName(iButtonName);
    // Sized from the font so the dots fit, plus 24 pixels for the frame: dots 10 pixels wide give
    // a button of 34.
    oButton->setFixedWidth(oButton->fontMetrics().horizontalAdvance("...") + 24);
    // The stretch factor of 1 gives spare width to the box, while the button keeps its fixed size.
    row->addWidget(edit, 1);
    row->addWidget(oButton);
    return edit;
}

} // namespace

// --- folder read on the fly ------------------------------------------------

const TDBConfigFormClass<TOnTheFlyDatabaseConfigForm, IOnTheFlyDatabase, 1>
    TOnTheFlyDatabaseConfigForm::Class("TOnTheFlyDatabaseConfigForm");

// The base constructor has to run first, since it provides the tabs AddPage works on. The widgets
// stay at their defaults until LoadFromObject is called.
TOnTheFlyDatabaseConfigForm::TOnTheFlyDatabaseConfigForm(const TClass& iClass, QWidget* iOwner,
                                                         const TRef<IInstanceData>& iInstance,
                                                         TRef<IInterface> iObject, void* iParams)
    : TBaseDatabaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    QVBoxLayout* settings = AddPage("Settings", "tsSettings", 0);
    QGroupBox* folder = AddGroup(*settings, "Folder", "gbFolder");
    fDirectory = AddPathRow(*folder, "edDirectory", "btDirectory", fChoose);
    QGroupBox* options = AddGroup(*settings, "Options", "gbOptions");
    auto* optionsLayout = new QVBoxLayout(options);
    fCached = new QCheckBox(Translated("Use cache file"));
    fCached->setObjectName("cbCached");
    fAutoRescan = new QCheckBox(Translated("Automatically re-scan at startup"));
    fAutoRescan->setObjectName("cbAutoRescan");
    optionsLayout->addWidget(fCached);
    optionsLayout->addWidget(fAutoRescan);
    // Makes the first tab the visible one, whichever was current after the base constructor.
    Pages()->setCurrentIndex(0);
    connect(fChoose, &QPushButton::clicked, this, GuardedSlot([this](bool) { ChooseDirectory(); }));
}

void TOnTheFlyDatabaseConfigForm::ChooseDirectory() {
    TFileDialogRequest request;
    request.Title = _("Select folder");
    request.Folder = true;
    request.InitialFolder = fDirectory->text().toStdString();
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    // Cancel gives no answer, and an answer may hold no files; in both cases the box keeps its
    // text.
    if (answer && !answer->Files.empty()) fDirectory->setText(Text(answer->Files.front()));
}

void TOnTheFlyDatabaseConfigForm::LoadFromObject() {
    TBaseDatabaseConfigForm::LoadFromObject();
    const TRef<IOnTheFlyDatabase> database = Supports<IOnTheFlyDatabase>(ConfiguredObject());
    // Without this interface the boxes keep their present contents, though the base part has
    // already been loaded.
    if (!database) return;
    fDirectory->setText(Text(database->GetDirectory()));
    fCached->setChecked(database->GetCached());
    fAutoRescan->setChecked(database->GetAutoRescan());
}

void TOnTheFlyDatabaseConfigForm::SaveToObject() {
    TBaseDatabaseConfigForm::SaveToObject();
    const TRef<IOnTheFlyDatabase> database = Supports<IOnTheFlyDatabase>(ConfiguredObject());
    if (!database) return;
    // The folder is stored as it stands in the box, without trimming or a check that it exists.
    database->SetDirectory(fDirectory->text().toStdString());
    database->SetCached(fCached->isChecked());
    database->SetAutoRescan(fAutoRescan->isChecked());
}

// --- iTunes library --------------------------------------------------------

const TDBConfigFormClass<TiTunesDatabaseConfigForm, IiTunesDatabase, 1>
    TiTunesDatabaseConfigForm::Class("TiTunesDatabaseConfigForm");

// Adds three groups to one page: the library file, the path replacement pair and the playlist
// pattern with its live sample. The signals are connected last, when the widgets their slots use
// exist.
TiTunesDatabaseConfigForm::TiTunesDatabaseConfigForm(const TClass& iClass, QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                                     void* iParams)
    : TBaseDatabaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    QVBoxLayout* settings = AddPage("Settings", "tsSettings", 0);
    QGroupBox* library = AddGroup(*settings, "iTunes Music Library.xml File", "gbLibrary");
    fLibrary = AddPathRow(*library, "edLibrary", "btLibrary", fChoose);

    QGroupBox* substitution = AddGroup(*settings, "Path Substitution", "gbSubstitution");
    auto* substitutionLayout = new QFormLayout(substitution);
    fSubstFrom = new QLineEdit;
    fSubstFrom->setObjectName("edSubstFrom");
    fSubstTo = new QLineEdit;
    fSubstTo->setObjectName("edSubstTo");
    substitutionLayout->addRow(Translated("Replace..."), fSubstFrom);
    substitutionLayout->addRow(Translated("With..."), fSubstTo);

    QGroupBox* pattern = AddGroup(*settings, "Hourly Playlist Pattern", "gbPattern");
    auto* patternLayout = new QFormLayout(pattern);
    fPattern = new QLineEdit;
    fPattern->setObjectName("edPattern");
    fSample = new QLabel;
    fSample->setObjectName("lbSample");
    fSample->setTextInteractionFlags(Qt::TextSelectableByMouse);
    patternLayout->addRow(fPattern);
    patternLayout->addRow(Translated("Resolves to:"), fSample);
    Pages()->setCurrentIndex(0);

    // Fires for typing and also for setText, so the sample follows a pattern set by LoadFromObject
    // as well.
    connect(fPattern, &QLineEdit::textChanged, this, GuardedSlot([this](const QString&) { ShowSample(); }));
    connect(fChoose, &QPushButton::clicked, this, GuardedSlot([this](bool) { ChooseLibrary(); }));
}

// Expands the text now in the box, not the stored pattern, so the user sees the effect before
// saving. The time comes from the instance's FakeNow rather than from the system clock. Without an
// instance the label keeps its last text.
void TiTunesDatabaseConfigForm::ShowSample() {
    const TRef<IInstanceData> instance = Instance();
    if (!instance) return;
    fSample->setText(
        Text(ExpandVariables(fPattern->text().toStdString(), *instance, nullptr, instance->FakeNow(), 0, {})));
}

void TiTunesDatabaseConfigForm::ChooseLibrary() {
    TFileDialogRequest request;
    request.Title = _("Select File");
    // Only the captions are translated and the patterns stay fixed. Untranslated, the result is
    // "XML Files (*.xml)|*.xml|All Files|*", with captions and patterns alternating.
    request.Filter = _("XML Files (*.xml)") + "|*.xml|" + _("All Files") + "|*";
    // Splits the current name so the dialog opens beside it: "/music/lib.xml" gives that full name
    // as the file and "/music" as the folder. An empty box gives two empty strings.
    const std::filesystem::path current(fLibrary->text().toStdString());
    request.FileName = current.string();
    request.InitialFolder = current.parent_path().string();
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (answer && !answer->Files.empty()) fLibrary->setText(Text(answer->Files.front()));
}

void TiTunesDatabaseConfigForm::LoadFromObject() {
    TBaseDatabaseConfigForm::LoadFromObject();
    const TRef<IiTunesDatabase> database = Supports<IiTunesDatabase>(ConfiguredObject());
    if (!database) return;
    fLibrary->setText(Text(database->GetMusicLibrary()));
    fSubstFrom->setText(Text(database->GetSubstPathFrom()));
    fSubstTo->setText(Text(database->GetSubstPathTo()));
    fPattern->setText(Text(database->GetPlaylistPattern()));
    // Needed although textChanged is connected: Qt does not emit that signal if the new text
    // equals the old one, so an empty pattern loaded into an empty box would leave the sample
    // unset.
    ShowSample();
}

void TiTunesDatabaseConfigForm::SaveToObject() {
    TBaseDatabaseConfigForm::SaveToObject();
    const TRef<IiTunesDatabase> database = Supports<IiTunesDatabase>(ConfiguredObject());
    if (!database) return;
    // The four texts are stored as typed. The replacement pair and the pattern are not checked
    // here, and the sample is for display only.
    database->SetMusicLibrary(fLibrary->text().toStdString());
    database->SetSubstPathFrom(fSubstFrom->text().toStdString());
    database->SetSubstPathTo(fSubstTo->text().toStdString());
    database->SetPlaylistPattern(fPattern->text().toStdString());
}

// --- other systems' SQL databases ------------------------------------------

const TDBConfigFormClass<TBaseConfigurableZeosDatabaseConfigForm, IConfigurableZeosDatabase, 1>
    TBaseConfigurableZeosDatabaseConfigForm::Class("TBaseConfigurableZeosDatabaseConfigForm");

// Also serves as the first part of the eldoDB form, which relies on the connection page being at
// index 0.
TBaseConfigurableZeosDatabaseConfigForm::TBaseConfigurableZeosDatabaseConfigForm(
    const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
    void* iParams)
    : TBaseDatabaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    QVBoxLayout* connection = AddPage("Database Connection", "tsConnection", 0);
    QGroupBox* parameters = AddGroup(*connection, "Connection Parameters", "gbParameters");
    auto* layout = new QFormLayout(parameters);
    fProtocol = new QComboBox;
    fProtocol->setObjectName("cbProtocol");
    // Names are not merged: a protocol listed by two drivers would appear twice. Loading then
    // selects the first match, and since saving uses the text, both entries store the same value.
    for (const TSQLDriverInfo& driver : SQLDrivers())
        for (const std::string& protocol : driver.Protocols)
            fProtocol->addItem(Text(protocol));
    // The boxes are created without a parent; addRow below hands them to the group, which then
    // owns them.
    const auto edit = [](const char* iName) {
        auto* box = new QLineEdit;
        box->setObjectName(iName);
        return box;
    };
    fHost = edit("edHost");
    fHost->setMinimumWidth(240);
    fDatabase = edit("edDatabase");
    fUser = edit("edUser");
    fPassword = edit("edPassword");
    // Masks only the display. text() still returns the characters typed, which SaveToObject needs.
    fPassword->setEchoMode(QLineEdit::Password);
    layout->addRow(Translated("Protocol:"), fProtocol);
    layout->addRow(Translated("Host name:"), fHost);
    layout->addRow(Translated("Database:"), fDatabase);
    layout->addRow(Translated("User:"), fUser);
    layout->addRow(Translated("Password:"), fPassword);
    Pages()->setCurrentIndex(0);
}

void TBaseConfigurableZeosDatabaseConfigForm::LoadFromObject() {
    TBaseDatabaseConfigForm::LoadFromObject();
    const TRef<IConfigurableZeosDatabase> database = Supports<IConfigurableZeosDatabase>(ConfiguredObject());
    if (!database) return;
    // A protocol no driver serves stays shown as it is stored.
    const QString protocol = Text(database->GetProtocol());
    // findText compares the whole text and is case-sensitive by default, so a stored name
    // differing only in case counts as unknown and gets an entry of its own.
    int index = fProtocol->findText(protocol);
    if (index < 0 && !protocol.isEmpty()) {
        fProtocol->addItem(protocol);
        // addItem appends, so the new entry is the last one: a list of four becomes five and the
        // index is 4.
        index = fProtocol->count() - 1;
    }
    // For an empty protocol the index is still -1, which clears the selection. currentText is then
    // empty, so saving without a choice stores an empty protocol again.
    fProtocol->setCurrentIndex(index);
    fHost->setText(Text(database->GetHost()));
    fDatabase->setText(Text(database->GetDatabase()));
    fUser->setText(Text(database->GetUser()));
    fPassword->setText(Text(database->GetPassword()));
}

void TBaseConfigurableZeosDatabaseConfigForm::SaveToObject() {
    TBaseDatabaseConfigForm::SaveToObject();
    const TRef<IConfigurableZeosDatabase> database = Supports<IConfigurableZeosDatabase>(ConfiguredObject());
    if (!database) return;
    // Saved by text rather than by index, so the stored value does not depend on the order of the
    // drivers, and an entry added while loading is written back unchanged.
    database->SetProtocol(fProtocol->currentText().toStdString());
    // Only the host loses its surrounding white space: " db1 " is stored as "db1". The other
    // fields are kept exactly as typed, so a space in a password survives.
    database->SetHost(fHost->text().trimmed().toStdString());
    database->SetDatabase(fDatabase->text().toStdString());
    database->SetUser(fUser->text().toStdString());
    database->SetPassword(fPassword->text().toStdString());
}

const TDBConfigFormClass<TEldoDBDatabaseConfigForm, IEldoDBDatabase, 2>
    TEldoDBDatabaseConfigForm::Class("TEldoDBDatabaseConfigForm");

TEldoDBDatabaseConfigForm::TEldoDBDatabaseConfigForm(const TClass& iClass, QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                                     void* iParams)
    : TBaseConfigurableZeosDatabaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    // Takes position 1, behind the connection page that the base constructor put at 0. That
    // constructor also selected the first tab, so the form still opens on the connection.
    QVBoxLayout* settings = AddPage("Settings", "tsSettings", 1);
    QGroupBox* base = AddGroup(*settings, "Base Folder", "gbBaseFolder");
    fBaseDir = AddPathRow(*base, "edBaseDir", "btBaseDir", fChoose);
    connect(fChoose, &QPushButton::clicked, this, GuardedSlot([this](bool) { ChooseBaseDir(); }));
}

void TEldoDBDatabaseConfigForm::ChooseBaseDir() {
    TFileDialogRequest request;
    request.Title = _("Base Directory");
    request.Folder = true;
    request.InitialFolder = fBaseDir->text().toStdString();
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    // Replaces the text only if a folder was chosen; after Cancel the typed folder stays.
    if (answer && !answer->Files.empty()) fBaseDir->setText(Text(answer->Files.front()));
}

// The inherited call loads the connection fields through its own interface check, and the base
// folder has a separate one, so either part can be filled without the other.
void TEldoDBDatabaseConfigForm::LoadFromObject() {
    TBaseConfigurableZeosDatabaseConfigForm::LoadFromObject();
    if (const TRef<IEldoDBDatabase> database = Supports<IEldoDBDatabase>(ConfiguredObject()))
        fBaseDir->setText(Text(database->GetBaseDir()));
}

void TEldoDBDatabaseConfigForm::SaveToObject() {
    // Writes the connection values before the base folder, in the same order as loading.
    TBaseConfigurableZeosDatabaseConfigForm::SaveToObject();
    if (const TRef<IEldoDBDatabase> database = Supports<IEldoDBDatabase>(ConfiguredObject()))
        database->SetBaseDir(fBaseDir->text().toStdString());
}

} // namespace korvandi
