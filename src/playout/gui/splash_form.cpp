/*
 * Shows a start-up window that follows the system log and closes itself. ShowSplash creates the
 * widget and stores it in gSplash, the file-wide pointer through which SplashForm and SetStatus
 * reach it. Status text comes from three places and ends in the same label: the newest stored log
 * entry, messages delivered to HandleMessage through fQueue, and direct SetStatus calls. The close
 * timer ends the window, and Qt then deletes it.
 */
#include "playout/gui/splash_form.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include "core/base/main_thread.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/instance/logger.h"
#include "core/object/base_list.h"
#include "core/object/log_entry.h"
#include "core/object/message_queue.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"

namespace korvandi {

namespace {

// QPointer turns null by itself when the widget is destroyed, so SplashForm does not return a
// dangling window, however the splash was closed.
QPointer<TSplashForm> gSplash;

} // namespace

TSplashForm* SplashForm() {
    return gSplash.data();
}

TSplashForm::TSplashForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance)
    : QWidget(iOwner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      fInstance(iInstance) {
    setObjectName("TSplashForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(404, 348);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);

    fImage = new QLabel(this);
    fImage->setObjectName("imgJPG");
    fImage->setAlignment(Qt::AlignCenter);
    // The room is 404 - 12 = 392 wide and 316 minus two text lines high. With a font height of 16
    // that is 284, so a 784 x 300 picture is halved to 392 x 150.
    if (const QImage& picture = GetImage(kSplashImage); !picture.isNull()) {
        // A picture larger than the room above the two lines is shrunk to fit.
        const QSize room(404 - 12, 348 - 12 - 2 * fontMetrics().height() - 2 * 6 - 8);
        fImage->setPixmap(QPixmap::fromImage(
            picture.width() > room.width() || picture.height() > room.height()
                ? picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : picture));
    }

    QFont bold = font();
    bold.setBold(true);
    int major = 0, minor = 0, release = 0, build = 0;
    std::string beta;
    fInstance->GetProductVersion(major, minor, release, build, beta);
    fVersion = new QLabel(
        QString::fromStdString(_("Version ") + FormatVersionString(major, minor, release, build, true, true)),
        this);
    fVersion->setObjectName("lblVersion");
    fVersion->setAlignment(Qt::AlignCenter);
    fVersion->setFont(bold);
    fStatus = new QLabel(QString::fromStdString(_(kInitializingText)), this);
    fStatus->setObjectName("lblStatus");
    fStatus->setAlignment(Qt::AlignCenter);
    fStatus->setFont(bold);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(fImage, 1, Qt::AlignTop | Qt::AlignHCenter);
    layout->addWidget(fVersion);
    layout->addWidget(fStatus);

    // The newest status line kept so far.
    if (const TRef<ILogger> logger = fInstance->GetLogger()) {
        if (const TRef<ILogEntry> entry = NewestLogEntry(*logger->GetEntries(), {lcStatus}))
            fStatus->setText(QString::fromStdString(entry->GetMessage()));
    }

    fQueue = std::make_unique<TVCLMessageQueue>(fInstance, "TSplashForm");
    fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleMessage(iMessage); });
    // Messages of other kinds arrive too, so HandleMessage has to sort them by type.
    fQueue->SetCatchAll(true);
    fCloseTimer = MainThreadLoop().CreateWindow([this] { GuardBackgroundGuiCall([this] { CloseTimer(); }); },
                                                kSplashCloseMs);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

// Both callbacks capture this, so they are ended while the labels still exist.
TSplashForm::~TSplashForm() {
    fCloseTimer.reset();
    fQueue.reset();
}

void TSplashForm::SetStatus(const std::string& iText) {
    if (gSplash) gSplash->ShowStatus(iText);
}

std::string TSplashForm::Status() const {
    return fStatus->text().toStdString();
}

std::string TSplashForm::VersionText() const {
    return fVersion->text().toStdString();
}

void TSplashForm::ShowStatus(const std::string& iText) {
    fStatus->setText(QString::fromStdString(iText));
    // Painted now, since start-up code may hold up the event loop and a queued update would wait
    // for it.
    fStatus->repaint();
}

void TSplashForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    if (iMessage->GetMessageType() != kMsgLoggerSystemLog) return;
    if (iMessage->GetData(0).AsInteger() != static_cast<int64_t>(lcStatus)) return;
    ShowStatus(iMessage->GetData(1).AsString());
}

void TSplashForm::CloseTimer() {
    fCloseTimer.reset();
    // close() deletes the widget later, from the event loop, so gSplash is cleared first to keep
    // SetStatus off a closing window. The test spares a newer splash that has taken its place.
    if (gSplash == this) gSplash = nullptr;
    close();
}

void ShowSplash(const TRef<IInstanceData>& iInstance) {
    auto* splash = new TSplashForm(nullptr, iInstance);
    gSplash = splash;
    splash->show();
    splash->repaint();
}

} // namespace korvandi
