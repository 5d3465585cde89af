#include "gui/base_main_window_class.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

#include "core/base/translate.h"
#include "gui/display.h"
#include "gui/image_store.h"
#include "gui/modal_prompts.h"
#include "gui/gui_startup.h"
#include "gui/qt_main_thread.h"
#include "platform/exception.h"
#include "platform/platform.h"

namespace korvandi {

std::string TBaseMainWindowClass::GetClassTypeDescription() {
    return Translate(kMainWindowTypeDescription);
}

TRef<IInterface> TBaseMainWindowClass::CreateInstance(const TRef<IInstanceData>&) {
    throw Exception(kCallRunInstead);
}

TRef<IInterface> TBaseMainWindowClass::CreateInstanceWithParameters(const TRef<IInstanceData>&,
                                                                    const TVariantArray&) {
    throw Exception(kCallRunInstead);
}

namespace {

// The arguments an application made here keeps for its life: the program alone.
int gArgc = 1;
std::string gProgramName;
char* gArgv[] = {nullptr, nullptr};

// Ends the run once the main form has closed or is gone. The form's close is
// handed to the form from here, so its answer is known when the form has
// decided: a form that asks first (a question with its own event loop) is
// followed to its answer, and one that refused stays open.
class TMainFormWatcher final : public QObject {
public:
    TMainFormWatcher(QWidget& iForm, QEventLoop& iLoop) : fForm(&iForm), fLoop(iLoop) {
        iForm.installEventFilter(this);
        connect(
            &iForm, &QObject::destroyed, this, [this] { fLoop.quit(); }, Qt::QueuedConnection);
    }

    bool Closed() const { return !fForm || !fForm->isVisible(); }
    bool Stopping() const { return fStopping; }

    // Ends the run without asking the form (the stop signals have refused
    // every window that waits for the user).
    void Stop() {
        fStopping = true;
        fLoop.quit();
    }

protected:
    bool eventFilter(QObject* iWatched, QEvent* iEvent) override {
        if (iWatched != fForm || iEvent->type() != QEvent::Close) return false;
        // QObject::event is public; the form's own handler runs, questions and all.
        static_cast<QObject*>(fForm.data())->event(iEvent);
        if (!fForm || iEvent->isAccepted()) fLoop.quit();
        // Handled: Qt goes on from the event's accepted state.
        return true;
    }

private:
    QPointer<QWidget> fForm;
    QEventLoop& fLoop;
    bool fStopping = false;
};

// SIGTERM (a service manager's stop) and SIGINT (Ctrl+C) during a run: the
// handler only writes a byte to a pipe; the run reads it on the GUI thread
// and ends as a close would, without the form's questions.
std::atomic<int> gStopSignalPipe{-1};

void OnStopSignal(int) {
    const int savedErrno = errno;
    const int pipe = gStopSignalPipe.load(std::memory_order_relaxed);
    if (pipe >= 0) {
        const char signalled = 1;
        [[maybe_unused]] const ssize_t written = write(pipe, &signalled, 1);
    }
    errno = savedErrno;
}

// From the start of a run to its end, also while the main form is made and
// while a question of any window waits in its own event loop: a stop signal
// makes every window that waits for the user give way (a dialog is rejected,
// another modal window and an open menu are closed, and so is every modal
// window that opens from then on), so the code that asked goes on as if the
// user had cancelled, and the run ends.
class TStopSignals final : public QObject {
public:
    // What a signal does besides; nothing while it is empty.
    std::function<void()> OnStop;

    TStopSignals() {
        int ends[2];
        if (gStopSignalPipe.load() >= 0 || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
        fRead = ends[0];
        fWrite = ends[1];
        gStopSignalPipe.store(fWrite);
        fNotifier = std::make_unique<QSocketNotifier>(fRead, QSocketNotifier::Read);
        QObject::connect(fNotifier.get(), &QSocketNotifier::activated, this, [this] {
            char drained[16];
            while (read(fRead, drained, sizeof drained) > 0) {
            }
            fSignalled = true;
            GiveWay();
            if (OnStop) OnStop();
        });
        struct sigaction action {};
        action.sa_handler = &OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &action, &fPrevious[i]);
    }

    ~TStopSignals() override {
        if (fFiltering) QCoreApplication::instance()->removeEventFilter(this);
        if (fWrite < 0) return;
        for (size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &fPrevious[i], nullptr);
        gStopSignalPipe.store(-1);
        fNotifier.reset();
        close(fRead);
        close(fWrite);
    }

    // Whether a signal came.
    bool Signalled() const { return fSignalled; }

    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

protected:
    bool eventFilter(QObject* iWatched, QEvent* iEvent) override {
        if (iEvent->type() == QEvent::Show)
            if (auto* window = qobject_cast<QWidget*>(iWatched);
                window && window->isWindow() && window->isModal())
                QMetaObject::invokeMethod(
                    window, [window] { Refuse(*window); }, Qt::QueuedConnection);
        return false;
    }

private:
    void GiveWay() {
        if (!fFiltering) {
            fFiltering = true;
            QCoreApplication::instance()->installEventFilter(this);
        }
        // A menu runs its own loop as well.
        for (QWidget* popup = QApplication::activePopupWidget(); popup;) {
            popup->close();
            QWidget* next = QApplication::activePopupWidget();
            if (next == popup) break;
            popup = next;
        }
        for (QWidget* modal = QApplication::activeModalWidget(); modal;) {
            Refuse(*modal);
            QWidget* next = QApplication::activeModalWidget();
            if (next == modal) break;
            modal = next;
        }
    }

    static void Refuse(QWidget& iWindow) {
        if (auto* dialog = qobject_cast<QDialog*>(&iWindow))
            dialog->reject();
        else
            iWindow.close();
    }

    static constexpr int kSignals[] = {SIGTERM, SIGINT};
    int fRead = -1;
    int fWrite = -1;
    bool fSignalled = false;
    bool fFiltering = false;
    std::unique_ptr<QSocketNotifier> fNotifier;
    struct sigaction fPrevious[std::size(kSignals)] {};
};

// What a run sets up, taken down in reverse order however the run ends.
class TMainFormRun {
public:
    explicit TMainFormRun(const std::string& iIconName, const std::string& iTitle) {
        if (!QCoreApplication::instance()) {
            // Qt would end the process without a display to open.
            RequireDisplay();
            gProgramName = GetProgramFileName();
            gArgv[0] = gProgramName.data();
            fOwnApplication = std::make_unique<QApplication>(gArgc, gArgv);
            ReleaseDisplayProbe();
        } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            throw Exception("A window needs a QApplication");
        }
        AssertGuiThread();
        for (QWidget* window : QApplication::topLevelWidgets())
            fWindowsBefore.push_back(window);
        if (!InstalledQtMainThreadLoop()) fLoopGuard = InstallQtMainThreadLoop();
        StartGuiApplication();

        fOldIcon = QApplication::windowIcon();
        fOldTitle = ApplicationTitle();
        fOldQuitOnLastWindowClosed = QGuiApplication::quitOnLastWindowClosed();
        // Only the main form ends the run.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        if (!iIconName.empty())
            if (const QImage& icon = GetImage(iIconName); !icon.isNull())
                QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
        SetApplicationTitle(iTitle);
        // Until the run is taken down: a stop asked for while the form goes
        // does not end the process halfway through its shutdown.
        fStopSignals = std::make_unique<TStopSignals>();
    }

    ~TMainFormRun() {
        if (fMainForm) fMainForm->deleteLater();
        // Windows without owner made during the run go with it.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (!window->parentWidget() && !WasThereBefore(window)) window->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fStopSignals.reset();

        SetApplicationTitle(fOldTitle);
        QApplication::setWindowIcon(fOldIcon);
        QGuiApplication::setQuitOnLastWindowClosed(fOldQuitOnLastWindowClosed);
        fLoopGuard.reset();
        fOwnApplication.reset();
    }

    TMainFormRun(const TMainFormRun&) = delete;
    TMainFormRun& operator=(const TMainFormRun&) = delete;

    void SetMainForm(QWidget* iForm) { fMainForm = iForm; }
    TStopSignals& StopSignals() { return *fStopSignals; }

private:
    bool WasThereBefore(QWidget* iWindow) const {
        for (const QPointer<QWidget>& before : fWindowsBefore)
            if (before == iWindow) return true;
        return false;
    }

    std::unique_ptr<QApplication> fOwnApplication;
    std::unique_ptr<TQtMainThreadLoopGuard> fLoopGuard;
    std::unique_ptr<TStopSignals> fStopSignals;
    std::vector<QPointer<QWidget>> fWindowsBefore;
    QPointer<QWidget> fMainForm;
    QIcon fOldIcon;
    std::string fOldTitle;
    bool fOldQuitOnLastWindowClosed = true;
};

} // namespace

void TBaseMainWindowClass::RunMainForm(const TMainForm& iForm) {
    TMainFormRun run(iForm.IconName, iForm.Title);
    QWidget* form = nullptr;
    try {
        form = iForm.Create();
    } catch (const EModeFailed& e) {
        // The person who started the mode sees why it ends, while the
        // application is there to show it.
        ShowErrorBox(e.what());
        throw;
    }
    if (!form) throw Exception("No main form was made");
    run.SetMainForm(form);

    QEventLoop loop;
    TMainFormWatcher watcher(*form, loop);
    run.StopSignals().OnStop = [&watcher] { watcher.Stop(); };
    struct TForget {
        TStopSignals& Signals;
        ~TForget() { Signals.OnStop = nullptr; }
    } forget{run.StopSignals()};
    // A stop that came while the form was made ends the run at once.
    if (run.StopSignals().Signalled()) return;
    form->show();
    // A form that closed or was stopped while it was being shown needs no
    // loop (a loop that starts forgets an earlier quit).
    if (!watcher.Closed() && !watcher.Stopping()) loop.exec();
}

} // namespace korvandi
