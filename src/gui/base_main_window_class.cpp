#include "gui/base_main_window_class.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "core/base/translate.h"
#include "gui/image_store.h"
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

// Ends the run once the main form has closed or is gone. Whether a close
// went through is looked at after it has run, so a form that refused it
// stays open.
class TMainFormWatcher final : public QObject {
public:
    TMainFormWatcher(QWidget& iForm, QEventLoop& iLoop) : fForm(&iForm), fLoop(iLoop) {
        iForm.installEventFilter(this);
        connect(
            &iForm, &QObject::destroyed, this, [this] { fLoop.quit(); }, Qt::QueuedConnection);
    }

    bool Closed() const { return !fForm || !fForm->isVisible(); }

protected:
    bool eventFilter(QObject* iWatched, QEvent* iEvent) override {
        if (iWatched == fForm && iEvent->type() == QEvent::Close)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (Closed()) fLoop.quit();
                },
                Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> fForm;
    QEventLoop& fLoop;
};

// What a run sets up, taken down in reverse order however the run ends.
class TMainFormRun {
public:
    explicit TMainFormRun(const std::string& iIconName, const std::string& iTitle) {
        if (!QCoreApplication::instance()) {
            gProgramName = GetProgramFileName();
            gArgv[0] = gProgramName.data();
            fOwnApplication = std::make_unique<QApplication>(gArgc, gArgv);
        } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            throw Exception("A window needs a QApplication");
        }
        AssertGuiThread();
        for (QWidget* window : QApplication::topLevelWidgets())
            fWindowsBefore.push_back(window);
        if (!InstalledQtMainThreadLoop()) fLoopGuard = InstallQtMainThreadLoop();
        StartGuiApplication();

        fOldIcon = QApplication::windowIcon();
        fOldTitle = QGuiApplication::applicationDisplayName();
        fOldQuitOnLastWindowClosed = QGuiApplication::quitOnLastWindowClosed();
        // Only the main form ends the run.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        if (!iIconName.empty())
            if (const QImage& icon = GetImage(iIconName); !icon.isNull())
                QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
        QGuiApplication::setApplicationDisplayName(QString::fromStdString(iTitle));
    }

    ~TMainFormRun() {
        if (fMainForm) fMainForm->deleteLater();
        // Windows without owner made during the run go with it.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (!window->parentWidget() && !WasThereBefore(window)) window->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QGuiApplication::setApplicationDisplayName(fOldTitle);
        QApplication::setWindowIcon(fOldIcon);
        QGuiApplication::setQuitOnLastWindowClosed(fOldQuitOnLastWindowClosed);
        fLoopGuard.reset();
        fOwnApplication.reset();
    }

    TMainFormRun(const TMainFormRun&) = delete;
    TMainFormRun& operator=(const TMainFormRun&) = delete;

    void SetMainForm(QWidget* iForm) { fMainForm = iForm; }

private:
    bool WasThereBefore(QWidget* iWindow) const {
        for (const QPointer<QWidget>& before : fWindowsBefore)
            if (before == iWindow) return true;
        return false;
    }

    std::unique_ptr<QApplication> fOwnApplication;
    std::unique_ptr<TQtMainThreadLoopGuard> fLoopGuard;
    std::vector<QPointer<QWidget>> fWindowsBefore;
    QPointer<QWidget> fMainForm;
    QIcon fOldIcon;
    QString fOldTitle;
    bool fOldQuitOnLastWindowClosed = true;
};

} // namespace

void TBaseMainWindowClass::RunMainForm(const TMainForm& iForm) {
    TMainFormRun run(iForm.IconName, iForm.Title);
    QWidget* form = iForm.Create();
    if (!form) throw Exception("No main form was made");
    run.SetMainForm(form);

    QEventLoop loop;
    TMainFormWatcher watcher(*form, loop);
    form->show();
    // A form that closed while it was being shown needs no loop.
    if (!watcher.Closed()) loop.exec();
}

} // namespace korvandi
