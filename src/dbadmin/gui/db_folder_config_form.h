#pragma once

// "Folder Properties": the opener and closer jingles of a folder for the
// connection's station (dbadmin/db_folder_config.h), with every other setting
// of the folder kept as it is.

#include <QDialog>

#include "dbadmin/db_folder_config.h"

class QLineEdit;
class QPushButton;

namespace korvandi {

class IKorvandiDB;

inline constexpr const char* kFolderPropertiesCaption = "Folder Properties";
inline constexpr const char* kOpenerAndCloserGroup = "Opener and Closer";
inline constexpr const char* kOpenerJingleLabel = "Opener Jingle ID:";
inline constexpr const char* kCloserJingleLabel = "Closer Jingle ID:";
inline constexpr const char* kErrorRetrievingData = "Error retrieving data: %s";
inline constexpr const char* kErrorSavingData = "Error saving data: %s";

class TDBFolderConfigForm : public QDialog {
    Q_OBJECT
public:
    // Reads the folder's settings; a failure is shown and leaves OK disabled.
    TDBFolderConfigForm(QWidget* iOwner, IKorvandiDB& iDB, int iFolder);

    QLineEdit* OpenerEdit() const { return fOpener; }
    QLineEdit* CloserEdit() const { return fCloser; }
    QPushButton* OKButton() const { return fOK; }
    const TDBFolderConfig& Config() const { return fConfig; }

    // Stores the settings and closes; a failure is shown and the dialog stays open.
    void accept() override;

private:
    void Load();

    IKorvandiDB& fDB;
    int fFolder;
    TDBFolderConfig fConfig;
    QLineEdit* fOpener = nullptr;
    QLineEdit* fCloser = nullptr;
    QPushButton* fOK = nullptr;
};

// Shows the folder's properties modally; true after OK.
bool ExecuteFolderConfigDialog(QWidget* iOwner, IKorvandiDB& iDB, int iFolder);

} // namespace korvandi
