/*
 * Scans the given paths into a preview playlist, then imports the listed items into the chosen
 * storage, using one worker for both jobs. The worker never changes fPreview itself but posts each
 * addition and removal to the GUI thread. fScanFinished and fImporting decide when an import may
 * start. Each run ends in ImportDone, which closes the window or asks about a failed item and
 * starts another run with the rest. Closing during a run only cancels it; the window goes when the
 * run has ended.
 */
#include "dbadmin/gui/db_import_files_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "dbadmin/gui/db_combo_fillers.h"
#include "dbadmin/gui/db_sync_form.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/playlist_dialogs.h"
#include "gui/qt_text.h"
#include "gui/text_playlist_view.h"

namespace korvandi {

namespace {


} // namespace

const TDBImportFilesForm::TClass TDBImportFilesForm::Class("TDBImportFilesForm");

TDBImportFilesForm::TDBImportFilesForm(QWidget* iOwner, int iTargetFolder,
                                       const std::vector<std::string>& iPaths,
                                       const TRef<IKorvandiDB>& iDatabase,
                                       const TRef<IInstanceData>& iInstance, TOnClosed iOnClosed)
    : TBaseInstanceForm(Class, iOwner, iInstance), fDatabase(iDatabase),
      fSection(fmt::sprintf(kImportFilesSection, iDatabase->GetUniqueID())), fTargetFolder(iTargetFolder),
      fQueue(iPaths.begin(), iPaths.end()), fStorages(ReadImportStorages(*iDatabase)),
      fPreview(iInstance->GetFactory()->CreatePlaylist()), fOnClosed(std::move(iOnClosed)) {
    setObjectName("TDBImportFilesForm");
    setWindowTitle(Translated(kImportFilesCaption));
    // Resized from the border; a grip in the corner would cover the buttons.
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    auto* filesBox = new QGroupBox(Translated("Files to import"));
    filesBox->setObjectName("gbFiles");
    auto* filesLayout = new QVBoxLayout(filesBox);
    fView = new TTextPlaylistTreeView(filesBox, fPreview, iInstance);
    fView->setObjectName("tvFiles");
    fView->SetOptions({});
    fView->setColumnHidden(tpcTime, true);
    filesLayout->addWidget(fView);
    layout->addWidget(filesBox, 1);

    auto* optionsBox = new QGroupBox(Translated("Import Options"));
    optionsBox->setObjectName("gbOptions");
    auto* options = new QFormLayout(optionsBox);
    fType = new QComboBox;
    fType->setObjectName("cbItemType");
    fFolder = new QComboBox;
    fFolder->setObjectName("cbFolder");
    fStorage = new QComboBox;
    fStorage->setObjectName("cbStorage");
    options->addRow(Translated("Set type to:"), fType);
    options->addRow(Translated("Add to folder:"), fFolder);
    options->addRow(Translated("Copy into storage:"), fStorage);
    layout->addWidget(optionsBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    fOk = new QPushButton(Translated("OK"));
    fOk->setObjectName("btOK");
    fOk->setDefault(true);
    fCancelButton = new QPushButton(Translated("Cancel"));
    fCancelButton->setObjectName("btCancel");
    buttons->addWidget(fOk);
    buttons->addWidget(fCancelButton);
    layout->addLayout(buttons);
    resize(640, 480);

    IConfiguration& config = *iInstance->GetConfig();
    FillImportChoices(config, fSection, *iDatabase->GetFolders(true), *fType, *fFolder, iTargetFolder);
    const int storage = config.ReadInteger(kPreferencesCategory, fSection, kDefaultStorageKey, -1);
    // The entries must stay in the order of fStorages, because StartImport uses the box's index to
    // pick from that vector.
    for (const TImportStorage& entry : fStorages)
        fStorage->addItem(Text(entry.Name), entry.Number);
    // findData gives -1 if the remembered storage no longer exists, and the maximum turns that
    // into the first entry. Without storages nothing is selected, which keeps OK disabled.
    fStorage->setCurrentIndex(fStorages.empty() ? -1 : std::max(0, fStorage->findData(storage)));

    connect(fOk, &QPushButton::clicked, this, GuardedSlot([this](bool) { StartImport(); }));
    connect(fCancelButton, &QPushButton::clicked, this, GuardedSlot([this](bool) { CancelClicked(); }));
    connect(fStorage, &QComboBox::currentIndexChanged, this, [this] { UpdateOK(); });
    UpdateOK();
}

void TDBImportFilesForm::showEvent(QShowEvent* iEvent) {
    TBaseInstanceForm::showEvent(iEvent);
    // A window can be shown more than once; a second scan would list the files again.
    if (!fFirstShow) return;
    fFirstShow = false;
    // Returning before the scan leaves fScanFinished false, so OK stays disabled for the life of
    // this window.
    if (fStorages.empty()) {
        ModalPrompts().ShowMessage(
            {_(kNoImportStorages), TPromptType::Information, _(kImportFilesCaption), 0, 0, {_("OK")}});
        return;
    }
    // The files are read on the worker; the preview, which the window
    // shows, takes them on the GUI thread.
    fWorker.Start(
        "ImportFilesScan",
        [this](TDBWorker& iWorker) {
            CollectImportFiles(*Instance(), fQueue, kAllImportTasks, iWorker.CancelFlag(),
                               [this, &iWorker](const TRef<IPlaylistItem>& iItem) {
                                   // The item is captured by value, since the posted call may run
                                   // after the callback's reference has gone.
                                   iWorker.Post([this, iItem] { fPreview->Add(iItem); });
                               });
        },
        [this](std::exception_ptr iError) {
            // Runs after a failed scan too, so the files found before the error can still be
            // imported.
            ScanDone();
            if (iError) GuardGuiCall([&] { std::rethrow_exception(iError); });
        });
}

void TDBImportFilesForm::ScanDone() {
    fScanFinished = true;
    UpdateOK();
}

void TDBImportFilesForm::UpdateOK() {
    fOk->setEnabled(fScanFinished && fPreview->GetCount() > 0 && fStorage->currentIndex() >= 0 &&
                    !fImporting);
}

void TDBImportFilesForm::StartImport() {
    // Repeats the conditions of UpdateOK, as this method is also called directly and from
    // ImportDone, not just by the button.
    if (!fScanFinished || fImporting || fStorage->currentIndex() < 0 || fPreview->GetCount() == 0) return;
    std::optional<TPlaylistItemType> type;
    // Index 0 leaves the type unset. Other indexes are cast straight to the enum, index 2 to the
    // value 2, so the order of the box must match TPlaylistItemType.
    if (fType->currentIndex() > 0) type = static_cast<TPlaylistItemType>(fType->currentIndex());
    const int folder = fFolder->currentIndex() < 0 ? 0 : fFolder->currentData().toInt();
    const TStorageImportSettings options =
        ImportSettings(*fDatabase, fStorages[fStorage->currentIndex()], type, folder);
    // The worker imports copies of what the preview holds now, so the items
    // the view shows change only on the GUI thread: each one whose copy was
    // stored leaves the preview there.
    std::vector<TRef<IPlaylistItem>> originals;
    std::vector<TRef<IPlaylistItem>> items;
    for (int i = 0; i < fPreview->GetCount(); ++i) {
        originals.push_back(fPreview->GetItem(i));
        items.push_back(Required<IPlaylistItem>(originals.back()->Clone()));
    }
    // Finds the preview item for a copy by object identity, using the same position in both
    // vectors. The lambda holds its own vectors of references, so it still works on the worker
    // after StartImport has returned.
    const auto originalOf = [originals, items](const TRef<IPlaylistItem>& iCopy) {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].Get() == iCopy.Get()) return originals[i];
        return iCopy;
    };
    fImporting = true;
    UpdateOK();
    // Shared by the run and its completion handler, both of which outlive this call. It stays
    // empty if no item failed.
    auto failure = std::make_shared<std::optional<TStorageImportFailure>>();
    fWorker.Start(
        "ImportFiles",
        [this, options, items, failure, originalOf](TDBWorker& iWorker) {
            *failure = RunFileImport(*fDatabase, *Instance(), items, options, iWorker.CancelFlag(),
                                     [this, &iWorker, originalOf](const TRef<IPlaylistItem>& iItem) {
                                         iWorker.Post([this, item = originalOf(iItem)] {
                                             fPreview->Remove(item);
                                             // Set with each stored file, so the owner learns of
                                             // the import even if the run is canceled later.
                                             fImportedAnything = true;
                                         });
                                     });
            // Swaps the copy for the original, because skipping removes this very object from the
            // preview.
            if (*failure) failure->value().Item = originalOf(failure->value().Item);
        },
        [this, failure](std::exception_ptr iError) {
            if (iError) {
                try {
                    std::rethrow_exception(iError);
                } catch (const std::exception& e) {
                    // A failure of the database itself names no file: the first one left.
                    if (!*failure && fPreview->GetCount() > 0)
                        *failure = TStorageImportFailure{fPreview->GetItem(0), e.what()};
                }
            }
            ImportDone(*failure);
        });
}

void TDBImportFilesForm::ImportDone(std::optional<TStorageImportFailure> iFailure) {
    // Cleared before anything else: while it is set, StartImport returns at once and closeEvent
    // refuses to close.
    fImporting = false;
    UpdateOK();
    // Tested before the failure, so a canceled run asks no question.
    if (fWorker.Canceled()) {
        if (fClosing) close();
        return;
    }
    if (iFailure) {
        const int answer = ModalPrompts().ShowMessage(
            {fmt::sprintf(_(kImportItemError), iFailure->Item->GetTitle(), iFailure->Message),
             TPromptType::Confirmation,
             _("Confirmation"),
             1,
             0,
             {_("Skip"), _("Cancel")}});
        // 0 is "Skip", the first button. If the first of three remaining items failed, it is
        // removed and a new run starts with fresh copies of the other two, reading the option
        // boxes again; if it was the last item, the window closes. With any other answer the
        // window stays open and the item stays listed, so OK tries it again.
        if (answer == 0) {
            fPreview->Remove(iFailure->Item);
            if (fPreview->GetCount() > 0)
                StartImport();
            else
                close();
        }
        return;
    }
    close();
}

void TDBImportFilesForm::CancelClicked() {
    fWorker.Cancel();
    close();
}

// Escape arrives here. Going through close() makes closeEvent stop the worker, save the choices
// and notify the owner.
void TDBImportFilesForm::reject() {
    CancelClicked();
}

void TDBImportFilesForm::closeEvent(QCloseEvent* iEvent) {
    if (fImporting) {
        // The run stops after its current file and then closes the window.
        fWorker.Cancel();
        fClosing = true;
        iEvent->ignore();
        return;
    }
    // A reading of the files under way stops.
    fWorker.Cancel();
    // The scan uses fQueue and posts to this window, so it must have ended before the window can
    // be deleted.
    fWorker.Wait();
    WritePreferences();
    if (fOnClosed) {
        // Moved out and cleared before the call, so the owner is notified once even if another
        // close event follows.
        TOnClosed onClosed = std::move(fOnClosed);
        fOnClosed = nullptr;
        onClosed(fImportedAnything);
    }
    // Accepted as a plain window: the dialog's own handling would reject, which closes again.
    QWidget::closeEvent(iEvent);
}

void TDBImportFilesForm::WritePreferences() {
    IConfiguration& config = *Instance()->GetConfig();
    WriteImportChoices(config, fSection, *fType, *fFolder);
    // Stores the storage's number, not its index, so the choice is found again when the list has
    // changed. With nothing selected, the earlier preference stays.
    if (fStorage->currentIndex() >= 0)
        config.WriteInteger(kPreferencesCategory, fSection, kDefaultStorageKey, fStorage->currentData().toInt());
}

QWidget* CreateImportFilesWindow(QWidget* owner, const TRef<IKorvandiDB>& db,
                                 const TRef<IInstanceData>& instance, int targetFolder,
                                 const std::vector<std::string>& paths,
                                 std::function<void(bool importedAnything)> onClosed) {
    auto* form = new TDBImportFilesForm(owner, targetFolder, paths, db, instance, std::move(onClosed));
    // The window deletes itself on closing, so the returned pointer is valid only until then.
    // Showing it starts the scan, and this function returns without waiting for it.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowFlag(Qt::Window);
    form->setModal(false);
    form->show();
    return form;
}

} // namespace korvandi
