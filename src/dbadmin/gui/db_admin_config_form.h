#pragma once

// The administration dialog "Database Configuration" over TDBAdministration
// (dbadmin/db_administration.h): pages "Storages", "Stations", "Playlist
// Categories" and "Mini Scheduler". The base form holds everything; the
// back ends differ only in the storage buttons: the local mode's "Add..."
// and "Change..." pick a folder, the network mode's "Add..." and "Edit..."
// open the storage dialog with this computer's local folder.
//
// Station and storage changes are written at once; categories and the
// generator settings by OK, which stays open and shows the error when the
// categories cannot be saved.

#include <functional>
#include <memory>

#include <QDialog>

#include "config_gui/folder_chooser.h"
#include "dbadmin/db_administration.h"

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvandi {

class TAdminStoragesEditForm;

inline constexpr const char* kDBAdminCaption = "Database Configuration";

class TBaseDBAdminConfigForm : public QDialog {
    Q_OBJECT
public:
    TBaseDBAdminConfigForm(QWidget* iOwner, IKorvandiDB& iDatabase);
    ~TBaseDBAdminConfigForm() override;

    TDBAdministration& Model() { return *fModel; }
    // Replaces the desktop's folder dialog (tests).
    void SetFolderChooser(TFolderChooser iChooser) { fChooseFolder = std::move(iChooser); }

    // Stations.
    void AddStation();
    void RemoveStation();
    void RenameStation();
    // Storages: "Remove", and the back end's "Add..." and third button.
    void RemoveStorage();
    virtual void AddStorage() = 0;
    virtual void ThirdStorageCommand() = 0;
    // OK: saves, tells of a needed restart and closes; a failure is shown
    // and the dialog stays open.
    void OkClick();

    QTabWidget* Pages() const { return fPages; }
    QTreeWidget* StorageList() const { return fStorages; }
    QPushButton* AddStorageButton() const { return fAddStorage; }
    QPushButton* RemoveStorageButton() const { return fRemoveStorage; }
    QPushButton* ThirdStorageButton() const { return fThirdStorage; }
    QTreeWidget* StationList() const { return fStations; }
    QPushButton* AddStationButton() const { return fAddStation; }
    QPushButton* RemoveStationButton() const { return fRemoveStation; }
    QPushButton* RenameStationButton() const { return fRenameStation; }
    QTreeWidget* CategoryList() const { return fCategories; }
    QGroupBox* SettingsGroup() const { return fSettingsGroup; }
    QSpinBox* SettingEdit(size_t iIndex) const { return fSettingEdits.at(iIndex); }
    QListWidget* OptionsList() const { return fOptions; }
    QPushButton* OkButton() const { return fOk; }
    QPushButton* CancelButton() const { return fCancel; }

protected:
    // Fills the storage list, the storage of iNumber focused when given.
    void RefreshStorages(int iNumber = 0);
    // The number of the focused storage; 0 without one.
    int FocusedStorage() const;
    QString FocusedStorageFolder() const;
    TFolderChooser& ChooseFolder() { return fChooseFolder; }

private:
    QWidget* NewStoragesPage();
    QWidget* NewStationsPage();
    QWidget* NewCategoriesPage();
    QWidget* NewSchedulerPage();
    void FillStations();
    void UpdateStationButtons();
    void StationEdited(QTreeWidgetItem* iItem, int iColumn);
    void ShowCategoryRow(QTreeWidgetItem& iItem, int iNumber);
    void CategoryEdited(QTreeWidgetItem* iItem, int iColumn);
    void OptionsChanged();

    std::unique_ptr<TDBAdministration> fModel;
    TFolderChooser fChooseFolder;
    // Set while the lists are filled, so their change signals do not write.
    bool fFilling = false;
    QTabWidget* fPages = nullptr;
    QTreeWidget* fStorages = nullptr;
    QPushButton* fAddStorage = nullptr;
    QPushButton* fRemoveStorage = nullptr;
    QPushButton* fThirdStorage = nullptr;
    QTreeWidget* fStations = nullptr;
    QPushButton* fAddStation = nullptr;
    QPushButton* fRemoveStation = nullptr;
    QPushButton* fRenameStation = nullptr;
    QTreeWidget* fCategories = nullptr;
    QGroupBox* fSettingsGroup = nullptr;
    std::array<QSpinBox*, kGeneratorSettings.size()> fSettingEdits{};
    QListWidget* fOptions = nullptr;
    QPushButton* fOk = nullptr;
    QPushButton* fCancel = nullptr;
};

// The local mode: the storages are folders picked directly.
class TLiteDBAdminConfigForm final : public TBaseDBAdminConfigForm {
    Q_OBJECT
public:
    TLiteDBAdminConfigForm(QWidget* iOwner, IKorvandiDB& iDatabase);
    // "Add...": a folder as a new storage.
    void AddStorage() override;
    // "Change...": a new folder for the focused storage.
    void ThirdStorageCommand() override;
};

// The network mode: the storage dialog, with this computer's local folder.
class TProDBAdminConfigForm final : public TBaseDBAdminConfigForm {
    Q_OBJECT
public:
    // Runs the storage dialog; true after OK.
    using TStorageDialogRunner = std::function<bool(TAdminStoragesEditForm&)>;

    TProDBAdminConfigForm(QWidget* iOwner, IKorvandiDB& iDatabase);
    // Replaces the modal run of the storage dialog (tests).
    void SetStorageDialogRunner(TStorageDialogRunner iRunner) { fRunStorageDialog = std::move(iRunner); }
    // "Add...": the storage dialog captioned "Add Storage", empty.
    void AddStorage() override;
    // "Edit..." (and a double click): the focused storage in the storage dialog.
    void ThirdStorageCommand() override;

private:
    TStorageDialogRunner fRunStorageDialog;
};

} // namespace korvandi
