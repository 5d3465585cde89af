#include "dbadmin/gui/worker_progress.h"

#include <algorithm>
#include <exception>
#include <memory>

#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "dbadmin/db_worker.h"
#include "gui/form_base.h"
#include "gui/modal_prompts.h"
#include "gui/progress_window.h"
#include "gui/qt_main_thread.h"

namespace korvandi {

namespace {

// The progress window of a worker: what would close it only asks to cancel.
class TWorkerProgressForm final : public TProgressForm {
public:
    explicit TWorkerProgressForm(TDBWorker& iWorker) : fWorker(iWorker) {
        // The window runs no work of its own: its work timer never ticks.
        QObject::disconnect(WorkTimer(), nullptr, this, nullptr);
        connect(CancelButton(), &QPushButton::clicked, this, [this] { fWorker.Cancel(); });
    }
    void reject() override {
        TProgressForm::reject();
        fWorker.Cancel();
    }

private:
    TDBWorker& fWorker;
};

// What the work reports, posted through the worker to the window.
class TWorkerIndicator final : public TInterfacedObject, public IProgressIndicator {
public:
    TWorkerIndicator(TProgressForm& iForm, TDBWorker& iWorker) : fForm(&iForm), fWorker(iWorker) {}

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
    // Asked on the GUI thread; the work waits for the answer. A cancel
    // meanwhile answers "Abort".
    TSkipRetryAbort SkipRetryAbort(const std::string& iMessage) override {
        TSkipRetryAbort answer = TSkipRetryAbort::srtAbort;
        QPointer<TProgressForm> form = fForm;
        fWorker.Call([&] {
            if (form) answer = form->SkipRetryAbort(iMessage);
        });
        return answer;
    }
    bool WasCanceled() override { return fWorker.Canceled(); }
    TRef<IProgressIndicator> CreateSubIndicator() override { return TDummyProgressIndicator::Create(); }

private:
    template <class TProc> void Post(TProc iProc) {
        fWorker.Post([form = fForm, iProc] {
            if (form) iProc(*form);
        });
    }

    QPointer<TProgressForm> fForm;
    TDBWorker& fWorker;
};

} // namespace

bool RunWorkerWithProgress(const std::string& iTitle, const std::function<void(IProgressIndicator&)>& iWork) {
    // The worker's calls reach the GUI thread through the Qt main-thread
    // loop, which the window's modal loop serves; a caller outside the
    // program's run (a test) gets one for the while.
    std::unique_ptr<TQtMainThreadLoopGuard> loop;
    if (!InstalledQtMainThreadLoop()) loop = InstallQtMainThreadLoop();
    TDBWorker worker("RunWorkerWithProgress");
    TFormPtr<TWorkerProgressForm> form(new TWorkerProgressForm(worker));
    form->SetTitle(iTitle);
    const TRef<TWorkerIndicator> indicator = MakeRef<TWorkerIndicator>(*form, worker);
    std::exception_ptr error;
    TProgressForm* window = form.get();
    worker.Start(
        "ProgressWorker", [&](TDBWorker&) { iWork(*indicator); },
        [&, window](std::exception_ptr iError) {
            error = iError;
            // Delivered after every report, so the window shows them all first.
            window->done(QDialog::Accepted);
        });
    RunModal(*form);
    // The window closes only with the end delivered: the thread has returned.
    worker.Wait();
    if (error) std::rethrow_exception(error);
    return !worker.Canceled();
}

bool RunCancellableWork(const std::string& iTitle, const std::function<void(IProgressIndicator&)>& iWork) {
    if (dynamic_cast<TQtModalPrompts*>(&ModalPrompts())) return RunWorkerWithProgress(iTitle, iWork);
    return ModalPrompts().RunWithProgress(iTitle, iWork);
}

} // namespace korvandi
