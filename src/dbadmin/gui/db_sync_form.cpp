/*
 * Compares the files of a storage with the items in the database and lets the user import new
 * files, delete items whose file is missing, or join the two names of a renamed one. The first
 * show starts a scan on fWorker, and ScanFinished fills both lists from fSync. Import and delete
 * also run on the worker and post each result to the window, which updates the lists. Row n of a
 * view stands for entry n of the matching list in fSync, so removals must keep them in step.
 * fScanning, fImporting and fDeleting lock the controls during a run.
 */
#include "dbadmin/gui/db_sync_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "dbadmin/gui/db_combo_fillers.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "dbadmin/gui/guarded_call.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/modal_prompts.h"
#include "gui/playlist_dialogs.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"
#include "platform/clock.h"

namespace korvandi {

namespace {

constexpr const char* kErrorImage = "nuvola__16x16__actions__messagebox_critical";
constexpr int kWindowWidth = 800;
constexpr int kDetailWidth = 200;

QIcon ImageIcon(const char* iName) {
    return QIcon(QPixmap::fromImage(GetImage(iName, 16)));
}

// The difference of two times is a fraction of a day: 90 seconds are 90 / 86400 and read 00:01:30.
std::string Elapsed(TDateTime iSince) {
    return FormatDateTime("hh:nn:ss", Now() - iSince);
}

// Goes by row number rather than by selectedItems, whose order is not promised. DeleteResult and
// ImportResult rely on ascending rows when they correct for those already removed.
std::vector<int> SelectedRows(const QListWidget& iView) {
    std::vector<int> rows;
    for (int i = 0; i < iView.count(); ++i)
        if (iView.item(i)->isSelected()) rows.push_back(i);
    return rows;
}

} // namespace

const TDBSyncForm::TClass TDBSyncForm::Class("TDBSyncForm");

// fDatabase holds a counted reference beside fSync, which is given the bare object.
TDBSyncForm::TDBSyncForm(QWidget* iOwner, int iStorage, const TRef<IKorvandiDB>& iDatabase,
                         const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(Class, iOwner, iInstance), fDatabase(iDatabase),
      fSync(std::make_unique<TStorageSync>(*iDatabase, *iInstance, iStorage)) {
    setObjectName("TDBSyncForm");
    setSizeGripEnabled(false);
    // The same section serves FillImportChoices below and WritePreferences on closing, so the
    // choices are found again.
    fSection = fSync->PreferenceSection();
    setWindowTitle(Translated(kSyncCaption) + " - " + Text(fSync->StorageName()));

    auto* layout = new QVBoxLayout(this);
    auto* halves = new QHBoxLayout;
    layout->addLayout(halves, 1);

    // New files.
    auto* newBox = new QGroupBox(Translated("New Files"));
    newBox->setObjectName("gbNewFiles");
    auto* newLayout = new QVBoxLayout(newBox);
    fNewView = new QListWidget;
    fNewView->setObjectName("lvNewFiles");
    fNewView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Each row is a single line of text, so Qt may measure one and reuse its size, which matters
    // for long lists.
    fNewView->setUniformItemSizes(true);
    newLayout->addWidget(fNewView, 1);
    fSelectAllNew = new QCheckBox(Translated("Select all"));
    fSelectAllNew->setObjectName("cbSelectAllNew");
    // The third state displays a partial selection; SelectAllClicked treats a click that lands on
    // it as "select all".
    fSelectAllNew->setTristate(true);
    newLayout->addWidget(fSelectAllNew);
    fOptions = new QGroupBox(Translated("Import Options"));
    fOptions->setObjectName("gbImportOptions");
    auto* options = new QVBoxLayout(fOptions);
    fDisableAutoCue = new QCheckBox(Translated("Disable Auto Cue"));
    fDisableAutoCue->setObjectName("cbDisableAutoCue");
    options->addWidget(fDisableAutoCue);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(Translated("Set type to:")));
    fType = new QComboBox;
    fType->setObjectName("cbItemType");
    typeRow->addWidget(fType, 1);
    options->addLayout(typeRow);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(Translated("Add to folder:")));
    fFolder = new QComboBox;
    fFolder->setObjectName("cbFolder");
    folderRow->addWidget(fFolder, 1);
    options->addLayout(folderRow);
    newLayout->addWidget(fOptions);
    fImport =
        new QPushButton(ImageIcon("nuvola__16x16__actions__edit_add"), Translated("Import Selected Files"));
    fImport->setObjectName("btImport");
    newLayout->addWidget(fImport);
    halves->addWidget(newBox, 1);

    // Missing files.
    auto* missingBox = new QGroupBox(Translated("Missing Files"));
    missingBox->setObjectName("gbMissingFiles");
    auto* missingLayout = new QVBoxLayout(missingBox);
    fMissingView = new QListWidget;
    fMissingView->setObjectName("lvMissingFiles");
    fMissingView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fMissingView->setUniformItemSizes(true);
    missingLayout->addWidget(fMissingView, 1);
    fSelectAllMissing = new QCheckBox(Translated("Select all"));
    fSelectAllMissing->setObjectName("cbSelectAllMissing");
    fSelectAllMissing->setTristate(true);
    missingLayout->addWidget(fSelectAllMissing);
    fDelete =
        new QPushButton(ImageIcon("nuvola__16x16__actions__editdelete"), Translated("Delete Selected Items"));
    fDelete->setObjectName("btDelete");
    missingLayout->addWidget(fDelete);
    auto* fixBox = new QGroupBox(Translated("Fix Renamed File"));
    fixBox->setObjectName("gbFixRenamed");
    auto* fixLayout = new QVBoxLayout(fixBox);
    auto* fixText = new QLabel(Translated("In the lists above, select the old and new file names of a "
                                          "moved/renamed file, then click the button below:"));
    fixText->setWordWrap(true);
    fixLayout->addWidget(fixText);
    fFix = new QPushButton(ImageIcon("nuvola__16x16__actions__reload"), Translated("Fix Renamed File"));
    fFix->setObjectName("btFixRenamed");
    fixLayout->addWidget(fFix);
    missingLayout->addWidget(fixBox);
    halves->addWidget(missingBox, 1);

    // Status bar: message, detail and the progress of an import or delete.
    fStatus = new QStatusBar;
    fStatus->setObjectName("sbStatus");
    fStatus->setSizeGripEnabled(false);
    fMessage = new QLabel;
    fMessage->setObjectName("lbMessage");
    // The message takes the room the detail and the progress leave; the
    // detail shows a long folder or file name shortened in the middle.
    fMessage->setMinimumWidth(kWindowWidth - 420);
    fDetail = new QLabel;
    fDetail->setObjectName("lbDetail");
    // The message takes at least 800 - 420 = 380; with 200 here and 120 for the bar that makes 700
    // of the 800 pixels, leaving 100 for margins and spacing.
    fDetail->setFixedWidth(kDetailWidth);
    fProgress = new QProgressBar;
    fProgress->setObjectName("pbProgress");
    fProgress->setFixedWidth(120);
    fProgress->setTextVisible(false);
    fProgress->hide();
    fStatus->addWidget(fMessage, 1);
    fStatus->addWidget(fDetail);
    fStatus->addWidget(fProgress);
    layout->addWidget(fStatus);
    layout->setContentsMargins(6, 6, 6, 0);
    setFixedWidth(kWindowWidth);
    resize(kWindowWidth, 560);

    // Options as this storage was last imported into.
    IConfiguration& config = *iInstance->GetConfig();
    FillImportChoices(config, fSection, *iDatabase->GetFolders(true), *fType, *fFolder);

    // The buttons follow the selection however it changes, by mouse, by keyboard or through the
    // "Select all" boxes.
    connect(fNewView, &QListWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
    connect(fMissingView, &QListWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
    connect(fNewView, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* iItem) { ShowNewFileError(fNewView->row(iItem)); });
    // clicked reports the user's clicks and not setCheckState, so UpdateControls can set the box
    // without selecting anything.
    connect(fSelectAllNew, &QCheckBox::clicked, this, [this] { SelectAllClicked(fSelectAllNew, fNewView); });
    connect(fSelectAllMissing, &QCheckBox::clicked, this,
            [this] { SelectAllClicked(fSelectAllMissing, fMissingView); });
    connect(fImport, &QPushButton::clicked, this, GuardedSlot([this](bool) { ImportSelected(); }));
    connect(fDelete, &QPushButton::clicked, this, GuardedSlot([this](bool) { DeleteSelected(); }));
    connect(fFix, &QPushButton::clicked, this, GuardedSlot([this](bool) { FixRenamed(); }));
    UpdateControls();
}

// A window can be shown more than once, for example after being hidden; the scan belongs to the
// first time.
void TDBSyncForm::showEvent(QShowEvent* iEvent) {
    TBaseInstanceForm::showEvent(iEvent);
    if (!fFirstShow) return;
    fFirstShow = false;
    StartScan();
}

void TDBSyncForm::StartScan() {
    // The rows are read and the tree scanned on the worker; the window
    // stays responsive and shows how far it got.
    fMessage->setText(Translated(kSyncReading));
    fDetail->clear();
    fScanning = true;
    UpdateControls();
    // The first function runs on the worker, the second receives its end, with the exception if
    // there was one.
    fWorker.Start(
        "StorageScan",
        [this](TDBWorker& iWorker) {
            // Has to come before Scan, which compares against these rows. An exception here skips
            // the scan and arrives below as iError.
            fSync->ReadKnownFiles();
            fSync->Scan(iWorker.CancelFlag(), [this, &iWorker](const std::string& iFolder, int iNewCount) {
                // Widgets may be touched on the window's thread alone, so the update is posted.
                // The folder is copied into the closure because the reference need not outlive the
                // callback.
                iWorker.Post([this, folder = iFolder, iNewCount] {
                    fMessage->setText(Translated(kSyncScanning) + " " +
                                      Text(fmt::sprintf(_(kSyncNewCount), iNewCount)));
                    SetDetail(Text(EscapeControlCharacters(folder)));
                });
            });
        },
        [this](std::exception_ptr iError) {
            try {
                // Rethrown to get at the message; the return in the handler keeps ScanFinished
                // from filling the lists after a failure.
                if (iError) std::rethrow_exception(iError);
            } catch (const std::exception& e) {
                ScanFailed(e.what());
                return;
            }
            ScanFinished();
        });
}

void TDBSyncForm::ScanFailed(const std::string& iError) {
    // Without the rows there is nothing to compare: the scan does not run.
    fScanning = false;
    fMessage->clear();
    UpdateControls();
    // Comes last because the message is modal: by then the flag and the controls are back in their
    // idle state.
    ShowErrorMessage(iError);
}

// Shortens the text to 200 - 4 = 196 pixels and keeps the full text in the tooltip.
void TDBSyncForm::SetDetail(const QString& iText) {
    fDetail->setText(fDetail->fontMetrics().elidedText(iText, Qt::ElideMiddle, kDetailWidth - 4));
    fDetail->setToolTip(iText);
}

// Control characters are shown escaped, so a row's text is for display. Code that needs the real
// name takes it from fSync by row number.
void TDBSyncForm::FillView(QListWidget& ioView, const std::vector<std::string>& iNames) {
    ioView.clear();
    for (const std::string& name : iNames)
        ioView.addItem(Text(EscapeControlCharacters(name)));
}

void TDBSyncForm::ScanFinished() {
    FillView(*fNewView, fSync->NewFiles());
    // One empty text per new file. fErrorTexts runs parallel to fNewView and NewFiles, and an
    // entry has to leave all three together.
    fErrorTexts.assign(fSync->NewFiles().size(), std::string());
    std::vector<std::string> missing;
    for (const TStorageFile& file : fSync->MissingFiles())
        missing.push_back(file.Name);
    FillView(*fMissingView, missing);
    fMessage->setText(Text(fmt::sprintf(_(kSyncComplete), fNewView->count(), fMissingView->count())));
    // Folders that could not be read are named, so that their files are not taken for lost.
    const std::vector<std::string>& unreadable = fSync->UnreadableFolders();
    fDetail->setText(unreadable.empty()
                         ? QString()
                         : Text(fmt::sprintf(_(kSyncUnreadable), static_cast<int>(unreadable.size()))));
    QStringList names;
    for (const std::string& folder : unreadable)
        names << Text(EscapeControlCharacters(folder));
    fDetail->setToolTip(names.join('\n'));
    // Cleared after the lists are filled, so an UpdateControls set off by the filling still finds
    // the window busy.
    fScanning = false;
    UpdateControls();
}

// Derives the state of the controls from the three run flags and the two selections, and must be
// called after a change to either. Repairing a renamed file needs exactly one row selected in each
// list.
void TDBSyncForm::UpdateControls() {
    fUpdatingControls = true;
    const bool idle = !fScanning && !fImporting && !fDeleting;
    const auto showSelection = [](QCheckBox& iBox, const QListWidget& iView) {
        const int selected = static_cast<int>(iView.selectedItems().size());
        // Zero is tested first, so an empty list, where 0 also equals the count, reads as
        // unchecked. With five entries, none selected gives unchecked, three partial and five
        // checked.
        iBox.setCheckState(selected == 0               ? Qt::Unchecked
                           : selected == iView.count() ? Qt::Checked
                                                       : Qt::PartiallyChecked);
        return selected;
    };
    const int newSelected = showSelection(*fSelectAllNew, *fNewView);
    const int missingSelected = showSelection(*fSelectAllMissing, *fMissingView);
    fSelectAllNew->setEnabled(idle);
    fSelectAllMissing->setEnabled(idle);
    fImport->setEnabled(idle && newSelected > 0);
    fDelete->setEnabled(idle && missingSelected > 0);
    fFix->setEnabled(idle && newSelected == 1 && missingSelected == 1);
    // With the lists disabled the user cannot change the selection while a run is removing rows.
    fNewView->setEnabled(idle);
    fMissingView->setEnabled(idle);
    fUpdatingControls = false;
}

void TDBSyncForm::SelectAllClicked(QCheckBox* iBox, QListWidget* iView) {
    if (fUpdatingControls) return;
    // The click has advanced the box: unchecked clears, the others select every entry.
    if (iBox->checkState() == Qt::Unchecked)
        iView->clearSelection();
    else
        iView->selectAll();
    // Qt steps the box from unchecked to partial, to checked and back to unchecked. A click on an
    // unchecked box therefore lands on partial; after selectAll this call turns it into checked,
    // or back into unchecked if the list is empty.
    UpdateControls();
}

// Joins the one selected new name with the one selected missing item. No RemoveNew or
// RemoveMissing follows as in the other actions, so that the lists in fSync match the views
// afterwards rests on fSync->FixRenamed.
void TDBSyncForm::FixRenamed() {
    const std::vector<int> news = SelectedRows(*fNewView);
    const std::vector<int> missing = SelectedRows(*fMissingView);
    if (news.size() != 1 || missing.size() != 1) return;
    // Done before the views change: if it throws, both rows stay.
    fSync->FixRenamed(news[0], missing[0]);
    // takeItem gives up ownership of the item, so it has to be deleted here.
    delete fNewView->takeItem(news[0]);
    fErrorTexts.erase(fErrorTexts.begin() + news[0]);
    delete fMissingView->takeItem(missing[0]);
    UpdateControls();
}

void TDBSyncForm::DeleteSelected() {
    if (Running() || fScanning) return;
    // Collected before the start, the row for the window and the item for the worker, so the
    // worker need not read MissingFiles while DeleteResult shortens it.
    std::vector<std::pair<int, int>> rows; // row, item
    for (int row : SelectedRows(*fMissingView))
        rows.emplace_back(row, fSync->MissingFiles()[row].Item);
    if (rows.empty() || !ConfirmYesNo(_(kSyncDeleteQuestion), false)) return;
    fDeleting = true;
    fDone = 0;
    fRemoved = 0;
    UpdateControls();
    fMessage->setText(Translated(kSyncDeleting));
    fProgress->setRange(0, static_cast<int>(rows.size()));
    fProgress->setValue(0);
    fProgress->show();
    fWorker.Start(
        "StorageDelete",
        [this, rows](TDBWorker& iWorker) {
            for (const auto& [row, item] : rows) {
                // Looked at between items, so a deletion already begun is completed and reported.
                if (iWorker.Canceled()) break;
                fSync->DeleteItem(item);
                // Posted after DeleteItem has returned; an item whose deletion throws keeps its
                // row.
                iWorker.Post([this, row] { DeleteResult(row); });
            }
        },
        [this](std::exception_ptr iError) {
            // Runs after a failure as well, so the flag and the controls are reset before the
            // error is passed on.
            DeleteFinished();
            // A failed delete ends the run; the items before it are gone.
            if (iError) GuardGuiCall([&] { std::rethrow_exception(iError); });
        });
}

// Takes the row as numbered at the start of the run. With rows 2, 5 and 7 selected, the first goes
// at 2, the second at 5 - 1 = 4 and the third at 7 - 2 = 5. This holds because the results arrive
// in ascending order.
void TDBSyncForm::DeleteResult(int iRow) {
    // Rows before this one that were deleted have moved it up.
    const int row = iRow - fRemoved++;
    fSync->RemoveMissing(row);
    delete fMissingView->takeItem(row);
    fProgress->setValue(++fDone);
}

// fDone counts the deletions that were carried out, so the message is also right for a run that
// was cancelled or failed halfway.
void TDBSyncForm::DeleteFinished() {
    fDeleting = false;
    UpdateControls();
    fMessage->setText(Text(fmt::sprintf(_(kSyncDeleted), fDone)));
    fProgress->hide();
    // closeEvent turned the close away during the run; it is repeated now that fDeleting is
    // cleared.
    if (fCloseWhenDone) close();
}

void TDBSyncForm::ImportSelected() {
    if (Running() || fScanning) return;
    // Names are copied along with their rows, so the worker does not read NewFiles while
    // ImportResult takes entries out of it.
    std::vector<std::pair<int, std::string>> files;
    for (int row : SelectedRows(*fNewView))
        files.emplace_back(row, fSync->NewFiles()[row]);
    if (files.empty()) return;
    fImporting = true;
    fDone = 0;
    fErrors = 0;
    fRemoved = 0;
    fStarted = Now();
    TFileImportTasks tasks{fitKMD, fitTags, fitNativeTags, fitDuration, fitTilde};
    // Auto cue is the one task the user can leave out; the five above are part of each import.
    if (!fDisableAutoCue->isChecked()) tasks.Include(fitAutoCue);
    std::optional<TPlaylistItemType> type;
    // Index 0 sets no type. From 1 on the index is itself the value of the type, so the order of
    // the entries in the box must match the enumeration.
    if (fType->currentIndex() > 0) type = static_cast<TPlaylistItemType>(fType->currentIndex());
    // A box without a current entry reports -1 and leads to folder 0; otherwise the number is
    // taken from the entry's data.
    const int folder = fFolder->currentIndex() < 0 ? 0 : fFolder->currentData().toInt();
    UpdateControls();
    fProgress->setRange(0, static_cast<int>(files.size()));
    fProgress->setValue(0);
    fProgress->show();
    fWorker.Start(
        "StorageImport",
        [this, files, tasks, type, folder](TDBWorker& iWorker) {
            const int count = static_cast<int>(files.size());
            int position = 0;
            for (const auto& [row, name] : files) {
                if (iWorker.Canceled()) break;
                ++position;
                // Posted before the import, so the window names the file being worked on.
                iWorker.Post([this, row, position, count] { ImportProgress(row, position, count); });
                std::string error;
                // Caught per file: one that fails is reported and the run goes on, whereas a
                // failed delete ends its run.
                try {
                    fSync->ImportFile(name, tasks, type, folder);
                } catch (const std::exception& e) {
                    error = e.what();
                    // ImportResult takes an empty text for success, so an exception without a
                    // message needs some text of its own.
                    if (error.empty()) error = "?";
                }
                iWorker.Post([this, row, error] { ImportResult(row, error); });
            }
        },
        [this](std::exception_ptr) { ImportFinished(); });
}

// Shows the position, the errors so far and an estimate of the time left: one minute at file 4 of
// 10 gives 1 / 4 * 6 = 1.5 minutes, shown as 00:01:30. Positions start at 1, so the division has
// no zero case.
void TDBSyncForm::ImportProgress(int iRow, int iPosition, int iCount) {
    const TDateTime elapsed = Now() - fStarted;
    const TDateTime remaining = elapsed / iPosition * (iCount - iPosition);
    fMessage->setText(Text(
        fmt::sprintf(_(kSyncImporting), iPosition, iCount, fErrors, FormatDateTime("hh:nn:ss", remaining))));
    // iRow dates from the start of the run; files imported since have left the list and moved this
    // one up by fRemoved.
    const std::string& name = fSync->NewFiles()[iRow - fRemoved];
    // Keeps the part after the last slash, "a/b.mp3" giving "b.mp3". Without a slash rfind returns
    // npos, npos + 1 wraps to 0, and the whole name is shown.
    SetDetail(Text(EscapeControlCharacters(name.substr(name.rfind('/') + 1))));
}

// An imported file leaves the list, a failed one stays and is not counted in fRemoved. With rows
// 0, 1 and 2 and the second failing, row 0 goes at 0, row 1 is marked at 1 - 1 = 0 and row 2 goes
// at 2 - 1 = 1.
void TDBSyncForm::ImportResult(int iRow, const std::string& iError) {
    const int row = iRow - fRemoved;
    if (iError.empty()) {
        // The entry leaves fSync, the error texts and the view in one step, since all three are
        // addressed by the same row.
        fSync->RemoveNew(row);
        fErrorTexts.erase(fErrorTexts.begin() + row);
        delete fNewView->takeItem(row);
        ++fRemoved;
        ++fDone;
    } else {
        // Kept for ShowNewFileError, which a double click on the row calls.
        fErrorTexts[row] = iError;
        fNewView->item(row)->setIcon(ImageIcon(kErrorImage));
        ++fErrors;
    }
    // The bar counts the files handled, failed ones included, while fDone counts successes.
    fProgress->setValue(fProgress->value() + 1);
}

void TDBSyncForm::ImportFinished() {
    fImporting = false;
    UpdateControls();
    fMessage->setText(Text(fmt::sprintf(_(fWorker.Canceled() ? kSyncImportCanceled : kSyncImportComplete), fDone,
                                        fErrors, Elapsed(fStarted))));
    fDetail->clear();
    fProgress->hide();
    // The user has already asked to close, so the summary of errors is left out.
    if (fCloseWhenDone) {
        close();
        return;
    }
    if (fErrors > 0)
        ModalPrompts().ShowMessage({fmt::sprintf(_(kSyncImportErrors), fErrors),
                                    TPromptType::Warning,
                                    _("Warning"),
                                    0,
                                    0,
                                    {_("OK")}});
}

// A row outside the list, such as -1, gives an empty text, the same as a file without an error.
std::string TDBSyncForm::NewFileError(int iRow) const {
    return iRow >= 0 && iRow < static_cast<int>(fErrorTexts.size()) ? fErrorTexts[iRow] : std::string();
}

void TDBSyncForm::ShowNewFileError(int iRow) {
    const std::string error = NewFileError(iRow);
    if (error.empty()) return;
    ModalPrompts().ShowMessage(
        {fSync->NewFiles()[iRow] + ": " + error, TPromptType::Error, _("Error"), 0, 0, {_("OK")}});
}

// Returns at once; the run ends when the worker next looks at the flag, and its end handler then
// resets the window.
void TDBSyncForm::RequestCancel() {
    fWorker.Cancel();
}

// Escape during a run cancels it and leaves the window open; otherwise it closes the window. It is
// taken before the base class, where QDialog would turn it into reject.
void TDBSyncForm::keyPressEvent(QKeyEvent* iEvent) {
    if (iEvent->key() == Qt::Key_Escape) {
        if (Running())
            RequestCancel();
        else
            close();
        return;
    }
    TBaseInstanceForm::keyPressEvent(iEvent);
}

// Sent through close, so a rejection too waits for the worker and saves the preferences in
// closeEvent.
void TDBSyncForm::reject() {
    // Escape is handled above; the close box comes through closeEvent.
    close();
}

void TDBSyncForm::closeEvent(QCloseEvent* iEvent) {
    if (Running()) {
        // The run stops after its current file and then closes the window.
        RequestCancel();
        // Read by ImportFinished and DeleteFinished, which then call close again.
        fCloseWhenDone = true;
        iEvent->ignore();
        return;
    }
    // A scan under way stops; its results are not wanted any more.
    fWorker.Cancel();
    // The scan uses fSync and this, so the window must not go before the worker has ended.
    fWorker.Wait();
    WritePreferences();
    // Accepted as a plain window: the dialog's own handling would reject, which closes again.
    QWidget::closeEvent(iEvent);
}

// Keeps the type and the folder; the auto cue box is not stored and starts unticked in each
// window.
void TDBSyncForm::WritePreferences() {
    WriteImportChoices(*Instance()->GetConfig(), fSection, *fType, *fFolder);
}

// Opens the window and returns while its scan is under way, since show sets off showEvent.
QWidget* CreateStorageSyncWindow(QWidget* owner, const TRef<IKorvandiDB>& db,
                                 const TRef<IInstanceData>& instance, int storage) {
    auto* form = new TDBSyncForm(owner, storage, db, instance);
    // Qt deletes the form once it is closed, so the caller must neither delete it nor rely on the
    // pointer after that.
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Set before show, because changing the flags of a visible widget hides it.
    form->setWindowFlag(Qt::Window);
    form->setModal(false);
    form->show();
    return form;
}

} // namespace korvandi
