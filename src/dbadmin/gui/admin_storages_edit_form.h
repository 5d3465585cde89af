#pragma once

// The storage dialog of the network mode's administration: name,
// description and default location shared by every computer, this
// computer's local folder in place of the location, and the import folder
// below the local folder (or else the default location). Only an
// administrator edits the shared fields; the local folder is every user's.

#include <QDialog>

#include "config_gui/folder_chooser.h"
#include "dbadmin/db_administration.h"

class QLineEdit;
class QPushButton;

namespace korvandi {

inline constexpr const char* kEditStorageCaption = "Edit Storage";
inline constexpr const char* kAddStorageCaption = "Add Storage";

class TAdminStoragesEditForm final : public QDialog {
    Q_OBJECT
public:
    TAdminStoragesEditForm(QWidget* iOwner, bool iAdmin, TFolderChooser iChooseFolder);

    void SetFields(const TDBStorageFields& iFields);
    TDBStorageFields Fields() const;

    // The "..." buttons.
    void ChooseDefaultLocation();
    void ChooseLocalFolder();
    void ChooseImportFolder();

    QLineEdit* NameEdit() const { return fName; }
    QLineEdit* DescriptionEdit() const { return fDescription; }
    QLineEdit* DefaultLocationEdit() const { return fDefaultLocation; }
    QLineEdit* LocalFolderEdit() const { return fLocalFolder; }
    QLineEdit* ImportFolderEdit() const { return fImportFolder; }
    QPushButton* DefaultLocationButton() const { return fDefaultLocationButton; }
    QPushButton* OkButton() const { return fOk; }

private:
    void UpdateOk();

    TFolderChooser fChooseFolder;
    QLineEdit* fName;
    QLineEdit* fDescription;
    QLineEdit* fDefaultLocation;
    QLineEdit* fLocalFolder;
    QLineEdit* fImportFolder;
    QPushButton* fDefaultLocationButton;
    QPushButton* fLocalFolderButton;
    QPushButton* fImportFolderButton;
    QPushButton* fOk;
};

} // namespace korvandi
