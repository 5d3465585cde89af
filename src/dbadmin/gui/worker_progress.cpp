#include "dbadmin/gui/worker_progress.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "gui/form_base.h"
#include "gui/modal_prompts.h"
#include "gui/progress_window.h"

namespace korvandi {

namespace {

// The progress window of a worker: what would close it only asks to cancel.
class TWorkerProgressForm final : public TProgressForm {
public:
    explicit TWorkerProgressForm(std::atomic<bool>& iCancel) : fCancel(iCancel) {
        // The window runs no work of its own: its work timer never ticks.
        QObject::disconnect(WorkTimer(), nullptr, this, nullptr);
        connect(CancelButton(), &QPushButton::clicked, this, [this] { fCancel = true; });
    }
    void reject() override {
        TProgressForm::reject();
        fCancel = true;
    }

private:
    std::atomic<bool>& fCancel;
};

// What the worker reports, posted to the window on the GUI thread.
class TWorkerIndicator final : public TInterfacedObject, public IProgressIndicator {
public:
    TWorkerIndicator(TProgressForm& iForm, std::atomic<bool>& iCancel) : fForm(&iForm), fCancel(iCancel) {}

    void StartProgress() override {}
    void StopProgress() override {}
    void SetMax(int iValue) override {
        Post([iValue](TProgressForm& iForm) { iForm.SetMax(iValue); });
    }
    void StepIt() override {
        Post([](TProgressForm& iForm) {
            QProgressBar& bar = *iForm.ProgressBar();
            bar.setValue(std::min(bar.value() + 1, bar.maximum()));
        });
    }
    void SetTitle(const std::string& iValue) override {
        Post([iValue](TProgressForm& iForm) { iForm.SetTitle(iValue); });
    }
    void SetCurrentItem(const std::string& iValue) override {
        Post([iValue](TProgressForm& iForm) { iForm.SetCurrentItem(iValue); });
    }
    // Asked on the GUI thread; the worker waits for the answer.
    TSkipRetryAbort SkipRetryAbort(const std::string& iMessage) override {
        TSkipRetryAbort answer = TSkipRetryAbort::srtAbort;
        QMetaObject::invokeMethod(
            fForm.data(), [&] { answer = fForm->SkipRetryAbort(iMessage); }, Qt::BlockingQueuedConnection);
        return answer;
    }
    bool WasCanceled() override { return fCancel; }
    TRef<IProgressIndicator> CreateSubIndicator() override { return TDummyProgressIndicator::Create(); }

private:
    template <class TProc> void Post(TProc iProc) {
        QPointer<TProgressForm> form = fForm;
        QMetaObject::invokeMethod(
            fForm.data(), [form, iProc] { if (form) iProc(*form); }, Qt::QueuedConnection);
    }

    QPointer<TProgressForm> fForm;
    std::atomic<bool>& fCancel;
};

} // namespace

bool RunWorkerWithProgress(const std::string& iTitle, const std::function<void(IProgressIndicator&)>& iWork) {
    std::atomic<bool> cancel{false};
    TFormPtr<TWorkerProgressForm> form(new TWorkerProgressForm(cancel));
    form->SetTitle(iTitle);
    const TRef<TWorkerIndicator> indicator = MakeRef<TWorkerIndicator>(*form, cancel);
    std::exception_ptr error;
    TProgressForm* window = form.get();
    std::thread worker([&, window] {
        try {
            iWork(*indicator);
        } catch (...) {
            error = std::current_exception();
        }
        // Queued behind every report, so the window shows them all first.
        QMetaObject::invokeMethod(window, [window] { window->done(QDialog::Accepted); }, Qt::QueuedConnection);
    });
    RunModal(*form);
    worker.join();
    if (error) std::rethrow_exception(error);
    return !cancel;
}

bool RunCancellableWork(const std::string& iTitle, const std::function<void(IProgressIndicator&)>& iWork) {
    if (dynamic_cast<TQtModalPrompts*>(&ModalPrompts())) return RunWorkerWithProgress(iTitle, iWork);
    return ModalPrompts().RunWithProgress(iTitle, iWork);
}

} // namespace korvandi
