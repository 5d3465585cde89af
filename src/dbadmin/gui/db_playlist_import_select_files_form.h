#pragma once

// "Import Playlist Contents": the files that describe whole schedules and the
// hour-playlist import filter that reads them.

#include <string>
#include <vector>

#include "core/base/strings_adapter.h"
#include "database/exchange/db_exchange.h"
#include "gui/form_base.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace korvandi {

inline constexpr const char* kImportSelectFilesCaption = "Import Playlist Contents";

class TDBPlaylistImportSelectFilesForm final : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;

    TDBPlaylistImportSelectFilesForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    // "Select...": the open dialog over the filters of every registered
    // hour-playlist import filter.
    void SelectFiles();
    // The chosen files, a new list.
    TRef<IStrings> Files() const;
    // A new instance of the filter behind the chosen filter line; null before a choice.
    TRef<IDBPlaylistImporter> CreateImporter() const;

    QListWidget* FileList() const { return fFiles; }
    QLabel* FileFormatLabel() const { return fFormat; }
    QPushButton* SelectButton() const { return fSelect; }
    QPushButton* OkButton() const { return fOk; }
    QPushButton* CancelButton() const { return fCancel; }

private:
    // One line of the open dialog's filter.
    struct TFilterLine {
        std::string Description;
        std::string Pattern;
        TRef<IFactoryClass> Class;
    };
    std::vector<TFilterLine> fLines;
    int fChosenLine = -1;
    QListWidget* fFiles;
    QLabel* fFormat;
    QPushButton* fSelect;
    QPushButton* fOk;
    QPushButton* fCancel;
};

} // namespace korvandi
