#pragma once

// "Mini Scheduler": generates and stores the hour playlists of one playlist
// category for a range of days and the checked hours, each from the template
// assigned to its weekday and hour. The run goes on the scheduler's worker;
// the log, the progress bar and the preview follow it, "Go!" becomes "Cancel"
// while it runs.

#include <memory>

#include "database/korvandi_db.h"
#include "dbadmin/mini_scheduler.h"
#include "gui/form_base.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace korvandi {

class TTextPlaylistTreeView;

inline constexpr const char* kMiniSchedulerCaption = "Mini Scheduler";

class TDBSchedulerForm final : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;

    TDBSchedulerForm(QWidget* iOwner, int iCategory, const TRef<IKorvandiDB>& iDatabase,
                     const TRef<IInstanceData>& iInstance);
    ~TDBSchedulerForm() override;

    // "Go!": starts a run, or while one runs asks it to stop.
    void GoClick();
    bool IsRunning() const { return fScheduler.Running(); }
    // Waits for the worker of a run and hands its events over (tests).
    void WaitForRun();

    void SetFirstDay(TDateTime iDay);
    void SetLastDay(TDateTime iDay);
    TDateTime FirstDay() const;
    TDateTime LastDay() const;
    void Today();
    void Tomorrow();
    void NextMonday();
    void OneDay();
    void OneWeek();
    THourSet CheckedHours() const;
    void SetCheckedHours(const THourSet& iHours);

    QComboBox* CategoryBox() const { return fCategory; }
    QPushButton* GoButton() const { return fGo; }
    QPushButton* CloseButton() const { return fClose; }
    QProgressBar* Progress() const { return fProgress; }
    QPlainTextEdit* Log() const { return fLog; }
    QWidget* DayAndHourPanel() const { return fDayAndHours; }
    TRef<IPlaylist> PreviewPlaylist() const { return fPreview; }
    std::vector<std::string> LogLines() const;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* iEvent) override;

private:
    void FirstDayChanged();
    void LastDayChanged();
    void HandleEvent(const TMiniSchedulerEvent& iEvent);
    void AppendLog(const std::string& iText, bool iScroll);
    void RunEnded();

    TRef<IKorvandiDB> fDatabase;
    TRef<IStrings> fCategories;
    TTemplateAssignmentGrid fGrid;
    TMiniScheduler fScheduler;
    TRef<IPlaylist> fPreview;
    bool fSettingDays = false;
    bool fHoursWritten = false;

    QWidget* fDayAndHours;
    QDateEdit* fFirstDay;
    QDateEdit* fLastDay;
    QCheckBox* fHours[24];
    QProgressBar* fProgress;
    QPlainTextEdit* fLog;
    TTextPlaylistTreeView* fPreviewView;
    QComboBox* fCategory;
    QPushButton* fGo;
    QPushButton* fClose;
};

} // namespace korvandi
