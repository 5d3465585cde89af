#pragma once

// The instance's on-air flag as a screen object: "ON AIR" in the text
// window's panel while the station is on air, a second panel "OFF AIR" while
// it is not. The switch flips the flag when the presenter clicks either
// panel; every status and switch follows the instance's change message.

#include <string>

#include "playout/gui/text_tool_window.h"

class QLineEdit;

namespace korvandi {

inline constexpr const char* kOnAirCaption = "ON AIR";
inline constexpr const char* kOffAirCaption = "OFF AIR";

class TOnAirStatusToolWindowForm : public TBaseTextToolWindowForm {
    Q_OBJECT

public:
    class TClass : public TBaseTextToolWindowForm::TClass {
    public:
        TClass() : TBaseTextToolWindowForm::TClass("TOnAirStatusToolWindowForm") {}
        using TBaseTextToolWindowForm::TClass::TClass;
        std::string GetClassID() const override { return "OnAirStatus"; }
        std::string GetClassDescription() const override;
        TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    // The on-air look under the key prefix "OnAir"; observes the instance.
    TOnAirStatusToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    ~TOnAirStatusToolWindowForm() override;

    QLabel* OffAirPanel() const { return fOffAir; }
    const TTextLook& GetOffAirLook() const { return fOffAirLook; }
    void SetOffAirLook(const TTextLook& iLook);
    std::string GetOffAirText() const;
    void SetOffAirText(const std::string& iText);

    // The on-air panel shown exactly while the instance is on air, the
    // off-air panel otherwise.
    void UpdateState();

    TBaseConfigForm* CreateConfigForm(QWidget* iOwner) override;
    // The text window's keys (prefixed "OnAir"), then "OnAirCaption", the
    // off-air font, "OffAirBackgroundColor", "OffAirCaption" and "OffAirAlignment".
    void LoadFromConfig(const std::string& iCategory, const std::string& iSection) override;
    void SaveToConfig(const std::string& iCategory, const std::string& iSection) override;

protected:
    // "INSTANCE_ONAIRCHANGE" shows the flag again.
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;

private:
    TTextLook fOffAirLook;
    QLabel* fOffAir;
};

// The status that sets the instance off air on a click on "ON AIR" and on air
// on a click on "OFF AIR"; the display follows the change message.
class TOnAirSwitchToolWindowForm final : public TOnAirStatusToolWindowForm {
    Q_OBJECT

public:
    class TClass : public TOnAirStatusToolWindowForm::TClass {
    public:
        TClass() : TOnAirStatusToolWindowForm::TClass("TOnAirSwitchToolWindowForm") {}
        std::string GetClassID() const override { return "OnAirSwitch"; }
        std::string GetClassDescription() const override;
        TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TOnAirSwitchToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);

protected:
    bool eventFilter(QObject* iObject, QEvent* iEvent) override;
};

// The text window's page edits the on-air panel; added: its text, and the
// off-air panel's look and text in a second preview.
class TOnAirStatusToolWindowConfigForm final : public TBaseTextToolWindowConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseTextToolWindowConfigForm::TClass {
    public:
        TClass() : TBaseTextToolWindowConfigForm::TClass("TOnAirStatusToolWindowConfigForm") {}
        // 3 for a wrapper of an on-air status or switch.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseToolWindowConfigForm* NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                 TBaseToolWindowForm* iWindow) const override;
    };
    static const TClass Class;

    TOnAirStatusToolWindowConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                     TBaseToolWindowForm* iWindow);

    QLineEdit* OnAirTextEdit() const { return fOnAirText; }
    QLineEdit* OffAirTextEdit() const { return fOffAirText; }
    TTextLookEditor* OffAirLookEditor() const { return fOffAirLook; }

    void LoadFromObject() override;
    void SaveToObject() override;

private:
    QLineEdit* fOnAirText;
    QLineEdit* fOffAirText;
    TTextLookEditor* fOffAirLook;
};

} // namespace korvandi
