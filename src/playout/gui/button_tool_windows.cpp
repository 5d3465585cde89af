/*
 * Puts a clickable button into a tool window and runs stored action lists from it. The plain form
 * pushes caption and font straight into a QPushButton; the extended form changes its fields first
 * and lets Refresh derive text and look from them. Clicks in both forms run their list through
 * RunButtonActions, which shows failures to the user. Settings and remote commands change the same
 * captions and fonts, so a saved section holds what commands have changed. Action lists pass to
 * and from the configuration as text through the two ConfigText functions.
 */
#include "playout/gui/button_tool_windows.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "core/base/korvandi_reg_expr.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/base/xml_document.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "playout/action_failures.h"

namespace korvandi {

namespace {

constexpr const char* kFontKey = "";
constexpr const char* kCaptionKey = "Caption";
constexpr const char* kActionsKey = "Actions";
constexpr const char* kStyleKey = "Style";
constexpr const char* kStyleButton = "Button";
constexpr const char* kStyleToggle = "Toggle";
constexpr const char* kDefaultActiveKey = "DefaultActive";
constexpr const char* kDefaultCaptionKey = "DefaultCaption";
constexpr const char* kActivateActionsKey = "ActivateActions";
constexpr const char* kDeactivateActionsKey = "DeactivateActions";
// Room above and below a button's caption.
constexpr int kButtonPadding = 14;

// Loading and saving both build the key here, so a change to the state names would leave captions
// already stored unread.
std::string CaptionKey(TButtonState iState) {
    return std::string(ButtonStateKeyName(iState)) + "Caption";
}

std::string UpperStateName(TButtonState iState) {
    std::string name(ButtonStateKeyName(iState));
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

TRef<IActionList> NewActionList(const TRef<IInstanceData>& iInstance) {
    return iInstance->GetFactory()->CreateActionList();
}

// Adding the widget to the layout makes the panel its parent, so Qt deletes the button with the
// panel. The panel must not have a layout yet, as a widget takes just one.
void FillPanel(QWidget& iPanel, QWidget* iContent) {
    auto* layout = new QVBoxLayout(&iPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(iContent);
    // A long caption does not widen the window.
    iContent->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

} // namespace

// The caret and the required white space keep one command word from matching inside another: for
// TEXT, "TEXT News" gives "News" and "ACTIVETEXT News" gives nothing. iWord enters the pattern
// unescaped, so it must not hold characters that are special in regular expressions.
std::optional<std::string> MatchTextCommand(std::string_view iCommand, std::string_view iWord) {
    TKorvandiRegExpr text("^" + std::string(iWord) + "\\s+(.*)");
    if (!text.Exec(iCommand)) return std::nullopt;
    std::string value = text.Match(1);
    if (value == "\"\"") value.clear();
    return value;
}

// An empty result tells the caller that the command is a different one. A recognised command whose
// colour does not convert gives iCurrent instead, so applying the result changes nothing.
std::optional<TColor> MatchColorCommand(std::string_view iCommand, std::string_view iWord, TColor iCurrent) {
    TKorvandiRegExpr color("^" + std::string(iWord) + "\\s+(#[0-9a-fA-F]{6})");
    if (!color.Exec(iCommand)) return std::nullopt;
    try {
        return StrToColorSafe(color.Match(1), iCurrent);
    } catch (const EConvertError&) {
        return iCurrent;
    }
}

std::string ActionListToConfigText(IActionList& iList) {
    if (iList.GetCount() == 0) return {};
    return iList.GetXMLUTF8(ofNone, false);
}

// Clearing comes before the test for empty text, so an empty setting removes the old actions
// instead of keeping them.
void LoadActionListFromConfigText(IActionList& ioList, const std::string& iText) {
    ioList.Clear();
    if (iText.empty()) return;
    try {
        if (const TRef<IXMLElement> root = LoadXMLFromString(iText)->GetDocumentElement())
            ioList.LoadFromXML(root);
    } catch (const std::exception&) {
        // A broken stored list runs what could be read of it.
    }
}

// ---- TButtonToolWindowForm --------------------------------------------------

const TButtonToolWindowForm::TClass TButtonToolWindowForm::Class;

std::string TButtonToolWindowForm::TClass::GetClassDescription() const {
    return _("Simple Button");
}

TBaseToolWindowForm* TButtonToolWindowForm::TClass::CreateToolWindow(QWidget* iOwner,
                                                                     const TRef<IInstanceData>& iInstance) const {
    return new TButtonToolWindowForm(*this, iOwner, iInstance);
}

TButtonToolWindowForm::TButtonToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                             const TRef<IInstanceData>& iInstance)
    : TBaseToolWindowForm(iClass, iOwner, iInstance), fActions(NewActionList(iInstance)),
      fFont{"Tahoma", 8, 0, 0} {
    fButton = new QPushButton(Translated(kDefaultButtonCaption));
    fButton->setObjectName(QStringLiteral("btnButton"));
    FillPanel(*MainPanel(), fButton);
    connect(fButton, &QPushButton::clicked, this, [this] { Click(); });
    SetButtonFont(fFont);
}

std::string TButtonToolWindowForm::GetButtonCaption() const {
    return fButton->text().toStdString();
}

void TButtonToolWindowForm::SetButtonCaption(const std::string& iText) {
    fButton->setText(QString::fromStdString(iText));
}

// A QFont carries no colour, so that goes into the palette separately. fFont is what SaveToConfig
// writes and GetDefaultHeight measures, so font changes must come through here to keep widget and
// settings in step.
void TButtonToolWindowForm::SetButtonFont(const TFontDesc& iFont) {
    fFont = iFont;
    fButton->setFont(ToQFont(fFont));
    QPalette colours = fButton->palette();
    colours.setColor(QPalette::ButtonText, ToQColor(fFont.Color));
    fButton->setPalette(colours);
}

namespace {

// Runs a button's list as always (each failed action logged, the list going
// on); the person who clicked sees the failures too, one per line.
void RunButtonActions(IActionList& iActions) {
    std::string failures;
    {
        // The inner block ends the watch before the error box opens, so it covers just the run of
        // the list.
        TActionFailureWatch watch;
        iActions.Execute(0, 0);
        for (const std::string& failure : watch.Failures())
            failures += (failures.empty() ? "" : "\n") + failure;
    }
    if (!failures.empty()) ShowErrorBox(failures);
}

} // namespace

void TButtonToolWindowForm::Click() {
    GuardGuiCall([this] { RunButtonActions(*fActions); });
}

// The base class sees the command first in any case. Font commands work on a copy, and
// SetButtonFont applies it when ExecuteFontCommand returns true, so that the palette follows too.
void TButtonToolWindowForm::ExecuteCommand(const std::string& iCommand) {
    TBaseToolWindowForm::ExecuteCommand(iCommand);
    if (const std::optional<std::string> text = MatchTextCommand(iCommand, "TEXT")) {
        SetButtonCaption(*text);
        return;
    }
    TFontDesc font = fFont;
    if (ExecuteFontCommand(iCommand, "", font)) SetButtonFont(font);
}

std::string TButtonToolWindowForm::GetCaption() {
    return fmt::format("{} ({})", TBaseToolWindowForm::GetCaption(), GetButtonCaption());
}

// With a font 11 pixels high and a border width of 2 this gives 11 + 14 + 2 * 2 = 29.
int TButtonToolWindowForm::GetDefaultHeight() {
    return PointsToPixels(fFont.Size) + kButtonPadding + 2 * GetBorderWidth();
}

// The present caption is the default and the font starts from the present one, whereas a section
// without actions empties the list.
void TButtonToolWindowForm::LoadFromConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseToolWindowForm::LoadFromConfig(iCategory, iSection);
    IConfiguration& config = ConfigOf(*Instance());
    TFontDesc font = fFont;
    config.ReadFont(iCategory, iSection, kFontKey, font);
    SetButtonFont(font);
    SetButtonCaption(config.ReadString(iCategory, iSection, kCaptionKey, GetButtonCaption()));
    LoadActionListFromConfigText(*fActions, config.ReadString(iCategory, iSection, kActionsKey, ""));
}

void TButtonToolWindowForm::SaveToConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseToolWindowForm::SaveToConfig(iCategory, iSection);
    IConfiguration& config = ConfigOf(*Instance());
    config.WriteFont(iCategory, iSection, kFontKey, fFont);
    config.WriteString(iCategory, iSection, kCaptionKey, GetButtonCaption());
    config.WriteString(iCategory, iSection, kActionsKey, ActionListToConfigText(*fActions));
}

// ---- TALButtonToolWindowForm ------------------------------------------------

const TALButtonToolWindowForm::TClass TALButtonToolWindowForm::Class;

std::string TALButtonToolWindowForm::TClass::GetClassDescription() const {
    return _("Extended Button");
}

TBaseToolWindowForm*
TALButtonToolWindowForm::TClass::CreateToolWindow(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const {
    return new TALButtonToolWindowForm(*this, iOwner, iInstance);
}

// fButton must exist before Refresh, which reads its state. The state captions are still empty
// then, so the default caption shows.
TALButtonToolWindowForm::TALButtonToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                                 const TRef<IInstanceData>& iInstance)
    : TBaseToolWindowForm(iClass, iOwner, iInstance), fActivateActions(NewActionList(iInstance)),
      fDeactivateActions(NewActionList(iInstance)) {
    fButton = new TALGraphicButton;
    fButton->setObjectName(QStringLiteral("btnButton"));
    FillPanel(*MainPanel(), fButton);
    connect(fButton, &TALGraphicButton::clicked, this, [this] { Click(); });
    // Hover and enabling change the state the button shows.
    connect(fButton, &TALGraphicButton::SkinStateChanged, this, [this] { Refresh(); });
    Refresh();
}

// Neither action list runs here, even when the plain style drops an active state.
void TALButtonToolWindowForm::SetStyle(TALButtonStyle iStyle) {
    fStyle = iStyle;
    if (fStyle == TALButtonStyle::Button) fActive = false;
    Refresh();
}

void TALButtonToolWindowForm::SetDefaultCaption(std::string iValue) {
    fDefaultCaption = std::move(iValue);
    Refresh();
}

void TALButtonToolWindowForm::SetStateCaption(TButtonState iState, std::string iValue) {
    fStateCaptions[iState] = std::move(iValue);
    Refresh();
}

void TALButtonToolWindowForm::Click() {
    // A disabled widget sends no clicks, but this method is public and can also be called
    // directly.
    if (!fButton->isEnabled()) return;
    GuardGuiCall([this] {
        if (fStyle == TALButtonStyle::Button) {
            RunButtonActions(*fActivateActions);
            return;
        }
        // Flipping first makes the list below that of the new state: from inactive, fActive
        // becomes true and the activate list runs. Failed actions do not flip it back.
        fActive = !fActive;
        // The new state shows while its list runs.
        Refresh();
        RunButtonActions(*(fActive ? fActivateActions : fDeactivateActions));
    });
    Refresh();
}

// The order of the tests sets the rank: a disabled button under the mouse takes the disabled
// caption, and hover is tested before fActive. An empty hover caption is passed over here; Refresh
// handles the other empty ones.
TButtonState TALButtonToolWindowForm::CaptionState() const {
    if (!fButton->isEnabled()) return bsDisabled;
    if (fButton->IsMouseOver() && !fStateCaptions[bsInactiveHover].empty()) return bsInactiveHover;
    return fActive ? bsActive : bsInactive;
}

// Must run after a change to fActive, the captions or the skin, since changing those fields alone
// does not touch the widget.
void TALButtonToolWindowForm::Refresh() {
    const std::string& caption = fStateCaptions[CaptionState()];
    const QString text = QString::fromStdString(caption.empty() ? fDefaultCaption : caption);
    if (fButton->text() != text) fButton->setText(text);
    fSkin.ApplyToButton(*fButton, fActive, nullptr, nullptr);
    fButton->update();
}

// The four fixed words must match the whole command. ACTIVATE and DEACTIVATE set the flag without
// running a list, unlike a click.
void TALButtonToolWindowForm::ExecuteCommand(const std::string& iCommand) {
    TBaseToolWindowForm::ExecuteCommand(iCommand);
    if (iCommand == "ENABLE") {
        fButton->setEnabled(true);
    } else if (iCommand == "DISABLE") {
        fButton->setEnabled(false);
    } else if (iCommand == "ACTIVATE") {
        // A plain button ignores this, because its clicks do not touch the flag and could not
        // switch it off again.
        if (fStyle == TALButtonStyle::Toggle) fActive = true;
    } else if (iCommand == "DEACTIVATE") {
        fActive = false;
    } else {
        if (std::optional<std::string> text = MatchTextCommand(iCommand, "TEXT")) {
            fDefaultCaption = std::move(*text);
        } else {
            // Each state has its own word, the upper-case state name followed by TEXT; the first
            // match ends the search.
            for (TButtonState state : {bsInactive, bsInactiveHover, bsActive, bsActiveHover, bsDisabled}) {
                if (std::optional<std::string> caption = MatchTextCommand(iCommand, UpperStateName(state) + "TEXT")) {
                    fStateCaptions[state] = std::move(*caption);
                    break;
                }
            }
        }
        // The skin draws every state in its own font, so the plain font
        // commands set the fonts of all five states.
        for (TButtonState state : {bsInactive, bsInactiveHover, bsActive, bsActiveHover, bsDisabled})
            ExecuteFontCommand(iCommand, "", fSkin.GetFont(state));
    }
    // The skin gets the command in every case, even after a match above, and one Refresh then
    // shows all the changes.
    fSkin.ParseSkinLines(iCommand, "");
    Refresh();
}

// Uses the default caption, not the one on show, so the title stays the same while the button
// changes state.
std::string TALButtonToolWindowForm::GetCaption() {
    return fmt::format("{} ({})", TBaseToolWindowForm::GetCaption(), fDefaultCaption);
}

// Taking the largest skin font makes the height independent of the present state: 16 pixels and a
// border width of 1 give 16 + 14 + 2 = 32.
int TALButtonToolWindowForm::GetDefaultHeight() {
    return fSkin.GetMaxFontHeight() + kButtonPadding + 2 * GetBorderWidth();
}

// Sets the fields directly and not through the setters, so the button is refreshed once, after the
// last key is read. Present values serve as defaults, except that missing action lists come out
// empty.
void TALButtonToolWindowForm::LoadFromConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseToolWindowForm::LoadFromConfig(iCategory, iSection);
    IConfiguration& config = ConfigOf(*Instance());
    const std::string style = config.ReadString(iCategory, iSection, kStyleKey, "");
    // Other text, including that of a missing key, leaves the style as it was.
    if (style == kStyleButton)
        fStyle = TALButtonStyle::Button;
    else if (style == kStyleToggle)
        fStyle = TALButtonStyle::Toggle;
    fDefaultActive = config.ReadOnOff(iCategory, iSection, kDefaultActiveKey, fDefaultActive);
    fDefaultCaption = config.ReadString(iCategory, iSection, kDefaultCaptionKey, fDefaultCaption);
    for (TButtonState state : {bsInactive, bsInactiveHover, bsActive, bsActiveHover, bsDisabled})
        fStateCaptions[state] = config.ReadString(iCategory, iSection, CaptionKey(state), fStateCaptions[state]);
    fSkin.LoadFromConfig(config, iCategory, {iSection}, "");
    LoadActionListFromConfigText(*fActivateActions,
                                 config.ReadString(iCategory, iSection, kActivateActionsKey, ""));
    LoadActionListFromConfigText(*fDeactivateActions,
                                 config.ReadString(iCategory, iSection, kDeactivateActionsKey, ""));
    // A plain button is never active.
    fActive = fDefaultActive && fStyle == TALButtonStyle::Toggle;
    Refresh();
}

// Stores fDefaultActive and not fActive, so clicking a toggle does not change the state it starts
// in after the next load.
void TALButtonToolWindowForm::SaveToConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseToolWindowForm::SaveToConfig(iCategory, iSection);
    IConfiguration& config = ConfigOf(*Instance());
    config.WriteString(iCategory, iSection, kStyleKey,
                       fStyle == TALButtonStyle::Toggle ? kStyleToggle : kStyleButton);
    config.WriteOnOff(iCategory, iSection, kDefaultActiveKey, fDefaultActive);
    config.WriteString(iCategory, iSection, kDefaultCaptionKey, fDefaultCaption);
    for (TButtonState state : {bsInactive, bsInactiveHover, bsActive, bsActiveHover, bsDisabled})
        config.WriteString(iCategory, iSection, CaptionKey(state), fStateCaptions[state]);
    fSkin.SaveToConfig(config, iCategory, iSection, "");
    config.WriteString(iCategory, iSection, kActivateActionsKey, ActionListToConfigText(*fActivateActions));
    config.WriteString(iCategory, iSection, kDeactivateActionsKey, ActionListToConfigText(*fDeactivateActions));
}

} // namespace korvandi
