#pragma once

// The mixdown window ("Mixdown"): renders a playlist into one audio file,
// with a cue sheet beside it when asked. The rendering is TMixdown's (the
// audio tools); the window edits its settings (output file and format, the
// regions mixed, the cue sheet's item types), starts and stops it and shows
// its progress. TMixdownModule::ShowMixdown runs it modally through the show
// procedure InstallMixdownWindow sets.
//
// The mixdown reports the item that starts and its end on the dispatcher's
// thread; both reach the window as messages posted to its own queue, which
// the GUI thread serves, so the window is touched on the GUI thread only.
// While a mixdown runs a 100 ms timer shows the time reached.

#include <memory>
#include <string>

#include "gui/form_base.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace korvandi {

class IMainThreadWindow;
class TMixdown;

// The title of an item that starts, posted by the mixdown to its window.
inline constexpr const char* kMsgMixdownTitle = "MIXDOWN_TITLE";
inline constexpr const char* kSelectOutputFileTitle = "Select Output File";
// The save dialog's filter: the extension in upper case, then twice as it is.
inline constexpr const char* kMixdownFileFilter = "%s files (*.%s)|*.%s";
inline constexpr int kMixdownTimerMs = 100;

class TBassMixdownForm : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;

    // The settings are the mixdown's (loaded by its module before and saved
    // after the window).
    TBassMixdownForm(QWidget* iOwner, TMixdown& ioMixdown);
    // Stops a mixdown that still runs.
    ~TBassMixdownForm() override;

    QTabWidget* Pages() const { return fPages; }
    QLabel* FormatLabel() const { return fFormat; }
    QLineEdit* FileNameEdit() const { return fFileName; }
    QPushButton* ChangeButton() const { return fChange; }
    QPushButton* SelectButton() const { return fSelect; }
    QListWidget* RegionList() const { return fRegions; }
    QCheckBox* CueSheetBox() const { return fCueSheet; }
    QListWidget* ItemTypeList() const { return fItemTypes; }
    QLabel* TitleLabel() const { return fTitle; }
    QLabel* PositionLabel() const { return fPosition; }
    QProgressBar* Progress() const { return fProgress; }
    QPushButton* StartButton() const { return fStart; }
    QPushButton* CloseButton() const { return fClose; }
    bool Running() const;

    // "Change...": the format's dialog; after OK the summary and the file
    // name's extension follow the new format.
    void ChangeFormat();
    // "Select...": the save dialog for the output file.
    void SelectFile();
    // "Start" / "Stop".
    void StartStop();
    // The timer: progress bar and position from the time the mixdown reached.
    void TimerTick();

    // Refused while a mixdown runs.
    void reject() override;

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void closeEvent(QCloseEvent* iEvent) override;

private:
    void BuildControls();
    void LoadSettings();
    void RegionClicked(QListWidgetItem* iItem);
    void StartMixdown();
    // Stops the mixdown (waiting for its thread) and returns to idle.
    void StopMixdown();
    void ShowRunning(bool iRunning);
    void Inform(const std::string& iText);

    TMixdown& fMixdown;
    std::unique_ptr<IMainThreadWindow> fTimer;

    QTabWidget* fPages;
    QLabel* fFormat;
    QLineEdit* fFileName;
    QPushButton* fChange;
    QPushButton* fSelect;
    QListWidget* fRegions;
    QCheckBox* fCueSheet;
    QListWidget* fItemTypes;
    QLabel* fTitle;
    QLabel* fPosition;
    QProgressBar* fProgress;
    QPushButton* fStart;
    QPushButton* fClose;
};

// Makes TMixdownModule::ShowMixdown run the window.
void InstallMixdownWindow();

} // namespace korvandi
