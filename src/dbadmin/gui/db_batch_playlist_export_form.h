#pragma once

// "Export Playlists": writes the stored hour playlists of a day range and a
// set of hours to one file each, through a playlist export filter, the file
// names made from a placeholder pattern.

#include <vector>

#include "database/korvandi_db.h"
#include "dbadmin/batch_playlist_split.h"
#include "gui/form_base.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvandi {

inline constexpr const char* kBatchExportCaption = "Export Playlists";
inline constexpr const char* kOutputFolderTitle = "Output folder";

class TDBBatchPlaylistExportForm final : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;

    TDBBatchPlaylistExportForm(QWidget* iOwner, int iCategory, TDateTime iSlot, TRef<IKorvandiDB> iDatabase,
                               const TRef<IInstanceData>& iInstance);

    // The choices of the window.
    TBatchExportSettings Settings() const;
    const std::vector<TExportFileFormat>& FileFormats() const { return fFormats; }

    // "Export": checks the choices, writes the files and closes; a failure
    // leaves the window open.
    void Export();
    // The day buttons.
    void SetToday();
    void SetTomorrow();
    void SetNextMonday();
    void SetOneDay();
    void SetOneWeek();
    void ChooseOutputFolder();

    QDateEdit* FirstDayEdit() const { return fFirstDay; }
    QDateEdit* LastDayEdit() const { return fLastDay; }
    QCheckBox* HourBox(int iHour) const { return fHours[iHour]; }
    QPushButton* NoneButton() const { return fNone; }
    QComboBox* CategoryCombo() const { return fCategory; }
    QLineEdit* OutputFolderEdit() const { return fOutputFolder; }
    QPushButton* BrowseButton() const { return fBrowse; }
    QLineEdit* FilenameFormatEdit() const { return fFilenameFormat; }
    QComboBox* FileFormatCombo() const { return fFileFormat; }
    QPushButton* ExportButton() const { return fExport; }
    QPushButton* CancelButton() const { return fCancel; }

private:
    void SetFirstDay(TDateTime iDay);

    TRef<IKorvandiDB> fDB;
    std::string fUniqueID;
    std::vector<TExportFileFormat> fFormats;
    QDateEdit* fFirstDay;
    QDateEdit* fLastDay;
    std::vector<QCheckBox*> fHours;
    QPushButton* fAll;
    QPushButton* fNone;
    QLabel* fCategoryLabel;
    QComboBox* fCategory;
    QLineEdit* fOutputFolder;
    QPushButton* fBrowse;
    QLineEdit* fFilenameFormat;
    QComboBox* fFileFormat;
    QPushButton* fExport;
    QPushButton* fCancel;
};

} // namespace korvandi
