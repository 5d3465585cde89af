#pragma once

// The splash window of the on-air program: shown while the program starts,
// with the version and the latest status line of the system log, closed by
// its own timer 3 s after it appeared (or at the first turn of the event loop
// after that, when start-up was still busy).

#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "core/base/interfaced_object.h"
#include "core/object/base_message.h"
#include "core/object/instance_data.h"

class QLabel;

namespace korvandi {

class IMainThreadWindow;
class TVCLMessageQueue;

inline constexpr const char* kSplashImage = "other__splash";
inline constexpr const char* kInitializingText = "Initializing...";
inline constexpr uint64_t kSplashCloseMs = 3000;

class TSplashForm final : public QWidget {
    Q_OBJECT
public:
    TSplashForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    ~TSplashForm() override;

    // Puts the text into the status line of the open splash and repaints it
    // at once; does nothing when no splash is open.
    static void SetStatus(const std::string& iText);
    std::string Status() const;
    std::string VersionText() const;

private:
    void HandleMessage(const TRef<IBaseMessage>& iMessage);
    void ShowStatus(const std::string& iText);
    void CloseTimer();

    TRef<IInstanceData> fInstance;
    QLabel* fImage = nullptr;
    QLabel* fVersion = nullptr;
    QLabel* fStatus = nullptr;
    std::unique_ptr<TVCLMessageQueue> fQueue;
    std::unique_ptr<IMainThreadWindow> fCloseTimer;
};

// The open splash window, or none.
TSplashForm* SplashForm();
// Makes the splash (no owner), keeps it as SplashForm and shows it at once.
void ShowSplash(const TRef<IInstanceData>& iInstance);

} // namespace korvandi
