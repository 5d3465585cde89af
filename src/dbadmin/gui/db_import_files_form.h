#pragma once

// "Import Files": copies audio files into a storage's import folder and adds
// the copies as items. The files and folders handed over are walked on a
// worker into the preview "Files to import"; "OK" copies and registers them
// from the front on it, and a failed file stops the run with the question
// whether to skip it. Several may be open at a time.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "database/korvandi_db.h"
#include "dbadmin/db_worker.h"
#include "dbadmin/storage_import_files.h"
#include "gui/form_base.h"

class QComboBox;
class QPushButton;

namespace korvandi {

class TTextPlaylistTreeView;

inline constexpr const char* kImportFilesCaption = "Import Files";
inline constexpr const char* kImportItemError = "Error importing item \"%s\": %s. Skip item and continue?";
inline constexpr const char* kDefaultStorageKey = "DefaultStorage";

class TDBImportFilesForm final : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;
    using TOnClosed = std::function<void(bool iImportedAnything)>;

    // iTargetFolder: the folder the items go to, -1 for the one last chosen.
    TDBImportFilesForm(QWidget* iOwner, int iTargetFolder, const std::vector<std::string>& iPaths,
                       const TRef<IKorvandiDB>& iDatabase, const TRef<IInstanceData>& iInstance,
                       TOnClosed iOnClosed);

    const TRef<IPlaylist>& Preview() const { return fPreview; }
    const std::vector<TImportStorage>& Storages() const { return fStorages; }
    bool ScanFinished() const { return fScanFinished; }
    bool Importing() const { return fImporting; }
    // "OK" and "Cancel", as clicked.
    void StartImport();
    void CancelClicked();

    QComboBox* TypeBox() const { return fType; }
    QComboBox* FolderBox() const { return fFolder; }
    QComboBox* StorageBox() const { return fStorage; }
    QPushButton* OkButton() const { return fOk; }
    QPushButton* CancelButton() const { return fCancelButton; }

protected:
    void showEvent(QShowEvent* iEvent) override;
    void closeEvent(QCloseEvent* iEvent) override;
    void reject() override;

private:
    void ScanDone();
    void ImportDone(std::optional<TStorageImportFailure> iFailure);
    void UpdateOK();
    void WritePreferences();

    TRef<IKorvandiDB> fDatabase;
    std::string fSection;
    int fTargetFolder;
    std::deque<std::string> fQueue;
    std::vector<TImportStorage> fStorages;
    TRef<IPlaylist> fPreview;
    TOnClosed fOnClosed;

    TTextPlaylistTreeView* fView;
    QComboBox* fType;
    QComboBox* fFolder;
    QComboBox* fStorage;
    QPushButton* fOk;
    QPushButton* fCancelButton;

    bool fFirstShow = true;
    bool fScanFinished = false;
    bool fImporting = false;
    bool fImportedAnything = false;
    bool fClosing = false;
    // The reading of the files, then each import run. Declared last, so that it
    // goes first: its destructor cancels and waits for the run before the rest goes.
    TDBWorker fWorker{"TDBImportFilesForm"};
};

} // namespace korvandi
