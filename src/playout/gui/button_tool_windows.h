#pragma once

// The screen objects that put a button on the on-air main window and run an
// action list when it is pressed: the simple button (a push button with one
// list) and the extended button (drawn by the button skin, a caption per
// state, and as a toggle one list when it becomes active and another when it
// becomes inactive). Both take remote commands to change their captions and
// fonts. Their dialogs embed the action list editor and live with it in the
// configuration windows' library.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/contracts/playout_contracts.h"
#include "playout/gui/button_skin.h"
#include "playout/gui/tool_window.h"

class QPushButton;

namespace korvandi {

inline constexpr const char* kDefaultButtonCaption = "Button";

// The group of "^<iWord>\s+(.*)" in iCommand: the text, empty for exactly
// two double quotes; nothing when the pattern does not match.
std::optional<std::string> MatchTextCommand(std::string_view iCommand, std::string_view iWord);
// A colour command "^<iWord>\s+(#RRGGBB)": the colour, iCurrent when the text
// does not convert; nothing when the pattern does not match.
std::optional<TColor> MatchColorCommand(std::string_view iCommand, std::string_view iWord, TColor iCurrent);

// The list's document on one line without metadata; empty for an empty list.
std::string ActionListToConfigText(IActionList& iList);
// Empties the list, then loads it from a stored text. A text that does not
// parse or load leaves the list as far as it was loaded, without a word.
void LoadActionListFromConfigText(IActionList& ioList, const std::string& iText);

class TButtonToolWindowForm final : public TBaseToolWindowForm {
    Q_OBJECT

public:
    class TClass : public TBaseToolWindowForm::TClass {
    public:
        TClass() : TBaseToolWindowForm::TClass("TButtonToolWindowForm") {}
        std::string GetClassID() const override { return "Button"; }
        std::string GetClassDescription() const override;
        TToolWindowCapabilities GetCapabilities() const override { return {twcRemoteControl}; }
        TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TButtonToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    QPushButton* Button() const { return fButton; }
    const TRef<IActionList>& ActionList() const { return fActions; }
    std::string GetButtonCaption() const;
    void SetButtonCaption(const std::string& iText);
    const TFontDesc& GetButtonFont() const { return fFont; }
    void SetButtonFont(const TFontDesc& iFont);

    // Runs the list at once on the calling (GUI) thread.
    void Click();

    // TEXT, FONTNAME, FONTSIZE, FONTSTYLE, FONTCOLOR.
    void ExecuteCommand(const std::string& iCommand) override;
    // "Button (<caption>)".
    std::string GetCaption() override;
    // The font's height in pixels + 14 + the main panel's top and bottom margins.
    int GetDefaultHeight() override;
    // The base keys, the font under an empty prefix, "Caption", "Actions".
    void LoadFromConfig(const std::string& iCategory, const std::string& iSection) override;
    void SaveToConfig(const std::string& iCategory, const std::string& iSection) override;

private:
    TRef<IActionList> fActions;
    TFontDesc fFont;
    QPushButton* fButton;
};

enum class TALButtonStyle : uint8_t { Button, Toggle };

class TALButtonToolWindowForm final : public TBaseToolWindowForm {
    Q_OBJECT

public:
    class TClass : public TBaseToolWindowForm::TClass {
    public:
        TClass() : TBaseToolWindowForm::TClass("TALButtonToolWindowForm") {}
        std::string GetClassID() const override { return "ExtendedButton"; }
        std::string GetClassDescription() const override;
        TToolWindowCapabilities GetCapabilities() const override { return {twcRemoteControl}; }
        TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                              const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TALButtonToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    TALGraphicButton* Button() const { return fButton; }
    TALButtonSkin& Skin() { return fSkin; }
    const TRef<IActionList>& ActivateActions() const { return fActivateActions; }
    const TRef<IActionList>& DeactivateActions() const { return fDeactivateActions; }

    TALButtonStyle GetStyle() const { return fStyle; }
    // The plain style clears Active.
    void SetStyle(TALButtonStyle iStyle);
    bool GetActive() const { return fActive; }
    bool GetDefaultActive() const { return fDefaultActive; }
    void SetDefaultActive(bool iValue) { fDefaultActive = iValue; }
    const std::string& GetDefaultCaption() const { return fDefaultCaption; }
    void SetDefaultCaption(std::string iValue);
    const std::string& GetStateCaption(TButtonState iState) const { return fStateCaptions[iState]; }
    void SetStateCaption(TButtonState iState, std::string iValue);

    // Plain style: the activate list. Toggle: flips Active and runs the list
    // of the new state. Nothing while the button is disabled.
    void Click();
    // The caption and the skin's look for the button's present state.
    void Refresh();
    // The state whose caption shows: Disabled, else InactiveHover under the
    // mouse when that caption is set, else Active or Inactive.
    TButtonState CaptionState() const;

    // ENABLE, DISABLE, ACTIVATE, DEACTIVATE; else the caption commands, the
    // font commands (for the fonts of all five states) and the skin's
    // per-state font commands.
    void ExecuteCommand(const std::string& iCommand) override;
    // "Extended Button (<default caption>)".
    std::string GetCaption() override;
    // The largest skin font height + 14 + the main panel's top and bottom margins.
    int GetDefaultHeight() override;
    // Active := DefaultActive once the keys are read.
    void LoadFromConfig(const std::string& iCategory, const std::string& iSection) override;
    void SaveToConfig(const std::string& iCategory, const std::string& iSection) override;

private:
    TRef<IActionList> fActivateActions;
    TRef<IActionList> fDeactivateActions;
    TALButtonSkin fSkin;
    TALButtonStyle fStyle = TALButtonStyle::Button;
    bool fActive = false;
    bool fDefaultActive = false;
    std::string fDefaultCaption = kDefaultButtonCaption;
    std::array<std::string, kButtonStateCount> fStateCaptions;
    TALGraphicButton* fButton;
};

} // namespace korvandi
