#pragma once

// "Synchronize Storage": one storage's folder tree against its rows in the
// database. Shown, it reads the rows and scans the tree on a thread of its
// own, then lists the new and the missing files. New files are added as
// items, the items of missing files deleted, and a renamed file repaired.
// Imports and deletes run on a worker whose progress comes back to this
// window; Escape cancels them after the current file, and closing the window
// while one runs cancels it and closes once the current file is done.

#include <memory>

#include <QString>

#include "database/korvandi_db.h"
#include "dbadmin/db_worker.h"
#include "dbadmin/storage_sync.h"
#include "gui/form_base.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace korvandi {

inline constexpr const char* kSyncCaption = "Synchronize Storage";
inline constexpr const char* kSyncReading = "Reading current file names from database...";
inline constexpr const char* kSyncScanning = "Scanning...";
inline constexpr const char* kSyncNewCount = "(%d new files)";
inline constexpr const char* kSyncComplete = "Scan complete, %d files are new, %d are missing.";
inline constexpr const char* kSyncUnreadable = "%d folders could not be read";
inline constexpr const char* kSyncDeleteQuestion = "Delete selected items? This cannot be undone.";
inline constexpr const char* kSyncDeleting = "Deleting...";
inline constexpr const char* kSyncDeleted = "%d items deleted";
inline constexpr const char* kSyncImporting =
    "Importing file %d of %d (%d errors). Estimated time remaining: %s";
inline constexpr const char* kSyncImportCanceled =
    "Import canceled. %d files were imported (%d errors) in %s.";
inline constexpr const char* kSyncImportComplete =
    "Import complete. %d files were imported (%d errors) in %s.";
inline constexpr const char* kSyncImportErrors =
    "%d errors were found during import. Double-click a file which caused errors to see the error message.";

class TDBSyncForm final : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;

    // Raises EMessage for a storage that is not a folder.
    TDBSyncForm(QWidget* iOwner, int iStorage, const TRef<IKorvandiDB>& iDatabase,
                const TRef<IInstanceData>& iInstance);

    TStorageSync& Sync() { return *fSync; }
    bool Scanning() const { return fScanning; }
    bool Running() const { return fImporting || fDeleting; }

    // The buttons' actions, as clicked.
    void ImportSelected();
    void DeleteSelected();
    void FixRenamed();
    void RequestCancel();
    // The error text kept on a new file after a failed import.
    std::string NewFileError(int iRow) const;

    QListWidget* NewFilesView() const { return fNewView; }
    QListWidget* MissingFilesView() const { return fMissingView; }
    QCheckBox* SelectAllNew() const { return fSelectAllNew; }
    QCheckBox* SelectAllMissing() const { return fSelectAllMissing; }
    QComboBox* TypeBox() const { return fType; }
    QComboBox* FolderBox() const { return fFolder; }
    QPushButton* ImportButton() const { return fImport; }
    QPushButton* DeleteButton() const { return fDelete; }
    QPushButton* FixButton() const { return fFix; }
    QLabel* MessagePanel() const { return fMessage; }
    QProgressBar* ProgressBar() const { return fProgress; }

protected:
    void showEvent(QShowEvent* iEvent) override;
    void closeEvent(QCloseEvent* iEvent) override;
    void keyPressEvent(QKeyEvent* iEvent) override;
    void reject() override;

private:
    void StartScan();
    void ScanFinished();
    void ScanFailed(const std::string& iError);
    void UpdateControls();
    void SelectAllClicked(QCheckBox* iBox, QListWidget* iView);
    void ShowNewFileError(int iRow);
    void ImportProgress(int iRow, int iPosition, int iCount);
    void ImportResult(int iRow, const std::string& iError);
    void ImportFinished();
    void DeleteResult(int iRow);
    void DeleteFinished();
    void WritePreferences();
    void SetDetail(const QString& iText);
    // Fills a view from a list of names, control characters and bytes that
    // are not UTF-8 shown escaped.
    static void FillView(QListWidget& ioView, const std::vector<std::string>& iNames);

    TRef<IKorvandiDB> fDatabase;
    std::unique_ptr<TStorageSync> fSync;
    std::string fSection;

    QListWidget* fNewView;
    QListWidget* fMissingView;
    QCheckBox* fSelectAllNew;
    QCheckBox* fSelectAllMissing;
    QGroupBox* fOptions;
    QCheckBox* fDisableAutoCue;
    QComboBox* fType;
    QComboBox* fFolder;
    QPushButton* fImport;
    QPushButton* fDelete;
    QPushButton* fFix;
    QStatusBar* fStatus;
    QLabel* fMessage;
    QLabel* fDetail;
    QProgressBar* fProgress;

    bool fFirstShow = true;
    bool fScanning = false;
    bool fImporting = false;
    bool fDeleting = false;
    bool fUpdatingControls = false;
    bool fCloseWhenDone = false;
    // A run's counts and its start on the process clock.
    int fDone = 0;
    int fErrors = 0;
    int fRemoved = 0;
    TDateTime fStarted = 0;
    std::vector<std::string> fErrorTexts; // per new file, "" without an error
    // The scan, then each import or delete. Declared last, so that it goes
    // first: its destructor cancels and waits for the run before the rest goes.
    TDBWorker fWorker{"TDBSyncForm"};
};

} // namespace korvandi
