/*
 * Builds the settings dialogs for play logs and carries values between their widgets and the log
 * object. For each dialog class a TClass scores how well it suits an object, and its NewForm
 * creates the dialog. Constructors only create widgets, the shared Item Types and Regions tabs
 * first and a General tab put in front of them by the derived class. LoadFromObject then fills the
 * widgets and SaveToObject writes them back; an override runs its base version first, then asks
 * the object for its own log interface and stops when the object lacks it.
 */
#include "logging/gui/play_log_dialogs.h"

#include <filesystem>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/enums_item.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/instance/log_interface.h"
#include "database/sql_connection.h"
#include "database/sql_play_log.h"
#include "gui/gui_exceptions.h"
#include "gui/gui_options.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "logging/http_play_log.h"
#include "logging/play_log.h"

namespace korvandi {

namespace {

// Returns the text exactly as typed, in UTF-8 and without trimming, so leading or trailing blanks
// reach the log object.
std::string Value(const QLineEdit* iEdit) {
    return iEdit->text().toStdString();
}

// A line edit of a width that shows a URL or a template.
QLineEdit* WideEdit() {
    // Created without a parent: the layout it is later added to gives it to the widget that layout
    // serves, which then deletes it. An edit that is never added to a layout would leak.
    auto* edit = new QLineEdit;
    edit->setMinimumWidth(260);
    return edit;
}

// The echo mode hides the characters on screen only; Value() still returns the real text, so
// loading and saving work as for the other edits.
QLineEdit* NewPasswordEdit() {
    QLineEdit* edit = WideEdit();
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// A group holding one edit box.
QGroupBox* EditGroup(const char* iCaption, QLineEdit* iEdit) {
    // The caption is translated here, so callers pass the untranslated text. The layout makes the
    // group the parent of the edit, and the caller in turn has to add the returned group to a
    // page.
    auto* group = new QGroupBox(Translated(iCaption));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(iEdit);
    return group;
}

// Giving the list to the item's constructor appends the item and makes the list its owner, so
// callers may ignore the result. Rows therefore appear in call order, which the load and save code
// relies on when it addresses them by number.
QListWidgetItem* CheckItem(const QString& iText, QListWidget* iList) {
    auto* item = new QListWidgetItem(iText, iList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // A list item shows a check box only once it has a check state, so even the unchecked state
    // has to be set.
    item->setCheckState(Qt::Unchecked);
    return item;
}

} // namespace

// --- TBaseLogInterfaceConfigForm ---------------------------------------------------

const TBaseLogInterfaceConfigForm::TClass TBaseLogInterfaceConfigForm::Class;

// The class passes itself on, and the derived classes do the same with their own TClass, so the
// form is told the class that really created it and not the one of a base form.
TBaseConfigForm* TBaseLogInterfaceConfigForm::TClass::NewForm(QWidget* iOwner,
                                                              const TRef<IInstanceData>& iInstance,
                                                              const TRef<IInterface>& iObject,
                                                              void* iParams) const {
    return new TBaseLogInterfaceConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TBaseLogInterfaceConfigForm::TBaseLogInterfaceConfigForm(const TClass& iClass, QWidget* iOwner,
                                                         const TRef<IInstanceData>& iInstance,
                                                         TRef<IInterface> iObject, void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    setWindowTitle(Translated(kLogFormCaption));
    auto* layout = new QVBoxLayout(MainPanel());
    // The tabs have to exist before a derived constructor body runs, because that is where
    // AddGeneralPage inserts into them.
    fPages = new QTabWidget;
    layout->addWidget(fPages);

    auto* typesPage = new QWidget;
    auto* typesLayout = new QVBoxLayout(typesPage);
    typesLayout->addWidget(new QLabel(Translated("Only log items of the following types:")));
    fItemTypes = new QListWidget;
    // One row for each enum value in order, so row i stands for the item type with the number i.
    for (int i = 0; i < EnumCount<TPlaylistItemType>; ++i)
        CheckItem(Text(PlaylistItemTypeToDisplayName(static_cast<TPlaylistItemType>(i))), fItemTypes);
    typesLayout->addWidget(fItemTypes);
    fPages->addTab(typesPage, Translated("Item Types"));

    fRegionsPage = new QWidget;
    auto* regionsLayout = new QVBoxLayout(fRegionsPage);
    regionsLayout->addWidget(new QLabel(Translated("Only log items for the following regions:")));
    fRegions = new QListWidget;
    // Without a list of region names the check list stays empty, which also hides the tab below.
    // Otherwise the row number is the region number that loading and saving use, so the names must
    // not be sorted or filtered here.
    if (const TRef<IStrings> names = Instance()->GetRegions())
        for (int i = 0; i < names->GetCount(); ++i)
            CheckItem(Text(names->GetItem(i)), fRegions);
    regionsLayout->addWidget(fRegions);
    const int regionsTab = fPages->addTab(fRegionsPage, Translated("Regions"));
    // With no region or a single one there is nothing to choose, so the tab shows from two regions
    // on. Only the tab is hidden: its list still exists and takes part in loading and saving.
    fPages->setTabVisible(regionsTab, fRegions->count() > 1);
    resize(460, 440);
}

// Puts a new page in front of the shared tabs and returns its empty layout for the caller to fill.
// Each call inserts another page, so a dialog calls it once, from its constructor, and a class
// derived further adds to the layout its base has kept.
QVBoxLayout* TBaseLogInterfaceConfigForm::AddGeneralPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    fPages->insertTab(0, page, Translated("General"));
    // Inserting a tab before the current one leaves the former page selected, so the new page has
    // to be chosen explicitly for the dialog to open on it.
    fPages->setCurrentIndex(0);
    return layout;
}

void TBaseLogInterfaceConfigForm::LoadFromObject() {
    const TRef<ILogInterface> log = Supports<ILogInterface>(ConfiguredObject());
    if (!log) return;
    OptionsToCheckList(log->GetIncludeItemTypes(), TPlaylistItemTypes::All(), *fItemTypes);
    // Works on one copy of the set for all rows. With regions {0, 2} and three rows, rows 0 and 2
    // become checked and row 1 unchecked; each row is set either way, so a second load leaves no
    // old ticks behind.
    const TRegions regions = log->GetRegions();
    for (int i = 0; i < fRegions->count(); ++i)
        fRegions->item(i)->setCheckState(regions.count(static_cast<TRegion>(i)) ? Qt::Checked
                                                                                : Qt::Unchecked);
}

void TBaseLogInterfaceConfigForm::SaveToObject() {
    const TRef<ILogInterface> log = Supports<ILogInterface>(ConfiguredObject());
    if (!log) return;
    log->SetIncludeItemTypes(CheckListToOptions(*fItemTypes, TPlaylistItemTypes::All()));
    // The set is built anew from the ticked rows and replaces the log's former one, so a region
    // whose row was unticked disappears. No ticks at all give an empty set.
    TRegions regions;
    for (int i = 0; i < fRegions->count(); ++i)
        if (fRegions->item(i)->checkState() == Qt::Checked) regions.insert(static_cast<TRegion>(i));
    log->SetRegions(regions);
}

// --- TDatabaseLogInterfaceConfigForm ------------------------------------------------

const TDatabaseLogInterfaceConfigForm::TClass TDatabaseLogInterfaceConfigForm::Class;

// FindConfigForm takes the highest score above 0, and the first registered class among equals. The
// 2 lets this dialog win over one that scores 1 for the same object; 0 rules it out.
int TDatabaseLogInterfaceConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IDatabaseLogInterface>(iObject) ? 2 : 0;
}

TBaseConfigForm* TDatabaseLogInterfaceConfigForm::TClass::NewForm(QWidget* iOwner,
                                                                  const TRef<IInstanceData>& iInstance,
                                                                  const TRef<IInterface>& iObject,
                                                                  void* iParams) const {
    return new TDatabaseLogInterfaceConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TDatabaseLogInterfaceConfigForm::TDatabaseLogInterfaceConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                 const TRef<IInstanceData>& iInstance,
                                                                 TRef<IInterface> iObject, void* iParams)
    : TBaseLogInterfaceConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    // The base constructor has already made the tabs at this point; this page goes in front of
    // them.
    QVBoxLayout* layout = AddGeneralPage();
    auto* database = new QGroupBox(Translated("Database"));
    auto* databaseRows = new QFormLayout(database);
    fURL = WideEdit();
    fURL->setPlaceholderText(Text("protocol://host/database"));
    fUser = WideEdit();
    fPassword = NewPasswordEdit();
    databaseRows->addRow(Translated("URL:"), fURL);
    databaseRows->addRow(Translated("User:"), fUser);
    databaseRows->addRow(Translated("Password:"), fPassword);
    layout->addWidget(database);

    auto* statements = new QGroupBox(Translated("SQL Statements"));
    auto* statementRows = new QFormLayout(statements);
    fStart = WideEdit();
    fStop = WideEdit();
    statementRows->addRow(Translated("On Start:"), fStart);
    statementRows->addRow(Translated("On Stop:"), fStop);
    layout->addWidget(statements);

    fProtocols = new QPushButton(Translated("List of supported protocols..."));
    // The minimum width is the width of the translated caption plus 24 pixels for the button's
    // edges, so a longer translation is not cut off.
    fProtocols->setMinimumWidth(fProtocols->fontMetrics().horizontalAdvance(fProtocols->text()) + 24);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(fProtocols);
    buttonRow->addStretch();
    layout->addLayout(buttonRow);
    layout->addStretch();
    // Passing this as the context ends the connection together with the dialog, so the captured
    // pointer is not used after the dialog is gone.
    connect(fProtocols, &QPushButton::clicked, this, GuardedSlot([this](bool) { ShowProtocols(); }));
}

// Fills the shared tabs through the base class first, then this page. An object without the
// database interface leaves the edits as they were built, empty.
void TDatabaseLogInterfaceConfigForm::LoadFromObject() {
    TBaseLogInterfaceConfigForm::LoadFromObject();
    const TRef<IDatabaseLogInterface> log = Supports<IDatabaseLogInterface>(ConfiguredObject());
    if (!log) return;
    fURL->setText(Text(log->GetURL()));
    fUser->setText(Text(log->GetUser()));
    fPassword->setText(Text(log->GetPassword()));
    fStart->setText(Text(log->GetStartStatement()));
    fStop->setText(Text(log->GetStopStatement()));
}

void TDatabaseLogInterfaceConfigForm::SaveToObject() {
    TBaseLogInterfaceConfigForm::SaveToObject();
    const TRef<IDatabaseLogInterface> log = Supports<IDatabaseLogInterface>(ConfiguredObject());
    if (!log) return;
    log->SetURL(Value(fURL));
    log->SetUser(Value(fUser));
    log->SetPassword(Value(fPassword));
    log->SetStartStatement(Value(fStart));
    log->SetStopStatement(Value(fStop));
}

// Shows the heading followed by one line per protocol. A driver with two protocols and another
// with one add three lines below the heading; a protocol that two drivers list appears twice,
// since duplicates are not removed.
void TDatabaseLogInterfaceConfigForm::ShowProtocols() {
    std::string text = _(kSupportedProtocols);
    for (const TSQLDriverInfo& driver : SQLDrivers())
        for (const std::string& protocol : driver.Protocols)
            text += "\n" + protocol;
    ModalPrompts().ShowMessage({text, TPromptType::Information, _("Information"), 0, 0, {_("OK")}});
}

// --- TBaseFileLogInterfaceConfigForm ------------------------------------------------

const TBaseFileLogInterfaceConfigForm::TClass TBaseFileLogInterfaceConfigForm::Class;

// The score of 1 is the general match for a log that writes to a file; TFileLogInterfaceConfigForm
// answers 2 for its more special interface and so is preferred where both apply.
int TBaseFileLogInterfaceConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IBaseFileLogInterface>(iObject) ? 1 : 0;
}

TBaseConfigForm* TBaseFileLogInterfaceConfigForm::TClass::NewForm(QWidget* iOwner,
                                                                  const TRef<IInstanceData>& iInstance,
                                                                  const TRef<IInterface>& iObject,
                                                                  void* iParams) const {
    return new TBaseFileLogInterfaceConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TBaseFileLogInterfaceConfigForm::TBaseFileLogInterfaceConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                 const TRef<IInstanceData>& iInstance,
                                                                 TRef<IInterface> iObject, void* iParams)
    : TBaseLogInterfaceConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    // The layout is kept in a field because a derived dialog adds its own groups to the same page
    // after this constructor has finished.
    fGeneral = AddGeneralPage();
    auto* group = new QGroupBox(Translated("Filename"));
    auto* groupLayout = new QVBoxLayout(group);
    auto* nameRow = new QHBoxLayout;
    fFilename = WideEdit();
    fBrowse = new QPushButton(Text("..."));
    fBrowse->setFixedWidth(fBrowse->fontMetrics().horizontalAdvance(fBrowse->text()) + 24);
    // The stretch factor of 1 gives spare width to the file name, while the browse button keeps
    // its fixed width.
    nameRow->addWidget(fFilename, 1);
    nameRow->addWidget(fBrowse);
    groupLayout->addLayout(nameRow);
    fOverwrite = new QCheckBox(Translated("Overwrite this file each time a log entry is written"));
    groupLayout->addWidget(fOverwrite);
    fGeneral->addWidget(group);
    // Derived dialogs add their groups below; the stretch stays last.
    fGeneral->addStretch();
    connect(fBrowse, &QPushButton::clicked, this, GuardedSlot([this](bool) { BrowseFile(); }));
}

void TBaseFileLogInterfaceConfigForm::LoadFromObject() {
    TBaseLogInterfaceConfigForm::LoadFromObject();
    const TRef<IBaseFileLogInterface> log = Supports<IBaseFileLogInterface>(ConfiguredObject());
    if (!log) return;
    fFilename->setText(Text(log->GetFilename()));
    fOverwrite->setChecked(log->GetOverwrite());
}

void TBaseFileLogInterfaceConfigForm::SaveToObject() {
    TBaseLogInterfaceConfigForm::SaveToObject();
    const TRef<IBaseFileLogInterface> log = Supports<IBaseFileLogInterface>(ConfiguredObject());
    if (!log) return;
    log->SetFilename(Value(fFilename));
    log->SetOverwrite(fOverwrite->isChecked());
}

// Lets the user pick the log file and puts the choice into the edit only; the log object gets it
// later, in SaveToObject.
void TBaseFileLogInterfaceConfigForm::BrowseFile() {
    TFileDialogRequest request;
    request.Title = _(kSelectLogFile);
    request.Filter = _(kLogFileFilter);
    request.FileName = Value(fFilename);
    // The dialog starts in the folder of the name now in the edit: "logs/play.txt" gives "logs". A
    // bare "play.txt" or an empty edit gives an empty folder.
    request.InitialFolder = std::filesystem::path(request.FileName).parent_path().string();
    // When the dialog returns no answer or an empty file list, the edit keeps its text. Of several
    // files only the first is used.
    if (const auto answer = RunFileDialog(request); answer && !answer->Files.empty())
        fFilename->setText(Text(answer->Files.front()));
}

// --- TFileLogInterfaceConfigForm ----------------------------------------------------

const TFileLogInterfaceConfigForm::TClass TFileLogInterfaceConfigForm::Class;

int TFileLogInterfaceConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IFileLogInterface>(iObject) ? 2 : 0;
}

TBaseConfigForm* TFileLogInterfaceConfigForm::TClass::NewForm(QWidget* iOwner,
                                                              const TRef<IInstanceData>& iInstance,
                                                              const TRef<IInterface>& iObject,
                                                              void* iParams) const {
    return new TFileLogInterfaceConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TFileLogInterfaceConfigForm::TFileLogInterfaceConfigForm(const TClass& iClass, QWidget* iOwner,
                                                         const TRef<IInstanceData>& iInstance,
                                                         TRef<IInterface> iObject, void* iParams)
    : TBaseFileLogInterfaceConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    fStartFormat = WideEdit();
    fStopFormat = WideEdit();
    // In front of the stretch that ends the tab.
    const int end = GeneralLayout()->count() - 1;
    // The page holds the file name group and the stretch at this point, so the count is 2 and end
    // is 1. The two groups go to positions 1 and 2 and push the stretch to 3, where it still takes
    // up the spare height below them.
    GeneralLayout()->insertWidget(end, EditGroup("Start Entry Format", fStartFormat));
    GeneralLayout()->insertWidget(end + 1, EditGroup("Stop Entry Format", fStopFormat));
}

void TFileLogInterfaceConfigForm::LoadFromObject() {
    TBaseFileLogInterfaceConfigForm::LoadFromObject();
    const TRef<IFileLogInterface> log = Supports<IFileLogInterface>(ConfiguredObject());
    if (!log) return;
    fStartFormat->setText(Text(log->GetStartFormat()));
    fStopFormat->setText(Text(log->GetStopFormat()));
}

void TFileLogInterfaceConfigForm::SaveToObject() {
    TBaseFileLogInterfaceConfigForm::SaveToObject();
    const TRef<IFileLogInterface> log = Supports<IFileLogInterface>(ConfiguredObject());
    if (!log) return;
    log->SetStartFormat(Value(fStartFormat));
    log->SetStopFormat(Value(fStopFormat));
}

// --- THTTPLogInterfaceConfigForm ----------------------------------------------------

const THTTPLogInterfaceConfigForm::TClass THTTPLogInterfaceConfigForm::Class;

int THTTPLogInterfaceConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IHTTPLogInterface>(iObject) ? 1 : 0;
}

TBaseConfigForm* THTTPLogInterfaceConfigForm::TClass::NewForm(QWidget* iOwner,
                                                              const TRef<IInstanceData>& iInstance,
                                                              const TRef<IInterface>& iObject,
                                                              void* iParams) const {
    return new THTTPLogInterfaceConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

// Builds a page with the base URL, an editable parameter table, the login and the two occasions on
// which the request is made. The table grows by itself through KeepEmptyRow, so there are no
// buttons for adding rows.
THTTPLogInterfaceConfigForm::THTTPLogInterfaceConfigForm(const TClass& iClass, QWidget* iOwner,
                                                         const TRef<IInstanceData>& iInstance,
                                                         TRef<IInterface> iObject, void* iParams)
    : TBaseLogInterfaceConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    QVBoxLayout* layout = AddGeneralPage();
    fBaseURL = WideEdit();
    layout->addWidget(EditGroup("Base URL", fBaseURL));

    auto* parameters = new QGroupBox(Translated("Parameters"));
    auto* parametersLayout = new QVBoxLayout(parameters);
    fParameters = new QTableWidget(0, 2);
    fParameters->setHorizontalHeaderLabels({Translated("Parameter"), Translated("Value")});
    // The value column takes all remaining width, so only the parameter column needs a width of
    // its own.
    fParameters->horizontalHeader()->setStretchLastSection(true);
    fParameters->horizontalHeader()->resizeSection(0, 140);
    fParameters->verticalHeader()->hide();
    fParameters->setMinimumHeight(110);
    parametersLayout->addWidget(fParameters);
    // The factor of 1 hands spare height to the table, which is why this page, unlike the other
    // General pages, ends without a stretch.
    layout->addWidget(parameters, 1);

    auto* authentication = new QGroupBox(Translated("Authentication"));
    auto* authenticationRows = new QFormLayout(authentication);
    fUser = WideEdit();
    fPassword = NewPasswordEdit();
    authenticationRows->addRow(Translated("User:"), fUser);
    authenticationRows->addRow(Translated("Password:"), fPassword);
    layout->addWidget(authentication);

    auto* scope = new QGroupBox(Translated("Scope"));
    auto* scopeLayout = new QVBoxLayout(scope);
    fScope = new QListWidget;
    // The order of these two rows is fixed: loading and saving address the start row as item 0 and
    // the stop row as item 1.
    CheckItem(Translated("Execute when starting an item"), fScope);
    CheckItem(Translated("Execute when stopping an item"), fScope);
    // Makes the list just high enough for its two rows: twice the row height, the frame at top and
    // bottom, and 4 pixels to spare. Rows of 18 pixels and a frame of 1 give 36 + 2 + 4 = 42. The
    // rows must exist before this, as the height is taken from row 0.
    fScope->setFixedHeight(fScope->sizeHintForRow(0) * 2 + 2 * fScope->frameWidth() + 4);
    scopeLayout->addWidget(fScope);
    layout->addWidget(scope);

    // Gives the table its first blank row before the signal is connected; from then on each edited
    // cell leads to a new check.
    KeepEmptyRow();
    connect(fParameters, &QTableWidget::itemChanged, this,
            GuardedSlot([this](QTableWidgetItem*) { KeepEmptyRow(); }));
    // Replaces the smaller size set by the base constructor, which has already run.
    resize(480, 560);
}

// Keeps a blank row at the end for typing the next parameter. Only the name cell of the last row
// counts: once "id" is typed there a new row follows, while a value without a name adds none. Rows
// are never removed here, so a name cleared further up leaves its row in place, and SaveToObject
// skips it.
void THTTPLogInterfaceConfigForm::KeepEmptyRow() {
    const int rows = fParameters->rowCount();
    const QTableWidgetItem* last = rows > 0 ? fParameters->item(rows - 1, 0) : nullptr;
    if (rows > 0 && (!last || last->text().isEmpty())) return;
    // Silences the table's own itemChanged, which setItem would otherwise raise and so call this
    // method again. The model's signals are not blocked, so the view still shows the new row.
    const QSignalBlocker blocker(fParameters);
    fParameters->insertRow(rows);
    fParameters->setItem(rows, 0, new QTableWidgetItem);
    fParameters->setItem(rows, 1, new QTableWidgetItem);
}

void THTTPLogInterfaceConfigForm::LoadFromObject() {
    TBaseLogInterfaceConfigForm::LoadFromObject();
    const TRef<IHTTPLogInterface> log = Supports<IHTTPLogInterface>(ConfiguredObject());
    if (!log) return;
    fBaseURL->setText(Text(log->GetBaseURL()));
    fUser->setText(Text(log->GetUser()));
    fPassword->setText(Text(log->GetPassword()));
    fScope->item(0)->setCheckState(log->GetOnStart() ? Qt::Checked : Qt::Unchecked);
    fScope->item(1)->setCheckState(log->GetOnStop() ? Qt::Checked : Qt::Unchecked);
    {
        // Holds KeepEmptyRow off while the rows are rebuilt; it is called once after this block,
        // when the blocker has been released.
        const QSignalBlocker blocker(fParameters);
        // Removes the former rows, including the blank one, so that parameter i lands in row i and
        // a repeated load does not add the list twice.
        fParameters->setRowCount(0);
        const TRef<IStrings> list = log->GetParameters();
        for (int i = 0; i < list->GetCount(); ++i) {
            fParameters->insertRow(i);
            fParameters->setItem(i, 0, new QTableWidgetItem(Text(list->GetName(i))));
            fParameters->setItem(i, 1, new QTableWidgetItem(Text(list->GetValueFromIndex(i))));
        }
    }
    // The rebuilt table has no blank row yet, or no row at all when the log has no parameters, so
    // one is added here.
    KeepEmptyRow();
}

void THTTPLogInterfaceConfigForm::SaveToObject() {
    TBaseLogInterfaceConfigForm::SaveToObject();
    const TRef<IHTTPLogInterface> log = Supports<IHTTPLogInterface>(ConfiguredObject());
    if (!log) return;
    log->SetBaseURL(Value(fBaseURL));
    log->SetUser(Value(fUser));
    log->SetPassword(Value(fPassword));
    log->SetOnStart(fScope->item(0)->checkState() == Qt::Checked);
    log->SetOnStop(fScope->item(1)->checkState() == Qt::Checked);
    // The list is changed in place and not handed back through a setter, so this relies on
    // GetParameters giving out the list the log itself uses. Clearing it first drops parameters
    // deleted in the table.
    const TRef<IStrings> list = log->GetParameters();
    list->Clear();
    for (int i = 0; i < fParameters->rowCount(); ++i) {
        const QTableWidgetItem* name = fParameters->item(i, 0);
        const QTableWidgetItem* value = fParameters->item(i, 1);
        // Leaves out the blank last row and any other row without a name, even if it has a value.
        // A row with a name but no value is kept: "id" is stored as "id=".
        if (!name || name->text().isEmpty()) continue;
        list->Add(name->text().toStdString() + "=" + (value ? value->text().toStdString() : std::string()));
    }
}

// --- TBaseStreamingLogInterfaceConfigForm -------------------------------------------

const TBaseStreamingLogInterfaceConfigForm::TClass TBaseStreamingLogInterfaceConfigForm::Class;

// The score of 1 makes this the fallback for streaming logs; the Icecast2 dialog answers 2 and is
// chosen for logs that support both interfaces.
int TBaseStreamingLogInterfaceConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IStreamingLogInterface>(iObject) ? 1 : 0;
}

TBaseConfigForm* TBaseStreamingLogInterfaceConfigForm::TClass::NewForm(QWidget* iOwner,
                                                                       const TRef<IInstanceData>& iInstance,
                                                                       const TRef<IInterface>& iObject,
                                                                       void* iParams) const {
    return new TBaseStreamingLogInterfaceConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TBaseStreamingLogInterfaceConfigForm::TBaseStreamingLogInterfaceConfigForm(
    const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
    void* iParams)
    : TBaseLogInterfaceConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    QVBoxLayout* layout = AddGeneralPage();
    auto* stream = new QGroupBox(Translated("Stream Parameters"));
    // Kept in a field so that a derived dialog can append rows to this group after the constructor
    // has finished.
    fStreamParameters = new QFormLayout(stream);
    fURL = WideEdit();
    fURL->setPlaceholderText(Text("http://host:port"));
    fURL->setToolTip(Translated("Scheme, host and port of the server, for example http://localhost:8000"));
    fPassword = NewPasswordEdit();
    fStreamParameters->addRow(Translated("Server URL:"), fURL);
    fStreamParameters->addRow(Translated("Password:"), fPassword);
    layout->addWidget(stream);

    fLogFormat = WideEdit();
    layout->addWidget(EditGroup("Log Format", fLogFormat));

    auto* options = new QGroupBox(Translated("Options"));
    auto* optionRows = new QFormLayout(options);
    fDelay = new QSpinBox;
    // The range has to be set before a value is loaded, since the spin box forces values into it.
    // A stored delay above the maximum would show as the maximum and be saved as such.
    fDelay->setRange(0, kMaxTitleUpdateDelay);
    fDelay->setMinimumWidth(90);
    optionRows->addRow(Translated("Delay (seconds):"), fDelay);
    layout->addWidget(options);
    layout->addStretch();
}

void TBaseStreamingLogInterfaceConfigForm::LoadFromObject() {
    TBaseLogInterfaceConfigForm::LoadFromObject();
    const TRef<IStreamingLogInterface> log = Supports<IStreamingLogInterface>(ConfiguredObject());
    if (!log) return;
    fURL->setText(Text(log->GetURL()));
    fPassword->setText(Text(log->GetPassword()));
    fLogFormat->setText(Text(log->GetLogFormat()));
    fDelay->setValue(log->GetTitleUpdateDelay());
}

void TBaseStreamingLogInterfaceConfigForm::SaveToObject() {
    TBaseLogInterfaceConfigForm::SaveToObject();
    const TRef<IStreamingLogInterface> log = Supports<IStreamingLogInterface>(ConfiguredObject());
    if (!log) return;
    log->SetURL(Value(fURL));
    log->SetPassword(Value(fPassword));
    log->SetLogFormat(Value(fLogFormat));
    log->SetTitleUpdateDelay(fDelay->value());
}

// --- TIcecast2LogInterfaceConfigForm ------------------------------------------------

const TIcecast2LogInterfaceConfigForm::TClass TIcecast2LogInterfaceConfigForm::Class;

int TIcecast2LogInterfaceConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return Supports<IIcecast2LogInterface>(iObject) ? 2 : 0;
}

TBaseConfigForm* TIcecast2LogInterfaceConfigForm::TClass::NewForm(QWidget* iOwner,
                                                                  const TRef<IInstanceData>& iInstance,
                                                                  const TRef<IInterface>& iObject,
                                                                  void* iParams) const {
    return new TIcecast2LogInterfaceConfigForm(*this, iOwner, iInstance, iObject, iParams);
}

TIcecast2LogInterfaceConfigForm::TIcecast2LogInterfaceConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                 const TRef<IInstanceData>& iInstance,
                                                                 TRef<IInterface> iObject, void* iParams)
    : TBaseStreamingLogInterfaceConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    // These rows join the group the base constructor made, below the server URL and the password,
    // so all connection settings stand together.
    fMount = WideEdit();
    fUser = WideEdit();
    StreamParameters()->addRow(Translated("Mount point:"), fMount);
    StreamParameters()->addRow(Translated("User name:"), fUser);
}

void TIcecast2LogInterfaceConfigForm::LoadFromObject() {
    TBaseStreamingLogInterfaceConfigForm::LoadFromObject();
    const TRef<IIcecast2LogInterface> log = Supports<IIcecast2LogInterface>(ConfiguredObject());
    if (!log) return;
    fMount->setText(Text(log->GetMount()));
    fUser->setText(Text(log->GetUser()));
}

// The base call stores the URL, password, format and delay along with the shared tabs; only the
// mount point and user name are left to write here.
void TIcecast2LogInterfaceConfigForm::SaveToObject() {
    TBaseStreamingLogInterfaceConfigForm::SaveToObject();
    const TRef<IIcecast2LogInterface> log = Supports<IIcecast2LogInterface>(ConfiguredObject());
    if (!log) return;
    log->SetMount(Value(fMount));
    log->SetUser(Value(fUser));
}

} // namespace korvandi
