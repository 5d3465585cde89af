#pragma once

// The progress window of long operations on the GUI thread (importing files,
// loading and saving playlists), as an IProgressIndicator.
//
// Shown without a modal loop (StartProgress ... StopProgress) it reports on
// work the caller runs itself. Shown modally (ExecuteWork) it runs OnWork on
// the first tick of its timer and closes when the work returns: with the
// cancel result when Cancel was pressed meanwhile, else OK. StepIt lets the
// GUI thread handle pending input, so the work sees Cancel through
// WasCanceled and must tolerate the re-entry.

#include <exception>
#include <functional>
#include <string>

#include <QDialog>

#include "core/contracts/progress_indicator.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace korvandi {

class TProgressForm : public QDialog, public TSemiInterfacedObject, public IProgressIndicator {
    Q_OBJECT

public:
    using TOnWork = std::function<void(TProgressForm&)>;

    // Tick of the work timer.
    static constexpr int kWorkIntervalMs = 10;

    explicit TProgressForm(QWidget* iOwner = nullptr);

    void SetOnWork(TOnWork iValue) { fOnWork = std::move(iValue); }
    // Shows the window modally, runs the work and answers the modal result
    // (QDialog::Accepted, or QDialog::Rejected when cancelled). An exception of
    // the work passes on from here once the window has closed.
    int ExecuteWork();
    // The timer's tick: runs the work once and closes the window.
    void WorkTick();
    bool Working() const { return fWorking; }

    QLabel* ItemLabel() const { return fItem; }
    QProgressBar* ProgressBar() const { return fProgress; }
    QPushButton* CancelButton() const { return fCancel; }
    QTimer* WorkTimer() const { return fWorkTimer; }

    void StartProgress() override;
    void StopProgress() override;
    void SetMax(int iValue) override;
    void StepIt() override;
    void SetTitle(const std::string& iValue) override;
    void SetCurrentItem(const std::string& iValue) override;
    // Asks "Skip", "Retry" or "Abort" (Retry default, Escape Abort).
    TSkipRetryAbort SkipRetryAbort(const std::string& iMessage) override;
    bool WasCanceled() override { return fCanceled; }
    // A separate progress window.
    TRef<IProgressIndicator> CreateSubIndicator() override;

    // Escape and the close box only ask the work to stop, as Cancel does.
    void reject() override;

protected:
    void showEvent(QShowEvent* iEvent) override;

private:
    QLabel* fItem;
    QLabel* fPosition;
    QLabel* fRemaining;
    QProgressBar* fProgress;
    QPushButton* fCancel;
    QTimer* fWorkTimer;
    TOnWork fOnWork;
    bool fFirstShow = true;
    bool fWorking = false;
    bool fCanceled = false;
    std::exception_ptr fWorkError;
};

// An indicator that owns a progress window of its own (made without owner
// with the wrapper, freed with it); every method goes to the window.
class TProgressFormWrapper final : public TInterfacedObject, public IProgressIndicator {
public:
    TProgressFormWrapper();
    ~TProgressFormWrapper() override;

    TProgressForm& Form() const { return *fForm; }

    void StartProgress() override { fForm->StartProgress(); }
    void StopProgress() override { fForm->StopProgress(); }
    void SetMax(int iValue) override { fForm->SetMax(iValue); }
    void StepIt() override { fForm->StepIt(); }
    void SetTitle(const std::string& iValue) override { fForm->SetTitle(iValue); }
    void SetCurrentItem(const std::string& iValue) override { fForm->SetCurrentItem(iValue); }
    TSkipRetryAbort SkipRetryAbort(const std::string& iMessage) override {
        return fForm->SkipRetryAbort(iMessage);
    }
    bool WasCanceled() override { return fForm->WasCanceled(); }
    TRef<IProgressIndicator> CreateSubIndicator() override { return fForm->CreateSubIndicator(); }

private:
    TProgressForm* fForm;
};

} // namespace korvandi
