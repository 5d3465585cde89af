#pragma once

// The browser panes that show information rather than material to pick:
// - the clock ("Clock"): the instance's corrected time as text, in the
//   system's long time format, looked at every 100 ms;
// - the LED clock ("LED Clock"): the dot-matrix studio clock (led_clock.h);
// - the comment viewer ("Comment Viewer"): the comment of the first item of
//   a playlist dragged onto it, in a memo that stays editable (its text is
//   kept nowhere).
// None of them hands items to the host or takes BROWSER command words.
//
// Configuration: the comment viewer's font and "BackgroundColor" from
// "skin"/"CommentViewerBrowser" (font keys without prefix).

#include <memory>
#include <string>

#include "gui/seen_watch.h"
#include "playout/gui/browser_form.h"

class QLabel;
class QTextEdit;

namespace korvandi {

class IMainThreadWindow;
class TLEDClock;

// Milliseconds between two looks at the clock pane's time.
inline constexpr int kClockBrowserInterval = 100;
inline constexpr const char* kCommentViewerBrowserSection = "CommentViewerBrowser";

class TClockBrowserForm final : public TBaseBrowserForm {
    Q_OBJECT

public:
    struct TClass final : TBaseBrowserForm::TClass {
        TClass() : TBaseBrowserForm::TClass("TClockBrowserForm") {}
        std::string GetClassID() const override { return "ClockBrowser"; }
        std::string GetClassDescription() const override;
        int GetImageIndex() const override { return biClock; }
        TBaseBrowserForm* Create(QWidget* iOwner, const std::string& iCaption,
                                 const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TClockBrowserForm(QWidget* iOwner, std::string iCaption, const TRef<IInstanceData>& iInstance);
    ~TClockBrowserForm() override;

    QLabel* TimeLabel() const { return fTime; }
    const std::string& TimeFormat() const { return fTimeFormat; }
    // Shows FakeNow in the time format.
    void TimerTick();

private:
    QLabel* fTime;
    std::string fTimeFormat;
    std::unique_ptr<TSeenPolling> fTimer;
};

class TLEDClockBrowserForm final : public TBaseBrowserForm {
    Q_OBJECT

public:
    struct TClass final : TBaseBrowserForm::TClass {
        TClass() : TBaseBrowserForm::TClass("TLEDClockBrowserForm") {}
        std::string GetClassID() const override { return "LEDClockBrowser"; }
        std::string GetClassDescription() const override;
        int GetImageIndex() const override { return biClock; }
        TBaseBrowserForm* Create(QWidget* iOwner, const std::string& iCaption,
                                 const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TLEDClockBrowserForm(QWidget* iOwner, std::string iCaption, const TRef<IInstanceData>& iInstance);

    TLEDClock* Clock() const { return fClock; }

private:
    TLEDClock* fClock;
};

class TCommentViewerBrowserForm final : public TBaseBrowserForm {
    Q_OBJECT

public:
    struct TClass final : TBaseBrowserForm::TClass {
        TClass() : TBaseBrowserForm::TClass("TCommentViewerBrowserForm") {}
        std::string GetClassID() const override { return "CommentViewer"; }
        std::string GetClassDescription() const override;
        int GetImageIndex() const override { return biDocument; }
        TBaseBrowserForm* Create(QWidget* iOwner, const std::string& iCaption,
                                 const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TCommentViewerBrowserForm(QWidget* iOwner, std::string iCaption, const TRef<IInstanceData>& iInstance);

    QTextEdit* Memo() const { return fMemo; }

protected:
    bool eventFilter(QObject* iObject, QEvent* iEvent) override;

private:
    QTextEdit* fMemo;
};

} // namespace korvandi
