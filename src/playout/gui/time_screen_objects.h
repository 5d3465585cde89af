#pragma once

// The clock and the countdowns among the screen objects: text windows that
// work their text out again every 100 ms of the process clock from the
// instance's corrected time (FakeNow) and the engine. The clock shows the
// time itself, the hour countdown the time to the next full hour, the event
// countdown the time to the earliest event of the playlists' event lists and
// the player countdown a time of the player started last.

#include <memory>
#include <string>

#include "core/base/enum_set.h"
#include "core/base/enum_text.h"
#include "gui/seen_watch.h"
#include "playout/gui/text_tool_window.h"

class QComboBox;
class QLineEdit;
class QListWidget;

namespace korvandi {

class IMainThreadWindow;

// Milliseconds between two updates of a clock or countdown.
inline constexpr int kTimeToolWindowInterval = 100;
// What an event countdown shows while no event list has an event ahead.
inline constexpr const char* kNoEventText = "----";
// What a text format that does not take exactly one text raises.
inline constexpr const char* kInvalidTextFormat = "Invalid text format: %s";
inline constexpr const char* kTimeFormatNote = "(%s represents the formatted time/date)";

enum TPlayerCountdownType : uint8_t { pctRemain, pctElapsed, pctDuration, pctRamp, pctEOF, pctOutro };
template <> inline constexpr int EnumCount<TPlayerCountdownType> = pctOutro + 1;
const TEnumTypeInfo& EnumTypeInfo(TPlayerCountdownType);

enum TPlayerCountdownOption : uint8_t { pcoNearestRamp, pcoEOFWarningAfterEffectiveEnd };
template <> inline constexpr int EnumCount<TPlayerCountdownOption> = pcoEOFWarningAfterEffectiveEnd + 1;
const TEnumTypeInfo& EnumTypeInfo(TPlayerCountdownOption);
using TPlayerCountdownOptions = TSet<TPlayerCountdownOption, 8>;

// iFormat with its one "%s" (optionally "%-8s", "%8.3s"...) replaced by
// iValue and every "%%" by "%". Any other use of "%", a second "%s" or a
// width or precision beyond 1024 raises EConvertError (kInvalidTextFormat).
std::string ApplyTextFormat(std::string_view iFormat, std::string_view iValue);
// Whole seconds, rounded up, from iNow to the next full hour: 3600 during the
// first second of an hour, 1 during its last.
int SecondsToFullHour(TDateTime iNow);

// The text of one line every 100 ms: GetText, or the message of what it raised.
class TBaseTimeToolWindowForm : public TBaseTextToolWindowForm {
    Q_OBJECT

public:
    using TClass = TBaseTextToolWindowForm::TClass;

    TBaseTimeToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    ~TBaseTimeToolWindowForm() override;

    const std::string& GetTimeFormat() const { return fTimeFormat; }
    void SetTimeFormat(std::string iValue) { fTimeFormat = std::move(iValue); }
    const std::string& GetTextFormat() const { return fTextFormat; }
    void SetTextFormat(std::string iValue) { fTextFormat = std::move(iValue); }

    // The text to show: TextFormat over the value by TimeFormat here.
    virtual void GetText(std::string& oText);
    // The value to show; 0 here.
    virtual TDateTime GetTimeValue() { return 0; }
    // One update: the panel shows GetText or the message of its failure.
    void TimerTick();

    TBaseConfigForm* CreateConfigForm(QWidget* iOwner) override;
    // The text window's keys, then TimeFormat and TextFormat.
    void LoadFromConfig(const std::string& iCategory, const std::string& iSection) override;
    void SaveToConfig(const std::string& iCategory, const std::string& iSection) override;

protected:
    // Shown once placed, unless there is nothing to show and auto hide is on.
    void ShowWhen(bool iHasText);

private:
    std::string fTimeFormat;
    std::string fTextFormat = "%s";
    std::unique_ptr<TSeenPolling> fTimer;
};

// "Time": the corrected time; a double click opens "Adjust Internal Time".
class TTimeToolWindowForm final : public TBaseTimeToolWindowForm {
    Q_OBJECT

public:
    class TClass : public TBaseTimeToolWindowForm::TClass {
    public:
        TClass() : TBaseTimeToolWindowForm::TClass("TTimeToolWindowForm") {}
        std::string GetClassID() const override { return "Time"; }
        std::string GetClassDescription() const override;
        TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    // The time format is the user's long time format.
    TTimeToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    // "%s (%s)": the description and the time format.
    std::string GetCaption() override;
    TDateTime GetTimeValue() override;

protected:
    void mouseDoubleClickEvent(QMouseEvent* iEvent) override;
};

// "HourCountdown": "- mm:ss" to the next full hour.
class THourCountdownToolWindowForm final : public TBaseTimeToolWindowForm {
    Q_OBJECT

public:
    class TClass : public TBaseTimeToolWindowForm::TClass {
    public:
        TClass() : TBaseTimeToolWindowForm::TClass("THourCountdownToolWindowForm") {}
        std::string GetClassID() const override { return "HourCountdown"; }
        std::string GetClassDescription() const override;
        TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    THourCountdownToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    // SecondsToFullHour of FakeNow, in days.
    TDateTime GetTimeValue() override;
};

// "EventCountdown": "- mm:ss" to the earliest next event of the playlists'
// event lists, "----" without one (hidden then with auto hide).
class TEventCountdownToolWindowForm final : public TBaseTimeToolWindowForm {
    Q_OBJECT

public:
    class TClass : public TBaseTimeToolWindowForm::TClass {
    public:
        TClass() : TBaseTimeToolWindowForm::TClass("TEventCountdownToolWindowForm") {}
        std::string GetClassID() const override { return "EventCountdown"; }
        std::string GetClassDescription() const override;
        TToolWindowCapabilities GetCapabilities() const override { return {twcAutoHide}; }
        TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TEventCountdownToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    void GetText(std::string& oText) override;
};

// "PlayerCountdown": a time of the player started last, by CountdownType;
// empty (hidden with auto hide) while no player plays.
class TPlayerCountdownToolWindowForm final : public TBaseTimeToolWindowForm {
    Q_OBJECT

public:
    class TClass : public TBaseTimeToolWindowForm::TClass {
    public:
        TClass() : TBaseTimeToolWindowForm::TClass("TPlayerCountdownToolWindowForm") {}
        std::string GetClassID() const override { return "PlayerCountdown"; }
        std::string GetClassDescription() const override;
        TToolWindowCapabilities GetCapabilities() const override { return {twcAutoHide}; }
        TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    // Reads the ramp separator ("gui", "General", "RampSeparator").
    TPlayerCountdownToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                   const TRef<IInstanceData>& iInstance);

    TPlayerCountdownType GetCountdownType() const { return fCountdownType; }
    void SetCountdownType(TPlayerCountdownType iValue) { fCountdownType = iValue; }
    TPlayerCountdownOptions GetOptions() const { return fOptions; }
    void SetOptions(TPlayerCountdownOptions iValue) { fOptions = iValue; }

    // "%s (%s)": the description and the type's display name.
    std::string GetCaption() override;
    // The formatted time alone (the text format is not applied).
    void GetText(std::string& oText) override;
    TBaseConfigForm* CreateConfigForm(QWidget* iOwner) override;
    // The time window's keys, then CountdownType and one on/off key per option.
    void LoadFromConfig(const std::string& iCategory, const std::string& iSection) override;
    void SaveToConfig(const std::string& iCategory, const std::string& iSection) override;

private:
    std::string PlayerText();

    TPlayerCountdownType fCountdownType = pctRemain;
    TPlayerCountdownOptions fOptions{pcoEOFWarningAfterEffectiveEnd};
    std::string fRampSeparator;
};

// Adds "Time format:" and "Text format:" to the page "Appearance"; the
// preview shows the window's value in them, every 100 ms and at each change.
class TBaseTimeToolWindowConfigForm : public TBaseTextToolWindowConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseTextToolWindowConfigForm::TClass {
    public:
        using TBaseTextToolWindowConfigForm::TClass::TClass;
        // 3 for a wrapper of a clock or countdown.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseToolWindowConfigForm* NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                 TBaseToolWindowForm* iWindow) const override;
    };
    static const TClass Class;

    TBaseTimeToolWindowConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                  TBaseToolWindowForm* iWindow);
    ~TBaseTimeToolWindowConfigForm() override;

    TBaseTimeToolWindowForm* TimeWindow() const;
    QComboBox* TimeFormatBox() const { return fTimeFormat; }
    QLineEdit* TextFormatEdit() const { return fTextFormat; }
    // The preview's text from the fields.
    void UpdatePreview();

    void LoadFromObject() override;
    void SaveToObject() override;

private:
    QComboBox* fTimeFormat;
    QLineEdit* fTextFormat;
    std::unique_ptr<IMainThreadWindow> fTimer;
};

// Time formats for durations and the page "Countdown": the type and the options.
class TPlayerCountdownToolWindowConfigForm final : public TBaseTimeToolWindowConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseTimeToolWindowConfigForm::TClass {
    public:
        TClass() : TBaseTimeToolWindowConfigForm::TClass("TPlayerCountdownToolWindowConfigForm") {}
        // 4 for a wrapper of a player countdown.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseToolWindowConfigForm* NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                 TBaseToolWindowForm* iWindow) const override;
    };
    static const TClass Class;

    TPlayerCountdownToolWindowConfigForm(const TClass& iClass, QWidget* iOwner,
                                         const TRef<IInstanceData>& iInstance, TBaseToolWindowForm* iWindow);

    QListWidget* TypeList() const { return fType; }
    QListWidget* OptionsList() const { return fOptions; }
    void LoadFromObject() override;
    void SaveToObject() override;

private:
    QListWidget* fType;
    QListWidget* fOptions;
};

} // namespace korvandi
