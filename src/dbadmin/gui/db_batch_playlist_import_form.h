#pragma once

// "Playlist Import": cuts the playlists the user loaded into consecutive hour
// playlists by a split rule and stores them from a chosen first slot on. The
// loaded playlists stay as they are; the outputs hold clones of their items.

#include <vector>

#include "database/korvandi_db.h"
#include "dbadmin/batch_playlist_split.h"
#include "gui/form_base.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class QToolButton;

namespace korvandi {

class TDBTextPlaylistTreeView;

inline constexpr const char* kBatchImportCaption = "Playlist Import";
inline constexpr const char* kPlaylistsLoadedText = "%d playlists have been loaded";
inline constexpr const char* kPlaylistsGeneratedText = "%d playlists have been generated";

class TDBBatchPlaylistImportForm final : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;

    // Raises EMessage "No playlists." for an empty list.
    TDBBatchPlaylistImportForm(QWidget* iOwner, int iCategory, TDateTime iSlot,
                               std::vector<TRef<IPlaylist>> iPlaylists, TRef<IKorvandiDB> iDatabase,
                               const TRef<IInstanceData>& iInstance);

    // The choices of the window.
    TSplitSettings Settings() const;
    int Category() const;
    const std::vector<TOutputPlaylistInfo>& Outputs() const { return fOutputs; }

    // "Apply/Generate": the outputs anew.
    void Generate();
    // "OK": the preferences, then the save loop; the window closes unless it was cancelled.
    void Save();
    void ShowInput(int iIndex);
    void ShowOutput(int iIndex);

    QLabel* LoadedLabel() const { return fLoaded; }
    QLabel* GeneratedLabel() const { return fGenerated; }
    QComboBox* InputCombo() const { return fInputCombo; }
    QComboBox* OutputCombo() const { return fOutputCombo; }
    QToolButton* InputPreviousButton() const { return fInputPrevious; }
    QToolButton* InputNextButton() const { return fInputNext; }
    QToolButton* OutputPreviousButton() const { return fOutputPrevious; }
    QToolButton* OutputNextButton() const { return fOutputNext; }
    QTabWidget* Pages() const { return fPages; }
    TDBTextPlaylistTreeView* InputView() const { return fInputView; }
    TDBTextPlaylistTreeView* OutputView() const { return fOutputView; }
    QDateEdit* FirstDayEdit() const { return fFirstDay; }
    QComboBox* HourCombo() const { return fHour; }
    QComboBox* CategoryCombo() const { return fCategory; }
    QComboBox* SplitCombo() const { return fSplit; }
    QTimeEdit* DurationEdit() const { return fDuration; }
    QLineEdit* TextEdit() const { return fText; }
    QPushButton* GenerateButton() const { return fGenerate; }
    QPushButton* OkButton() const { return fOk; }
    QPushButton* CancelButton() const { return fCancel; }

private:
    void UpdateSplitControls();

    TRef<IKorvandiDB> fDB;
    std::vector<TRef<IPlaylist>> fInputs;
    std::vector<TOutputPlaylistInfo> fOutputs;
    QLabel* fLoaded;
    QLabel* fGenerated;
    QTabWidget* fPages;
    QComboBox* fInputCombo;
    QToolButton* fInputPrevious;
    QToolButton* fInputNext;
    TDBTextPlaylistTreeView* fInputView;
    QComboBox* fOutputCombo;
    QToolButton* fOutputPrevious;
    QToolButton* fOutputNext;
    TDBTextPlaylistTreeView* fOutputView;
    QDateEdit* fFirstDay;
    QComboBox* fHour;
    QLabel* fCategoryLabel;
    QComboBox* fCategory;
    QComboBox* fSplit;
    QLabel* fDurationLabel;
    QTimeEdit* fDuration;
    QLabel* fTextLabel;
    QLineEdit* fText;
    QPushButton* fGenerate;
    QPushButton* fOk;
    QPushButton* fCancel;
};

} // namespace korvandi
