/*
 * Shows a tabbed dialog for storages, stations, playlist categories and scheduler settings, with
 * one model object holding the data behind the pages. The base form builds the pages and passes
 * edits to the model; two derived forms supply the storage commands for local and network mode,
 * and the last function picks between them. Cell edits come back through itemChanged, and one
 * shared flag tells the user's edits from the form's own filling. OK asks the model to save and
 * closes the dialog if that succeeds. The model must exist before the pages are built, because
 * they read it.
 */
#include "dbadmin/gui/db_admin_config_form.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/translate.h"
#include "database/korvandi_db_pro.h"
#include "dbadmin/gui/admin_storages_edit_form.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "gui/fit_caption.h"
#include "gui/form_base.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"

namespace korvandi {

namespace {

// In-place editing of some columns only.
class TColumnEditDelegate final : public QStyledItemDelegate {
public:
    // The items carry the editable flag, so this delegate decides which cells may be edited. An
    // empty set makes the whole list read-only.
    TColumnEditDelegate(QObject* iParent, std::set<int> iColumns)
        : QStyledItemDelegate(iParent), fColumns(std::move(iColumns)) {}
    QWidget* createEditor(QWidget* iParent, const QStyleOptionViewItem& iOption,
                          const QModelIndex& iIndex) const override {
        if (!fColumns.contains(iIndex.column())) return nullptr;
        return QStyledItemDelegate::createEditor(iParent, iOption, iIndex);
    }

private:
    std::set<int> fColumns;
};

QPushButton* NewButton(const char* iCaption, const char* iName) {
    auto* button = new QPushButton(Translated(iCaption));
    button->setObjectName(iName);
    FitCaption(*button);
    return button;
}

// The captions fix the number of columns. The tree widget is used as a flat list: no expanding
// marks, equal row heights and a focus mark across the row.
QTreeWidget* NewList(const char* iName, std::initializer_list<const char*> iColumns) {
    auto* list = new QTreeWidget;
    list->setObjectName(iName);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    QStringList captions;
    for (const char* column : iColumns)
        captions << Translated(column);
    list->setHeaderLabels(captions);
    return list;
}

// A page with a list and a column of buttons at its right.
QWidget* NewListPage(const char* iName, QWidget* iList, std::initializer_list<QPushButton*> iButtons) {
    auto* page = new QWidget;
    page->setObjectName(iName);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(iList, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : iButtons)
        buttons->addWidget(button);
    buttons->addStretch();
    layout->addLayout(buttons);
    return page;
}

void ShowInformation(const std::string& iText) {
    ModalPrompts().ShowMessage({iText, TPromptType::Information, _("Information"), 0, 0, {_("OK")}});
}

// Runs a command; a failure shows its message and leaves the dialog as it is.
template <class TProc> void ShowingErrors(TProc&& iProc) {
    try {
        iProc();
    } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
    }
}

// Column 0 holds the storage or category number under this role, so handlers do not depend on row
// positions or on the displayed text. Stations go by row position instead.
constexpr int kNumberRole = Qt::UserRole;

} // namespace

// Creates the four pages, then locks what a user without administrator rights may not change, then
// fills the lists. A derived constructor runs after this one and adapts the third storage button,
// whose meaning differs between the modes.
TBaseDBAdminConfigForm::TBaseDBAdminConfigForm(QWidget* iOwner, IKorvandiDB& iDatabase)
    : QDialog(iOwner), fModel(std::make_unique<TDBAdministration>(iDatabase)),
      fChooseFolder(DesktopFolderChooser(this)) {
    setObjectName("TDBAdminConfigForm");
    setWindowTitle(Translated(kDBAdminCaption));
    auto* layout = new QVBoxLayout(this);
    fPages = new QTabWidget;
    fPages->setObjectName("pcMain");
    layout->addWidget(fPages, 1);
    fPages->addTab(NewStoragesPage(), Translated("Storages"));
    fPages->addTab(NewStationsPage(), Translated("Stations"));
    fPages->addTab(NewCategoriesPage(), Translated("Playlist Categories"));
    fPages->addTab(NewSchedulerPage(), Translated("Mini Scheduler"));

    auto* buttons = new QDialogButtonBox;
    fOk = buttons->addButton(Translated("OK"), QDialogButtonBox::AcceptRole);
    fOk->setObjectName("btOK");
    fOk->setDefault(true);
    fCancel = buttons->addButton(Translated("Cancel"), QDialogButtonBox::RejectRole);
    fCancel->setObjectName("btCancel");
    layout->addWidget(buttons);
    // OK goes through OkClick instead of straight to accept, so a failed save can keep the dialog
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, GuardedSlot([this] { OkClick(); }));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The buttons for removing and renaming a station are missing here because
    // UpdateStationButtons sets them from the selection, and the third storage button is left to
    // the derived forms.
    const bool admin = fModel->Admin();
    fAddStorage->setEnabled(admin);
    fRemoveStorage->setEnabled(admin);
    fAddStation->setEnabled(admin);
    fSettingsGroup->setEnabled(admin);
    fOptions->setEnabled(admin);
    RefreshStorages();
    FillStations();
    resize(620, 440);
}

TBaseDBAdminConfigForm::~TBaseDBAdminConfigForm() = default;

// --- pages ---------------------------------------------------------------------------

QWidget* TBaseDBAdminConfigForm::NewStoragesPage() {
    fStorages = NewList("lvStorages", {"Folder", "Items"});
    // The folder takes the width the item count leaves.
    fStorages->header()->setStretchLastSection(false);
    fStorages->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    fStorages->header()->resizeSection(1, 80);
    fStorages->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    fAddStorage = NewButton("Add...", "btAddStorage");
    fRemoveStorage = NewButton("Remove", "btRemoveStorage");
    fThirdStorage = NewButton("Change...", "btChangeStorage");
    // The command is looked up when the button is clicked, after construction has finished, so the
    // derived form's version runs.
    connect(fAddStorage, &QPushButton::clicked, this,
            GuardedSlot([this](bool) { ShowingErrors([this] { AddStorage(); }); }));
    connect(fRemoveStorage, &QPushButton::clicked, this,
            GuardedSlot([this](bool) { ShowingErrors([this] { RemoveStorage(); }); }));
    connect(fThirdStorage, &QPushButton::clicked, this,
            GuardedSlot([this](bool) { ShowingErrors([this] { ThirdStorageCommand(); }); }));
    return NewListPage("tsStorages", fStorages, {fAddStorage, fRemoveStorage, fThirdStorage});
}

QWidget* TBaseDBAdminConfigForm::NewStationsPage() {
    fStations = NewList("lvStations", {"ID", "Name"});
    fStations->setItemDelegate(
        new TColumnEditDelegate(fStations, fModel->Admin() ? std::set<int>{1} : std::set<int>{}));
    fStations->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::DoubleClicked);
    fStations->header()->resizeSection(0, 48);
    fAddStation = NewButton("Add...", "btAddStation");
    fRemoveStation = NewButton("Remove", "btRemoveStation");
    fRenameStation = NewButton("Rename...", "btRenameStation");
    connect(fAddStation, &QPushButton::clicked, this,
            GuardedSlot([this](bool) { ShowingErrors([this] { AddStation(); }); }));
    connect(fRemoveStation, &QPushButton::clicked, this,
            GuardedSlot([this](bool) { ShowingErrors([this] { RemoveStation(); }); }));
    connect(fRenameStation, &QPushButton::clicked, this, GuardedSlot([this](bool) { RenameStation(); }));
    connect(fStations, &QTreeWidget::currentItemChanged, this, [this] { UpdateStationButtons(); });
    connect(fStations, &QTreeWidget::itemChanged, this,
            GuardedSlot([this](QTreeWidgetItem* iItem, int iColumn) { StationEdited(iItem, iColumn); }));
    return NewListPage("tsStations", fStations, {fAddStation, fRemoveStation, fRenameStation});
}

QWidget* TBaseDBAdminConfigForm::NewCategoriesPage() {
    fCategories = NewList("lvCategories", {"ID", "Name", "Group", "Target Duration"});
    fCategories->setItemDelegate(
        new TColumnEditDelegate(fCategories, fModel->Admin() ? std::set<int>{1, 2, 3} : std::set<int>{}));
    fCategories->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::DoubleClicked);
    fFilling = true;
    // The page has a fixed number of rows, numbered from 1, whether they are named or not. A name
    // is typed straight into a row, so there are no add or remove buttons.
    for (int number = 1; number <= kCategoryRowCount; ++number) {
        auto* item = new QTreeWidgetItem(fCategories);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setData(0, kNumberRole, number);
        ShowCategoryRow(*item, number);
    }
    fFilling = false;
    fCategories->header()->resizeSection(0, 48);
    fCategories->header()->resizeSection(1, 200);
    fCategories->header()->resizeSection(2, 140);
    connect(fCategories, &QTreeWidget::itemChanged, this,
            GuardedSlot([this](QTreeWidgetItem* iItem, int iColumn) { CategoryEdited(iItem, iColumn); }));
    auto* page = new QWidget;
    page->setObjectName("tsCategories");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(fCategories);
    return page;
}

QWidget* TBaseDBAdminConfigForm::NewSchedulerPage() {
    auto* page = new QWidget;
    page->setObjectName("tsScheduler");
    auto* layout = new QVBoxLayout(page);
    fSettingsGroup = new QGroupBox(Translated("Settings"));
    fSettingsGroup->setObjectName("gbSettings");
    auto* grid = new QGridLayout(fSettingsGroup);
    // Two settings share a grid row, the even index on the left with an hours label after it.
    // Index 3 gives row 1 and lands in columns 4 and 5; column 3 is the gap and column 6 takes the
    // spare width.
    for (size_t i = 0; i < kGeneratorSettings.size(); ++i) {
        const TDBGeneratorSetting& setting = kGeneratorSettings[i];
        auto* edit = new QSpinBox;
        edit->setObjectName(QString("ed") + setting.Key);
        // The range comes before the value, because a spin box limits setValue to its present
        // range and starts out with 0 to 99.
        edit->setRange(0, setting.Maximum);
        edit->setValue(fModel->Setting(i));
        edit->setMinimumWidth(80);
        fSettingEdits[i] = edit;
        // Connected after the value is set, so showing a setting does not write it back to the
        // model. Later changes go to the model at once.
        connect(edit, &QSpinBox::valueChanged, this,
                [this, i](int iValue) { fModel->SetSetting(i, iValue); });
        const int row = static_cast<int>(i / 2);
        auto* label = new QLabel(Translated(setting.Caption));
        label->setBuddy(edit);
        if (i % 2 == 0) {
            grid->addWidget(label, row, 0);
            grid->addWidget(edit, row, 1);
            grid->addWidget(new QLabel(Translated("hours")), row, 2);
        } else {
            grid->addWidget(label, row, 4);
            grid->addWidget(edit, row, 5);
        }
    }
    grid->setColumnMinimumWidth(3, 24);
    grid->setColumnStretch(6, 1);
    layout->addWidget(fSettingsGroup);

    auto* optionsGroup = new QGroupBox(Translated("Options"));
    optionsGroup->setObjectName("gbOptions");
    auto* optionsLayout = new QVBoxLayout(optionsGroup);
    fOptions = new QListWidget;
    fOptions->setObjectName("clbOptions");
    // Rows are added in enum order, so a row number is the option's value; OptionsChanged relies
    // on this when it casts back.
    for (int option = 0; option < EnumCount<TDBSchedulerOption>; ++option) {
        const auto value = static_cast<TDBSchedulerOption>(option);
        auto* item = new QListWidgetItem(Text(DBSchedulerOptionDisplayName(value)), fOptions);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(fModel->SchedulerOptions().Contains(value) ? Qt::Checked : Qt::Unchecked);
    }
    // Connected once the rows are complete. Otherwise the first check state set would run
    // OptionsChanged on a half-filled list and drop the options not yet added.
    connect(fOptions, &QListWidget::itemChanged, this, [this] { OptionsChanged(); });
    optionsLayout->addWidget(fOptions);
    layout->addWidget(optionsGroup, 1);
    return page;
}

// --- stations ------------------------------------------------------------------------

void TBaseDBAdminConfigForm::FillStations() {
    // Rows follow the model's order without sorting, and the other station methods use the row
    // position as the index into Stations(). Clearing deletes the items, so pointers to them must
    // not be kept across this call.
    fFilling = true;
    fStations->clear();
    for (const TDBStation& station : fModel->Stations()) {
        auto* item = new QTreeWidgetItem(fStations, {QString::number(station.Number), Text(station.Name)});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    fFilling = false;
    UpdateStationButtons();
}

void TBaseDBAdminConfigForm::UpdateStationButtons() {
    const int focused =
        fStations->currentItem() ? fStations->indexOfTopLevelItem(fStations->currentItem()) : -1;
    fRemoveStation->setEnabled(fModel->CanRemoveStation(focused));
    fRenameStation->setEnabled(fModel->CanRenameStation(focused));
}

void TBaseDBAdminConfigForm::AddStation() {
    // The new row must be looked up after the refill, which replaces the items. Its name opens for
    // editing at once, and StationEdited then passes on what is typed.
    const int index = fModel->AddStation();
    FillStations();
    QTreeWidgetItem* item = fStations->topLevelItem(index);
    fStations->setCurrentItem(item, 1);
    fStations->editItem(item, 1);
}

void TBaseDBAdminConfigForm::RenameStation() {
    // Just opens the editor. The model is changed later, when the edited cell reports itself to
    // StationEdited.
    if (QTreeWidgetItem* item = fStations->currentItem(); item && fModel->Admin()) {
        fStations->setCurrentItem(item, 1);
        fStations->editItem(item, 1);
    }
}

void TBaseDBAdminConfigForm::StationEdited(QTreeWidgetItem* iItem, int iColumn) {
    if (fFilling || iColumn != 1) return;
    const int index = fStations->indexOfTopLevelItem(iItem);
    try {
        fModel->RenameStation(index, iItem->text(1).toStdString());
    } catch (const std::exception& e) {
        // The list shows what the database holds.
        const QString name = Text(fModel->Stations().at(index).Name);
        // The flag keeps putting back the old name from starting a second rename.
        fFilling = true;
        iItem->setText(1, name);
        fFilling = false;
        ShowErrorMessage(e.what());
    }
}

void TBaseDBAdminConfigForm::RemoveStation() {
    QTreeWidgetItem* item = fStations->currentItem();
    if (!item) return;
    const int index = fStations->indexOfTopLevelItem(item);
    if (!fModel->CanRemoveStation(index)) return;
    // A copy, because the closing message needs the name after the station is gone from the model.
    const std::string name = fModel->Stations().at(index).Name;
    if (!ConfirmYesNo(fmt::sprintf(_(kRemoveStationQuestion), name), false)) return;
    if (!ConfirmYesNo(fmt::sprintf(_(kRemoveStationDataQuestion), name), false)) return;
    fModel->RemoveStation(index);
    FillStations();
    ShowInformation(fmt::sprintf(_(kStationRemoved), name));
}

// --- categories ----------------------------------------------------------------------

void TBaseDBAdminConfigForm::ShowCategoryRow(QTreeWidgetItem& iItem, int iNumber) {
    const TDBCategoryRow& row = fModel->Category(iNumber);
    // The earlier value is put back instead of false, because the page builder calls this with the
    // flag already set and goes on filling afterwards.
    const bool filling = fFilling;
    fFilling = true;
    iItem.setText(0, QString::number(iNumber));
    iItem.setText(1, Text(row.Name));
    iItem.setText(2, Text(row.Group));
    iItem.setText(3, row.Name.empty() ? QString() : Text(CategoryDurationText(row.TargetDuration)));
    fFilling = filling;
}

void TBaseDBAdminConfigForm::CategoryEdited(QTreeWidgetItem* iItem, int iColumn) {
    if (fFilling) return;
    const int number = iItem->data(0, kNumberRole).toInt();
    const std::string text = iItem->text(iColumn).toStdString();
    if (iColumn == 1)
        fModel->SetCategoryName(number, text);
    else if (iColumn == 2)
        fModel->SetCategoryGroup(number, text);
    else if (iColumn == 3)
        fModel->SetCategoryDurationText(number, text);
    // Writes the whole row from the model again: it may hold another form of the typed text, and a
    // row left without a name also loses its displayed duration.
    ShowCategoryRow(*iItem, number);
}

void TBaseDBAdminConfigForm::OptionsChanged() {
    TDBSchedulerOptions options;
    for (int option = 0; option < fOptions->count(); ++option)
        if (fOptions->item(option)->checkState() == Qt::Checked)
            options.Include(static_cast<TDBSchedulerOption>(option));
    fModel->SetSchedulerOptions(options);
}

// --- storages ------------------------------------------------------------------------

void TBaseDBAdminConfigForm::RefreshStorages(int iNumber) {
    // 0 asks to keep the focused storage, and its number must be read before clear() takes the
    // current item away. If that number is no longer listed, as after a removal, the loop makes no
    // row current.
    if (iNumber == 0) iNumber = FocusedStorage();
    fStorages->clear();
    for (const TDBStorageListRow& row : fModel->Storages()) {
        auto* item = new QTreeWidgetItem(fStorages, {Text(row.Folder), QString::number(row.ItemCount)});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, kNumberRole, row.Number);
        item->setToolTip(0, Text(row.Name));
        if (row.Number == iNumber) fStorages->setCurrentItem(item);
    }
}

// Returns 0 when no row is current, and the commands take 0 as nothing to do, so a storage must
// not have that number.
int TBaseDBAdminConfigForm::FocusedStorage() const {
    QTreeWidgetItem* item = fStorages->currentItem();
    return item ? item->data(0, kNumberRole).toInt() : 0;
}

QString TBaseDBAdminConfigForm::FocusedStorageFolder() const {
    QTreeWidgetItem* item = fStorages->currentItem();
    return item ? item->text(0) : QString();
}

void TBaseDBAdminConfigForm::RemoveStorage() {
    const int number = FocusedStorage();
    if (number == 0) return;
    fModel->RemoveStorage(number);
    RefreshStorages();
}

// --- OK ------------------------------------------------------------------------------

void TBaseDBAdminConfigForm::OkClick() {
    bool restart = false;
    try {
        // A failed save shows its message and returns before accept, so the user's entries are
        // still there to correct. The notice about a restart comes after a successful save, just
        // before closing.
        restart = fModel->Save();
    } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
        return;
    }
    if (restart) ShowInformation(_(kRestartRequired));
    accept();
}

// --- local mode ----------------------------------------------------------------------

TLiteDBAdminConfigForm::TLiteDBAdminConfigForm(QWidget* iOwner, IKorvandiDB& iDatabase)
    : TBaseDBAdminConfigForm(iOwner, iDatabase) {
    setObjectName("TLiteDBAdminConfigForm");
    // Changing a folder storage needs administrator rights here, while the network form leaves the
    // button enabled and passes the rights on to its edit form.
    ThirdStorageButton()->setEnabled(Model().Admin());
}

void TLiteDBAdminConfigForm::AddStorage() {
    // No value means that no folder was chosen. AddFolderStorage returns a storage number, which
    // the refresh uses to make that row current.
    const std::optional<std::string> folder = ChooseFolder()(_(kAddFolderTitle), "");
    if (!folder) return;
    RefreshStorages(Model().AddFolderStorage(*folder));
}

void TLiteDBAdminConfigForm::ThirdStorageCommand() {
    const int number = FocusedStorage();
    if (number == 0) return;
    // The chooser is given the storage's present folder to start from. The number is kept from
    // before the dialog, so the same storage is current after the refresh.
    const std::optional<std::string> folder =
        ChooseFolder()(_("Change Storage Location"), FocusedStorageFolder().toStdString());
    if (!folder) return;
    Model().ChangeFolderStorage(number, *folder);
    RefreshStorages(number);
}

// --- network mode --------------------------------------------------------------------

TProDBAdminConfigForm::TProDBAdminConfigForm(QWidget* iOwner, IKorvandiDB& iDatabase)
    : TBaseDBAdminConfigForm(iOwner, iDatabase),
      fRunStorageDialog([](TAdminStoragesEditForm& iForm) { return RunModal(iForm) == QDialog::Accepted; }) {
    setObjectName("TProDBAdminConfigForm");
    // The shared third button opens the edit form in network mode. Its caption has changed, so it
    // is fitted again.
    ThirdStorageButton()->setText(Translated("Edit..."));
    ThirdStorageButton()->setObjectName("btEditStorage");
    FitCaption(*ThirdStorageButton());
    connect(StorageList(), &QTreeWidget::itemDoubleClicked, this,
            GuardedSlot([this](QTreeWidgetItem*, int) { ShowingErrors([this] { ThirdStorageCommand(); }); }));
}

void TProDBAdminConfigForm::AddStorage() {
    // The form lives until this method ends, so its fields can still be read after the dialog has
    // closed. They go to the model if the dialog was accepted.
    TAdminStoragesEditForm form(this, Model().Admin(), ChooseFolder());
    form.setWindowTitle(Translated(kAddStorageCaption));
    if (!fRunStorageDialog(form)) return;
    RefreshStorages(Model().AddStorage(form.Fields()));
}

// Reads the storage, lets the user edit it and writes it back under the number taken before the
// dialog opened. Without acceptance the model is not updated.
void TProDBAdminConfigForm::ThirdStorageCommand() {
    const int number = FocusedStorage();
    if (number == 0) return;
    TAdminStoragesEditForm form(this, Model().Admin(), ChooseFolder());
    form.SetFields(Model().ReadStorage(number));
    if (!fRunStorageDialog(form)) return;
    Model().UpdateStorage(number, form.Fields());
    RefreshStorages(number);
}

// --- the main window's command -------------------------------------------------------

void ExecuteAdministrationDialog(QWidget* iOwner, IKorvandiDB& iDatabase) {
    // Support for the IKorvandiDBPro interface decides which form is built. The unique pointer
    // destroys it after the modal run, so the next call starts with a new form and a new model.
    std::unique_ptr<TBaseDBAdminConfigForm> form;
    if (Supports<IKorvandiDBPro>(TRef<IInterface>(static_cast<IInterface*>(&iDatabase))))
        form = std::make_unique<TProDBAdminConfigForm>(iOwner, iDatabase);
    else
        form = std::make_unique<TLiteDBAdminConfigForm>(iOwner, iDatabase);
    RunModal(*form);
}

} // namespace korvandi
