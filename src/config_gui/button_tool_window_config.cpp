/*
 * Provides two configuration dialogs for button tool windows, one for a plain button and one for a
 * button whose caption, colours and font differ by state. Each adds an appearance and an action
 * page to the base dialog and works on its own copies of the window's settings. LoadFromObject
 * fills these copies, the controls change them and refresh a preview, and SaveToObject writes them
 * to the window, which the pages added here leave untouched until then. Both dialogs are made
 * through their class objects, which RegisterButtonToolWindowConfigForms enters in the factory.
 */
#include "config_gui/button_tool_window_config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <initializer_list>

#include <fmt/format.h>

#include "config_gui/action_list_editor.h"
#include "core/base/translate.h"
#include "core/object/factory.h"
#include "gui/colors.h"
#include "gui/gui_categories.h"
#include "gui/qt_text.h"
#include "playout/gui/button_tool_windows.h"
#include "playout/gui/text_tool_window.h"

namespace korvandi {

namespace {

// Room of the simple button's preview group above its font's height.
constexpr int kPreviewGroupPadding = 109;
constexpr int kButtonPadding = 14;
// The order here is the order of the state tabs: CurrentState turns a tab index into a state
// through this table. Captions and skin values are looked up by the state itself, so the tabs can
// be reordered here without touching them.
constexpr std::array<TButtonState, kButtonStateCount> kStates = {bsInactive, bsInactiveHover, bsActive,
                                                                 bsActiveHover, bsDisabled};

// A page of the dialog in front of "Advanced".
QVBoxLayout* InsertPage(TBaseToolWindowConfigForm& iForm, int iIndex, const char* iName, const char* iCaption) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(iName));
    iForm.Pages()->insertTab(iIndex, page, Translated(iCaption));
    // A tab inserted in front of the current one moves the selection along with the old page, so
    // the dialog would open on a later page without this reset.
    iForm.Pages()->setCurrentIndex(0);
    return new QVBoxLayout(page);
}

TEditActionListForm* AddActionEditor(QVBoxLayout& ioLayout, const TRef<IInstanceData>& iInstance,
                                     const TRef<IActionList>& iList, const char* iCaption) {
    auto* group = new QGroupBox(Translated(iCaption));
    auto* layout = new QVBoxLayout(group);
    auto* editor = new TEditActionListForm(group, iInstance);
    // The editor is given the caller's list, and SaveToObject later reads that same list without
    // asking the editor. The caller therefore has to keep the list for as long as the dialog
    // lives.
    editor->SetActionList(iList);
    layout->addWidget(editor);
    ioLayout.addWidget(group, 1);
    return editor;
}

std::string FontText(const TFontDesc& iFont) {
    return fmt::format("{}, {} pt", iFont.Name, iFont.Size);
}

} // namespace

void RegisterButtonToolWindowConfigForms(IFactory& iFactory) {
    // The element type is spelled out because the two class objects have different types, from
    // which a braced list could not deduce a common one.
    for (const TBaseConfigForm::TClass* dialog : std::initializer_list<const TBaseConfigForm::TClass*>{
             &TButtonToolWindowConfigForm::Class, &TALButtonToolWindowConfigForm::Class})
        iFactory.RegisterClass(kConfigFormCategory, dialog->GetFactoryClass(), 0);
}

// ---- TButtonToolWindowConfigForm --------------------------------------------

const TButtonToolWindowConfigForm::TClass TButtonToolWindowConfigForm::Class;

int TButtonToolWindowConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return ScoreFor<TButtonToolWindowForm>(iObject, 2);
}

TBaseToolWindowConfigForm*
TButtonToolWindowConfigForm::TClass::NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                   TBaseToolWindowForm* iWindow) const {
    return new TButtonToolWindowConfigForm(*this, iOwner, iInstance, iWindow);
}

TButtonToolWindowConfigForm::TButtonToolWindowConfigForm(const TClass& iClass, QWidget* iOwner,
                                                         const TRef<IInstanceData>& iInstance,
                                                         TBaseToolWindowForm* iWindow)
    : TBaseToolWindowConfigForm(iClass, iOwner, iInstance, iWindow),
      fWorkingList(iInstance->GetFactory()->CreateActionList()) {
    // The font dialog is reached through a member, so another function can take its place. An
    // empty one turns the button's click into a no-op.
    ChooseFont = [this](const TFontDesc& iStart) { return RunFontDialog(this, iStart); };

    QVBoxLayout* appearance = InsertPage(*this, 0, "tsAppearance", "Appearance");
    fPreviewGroup = new QGroupBox(Translated("Preview"));
    auto* previewLayout = new QVBoxLayout(fPreviewGroup);
    fPreview = new QPushButton;
    fPreview->setObjectName(QStringLiteral("btnPreview"));
    // Ignoring the width hint keeps a long caption from widening the dialog. Vertically the button
    // fills its group, whose height ShowFont sets.
    fPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    previewLayout->addWidget(fPreview);
    appearance->addWidget(fPreviewGroup);
    auto* fields = new QFormLayout;
    fText = new QLineEdit;
    fText->setObjectName(QStringLiteral("edText"));
    // This also fires when LoadFromObject sets the text, which is why no other code has to give
    // the preview its caption.
    connect(fText, &QLineEdit::textChanged, fPreview, &QPushButton::setText);
    fields->addRow(Translated("Text:"), fText);
    auto* font = new QPushButton(Translated("Change Font..."));
    font->setObjectName(QStringLiteral("btnChangeFont"));
    connect(font, &QPushButton::clicked, this, [this] { btnChangeFontClick(); });
    fields->addRow(font);
    appearance->addLayout(fields);
    appearance->addStretch(1);

    QVBoxLayout* actions = InsertPage(*this, 1, "tsActions", "Actions");
    fEditor = new TEditActionListForm(nullptr, iInstance);
    fEditor->SetActionList(fWorkingList);
    actions->addWidget(fEditor);
    resize(480, 480);
}

void TButtonToolWindowConfigForm::ShowFont() {
    fPreview->setFont(ToQFont(fFont));
    QPalette colours = fPreview->palette();
    // A QFont carries no colour, so the font's colour has to reach the button through its palette.
    colours.setColor(QPalette::ButtonText, ToQColor(fFont.Color));
    fPreview->setPalette(colours);
    // The group grows with the font so that a large one still fits: a font 16 pixels high gives 16
    // + 109 = 125 pixels.
    fPreviewGroup->setFixedHeight(PointsToPixels(fFont.Size) + kPreviewGroupPadding);
}

void TButtonToolWindowConfigForm::btnChangeFontClick() {
    if (!ChooseFont) return;
    // An empty result means that no font was chosen; the current one then stays and the preview is
    // left alone.
    if (const std::optional<TFontDesc> font = ChooseFont(fFont)) {
        fFont = *font;
        ShowFont();
    }
}

void TButtonToolWindowConfigForm::LoadFromObject() {
    TBaseToolWindowConfigForm::LoadFromObject();
    if (auto* window = dynamic_cast<TButtonToolWindowForm*>(Window())) {
        fFont = window->GetButtonFont();
        fText->setText(Text(window->GetButtonCaption()));
        // Copying into the dialog's own list keeps additions and removals in the editor away from
        // the window until SaveToObject copies them back.
        fWorkingList->Copy(window->ActionList(), true);
    }
    // Runs outside the test on purpose of the preview: even for a window of another class it gets
    // the font and height held in fFont.
    ShowFont();
}

void TButtonToolWindowConfigForm::SaveToObject() {
    TBaseToolWindowConfigForm::SaveToObject();
    if (auto* window = dynamic_cast<TButtonToolWindowForm*>(Window())) {
        window->SetButtonFont(fFont);
        window->SetButtonCaption(fText->text().toStdString());
        window->ActionList()->Copy(fWorkingList, true);
    }
}

// ---- TALButtonToolWindowConfigForm ------------------------------------------

const TALButtonToolWindowConfigForm::TClass TALButtonToolWindowConfigForm::Class;

int TALButtonToolWindowConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return ScoreFor<TALButtonToolWindowForm>(iObject, 2);
}

TBaseToolWindowConfigForm*
TALButtonToolWindowConfigForm::TClass::NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                     TBaseToolWindowForm* iWindow) const {
    return new TALButtonToolWindowConfigForm(*this, iOwner, iInstance, iWindow);
}

TALButtonToolWindowConfigForm::TALButtonToolWindowConfigForm(const TClass& iClass, QWidget* iOwner,
                                                             const TRef<IInstanceData>& iInstance,
                                                             TBaseToolWindowForm* iWindow)
    : TBaseToolWindowConfigForm(iClass, iOwner, iInstance, iWindow),
      fActivateList(iInstance->GetFactory()->CreateActionList()),
      fDeactivateList(iInstance->GetFactory()->CreateActionList()) {
    ChooseFont = [this](const TFontDesc& iStart) { return RunFontDialog(this, iStart); };

    QVBoxLayout* appearance = InsertPage(*this, 0, "tsAppearance", "Appearance");
    auto* general = new QGroupBox(Translated("General"));
    auto* generalLayout = new QFormLayout(general);
    fDefaultCaption = new QLineEdit;
    fDefaultCaption->setObjectName(QStringLiteral("edDefaultCaption"));
    generalLayout->addRow(Translated("Default caption:"), fDefaultCaption);
    fStyle = new QComboBox;
    fStyle->setObjectName(QStringLiteral("cbStyle"));
    // The positions matter: index 1 means toggle in the handler below, in LoadFromObject and in
    // SaveToObject, so a new style belongs at the end.
    fStyle->addItems({Translated("Simple click button"), Translated("Toggle button")});
    generalLayout->addRow(Translated("Button style:"), fStyle);
    fActiveAtStartup = new QCheckBox(Translated("Active at startup"));
    fActiveAtStartup->setObjectName(QStringLiteral("cbActiveAtStartup"));
    generalLayout->addRow(fActiveAtStartup);
    appearance->addWidget(general);
    connect(fStyle, &QComboBox::currentIndexChanged, this,
            [this](int iIndex) { fActiveAtStartup->setEnabled(iIndex == 1); });
    // ShowState uses the tabs, swatches and preview built further down, so the default caption
    // must not be changed before the constructor has finished them.
    connect(fDefaultCaption, &QLineEdit::textChanged, this, [this] { ShowState(); });

    fStates = new QTabBar;
    fStates->setObjectName(QStringLiteral("tabStates"));
    for (TButtonState state : kStates)
        fStates->addTab(Translated(std::string(ButtonStateDisplayText(state)).c_str()));
    appearance->addWidget(fStates);
    auto* stateBox = new QFrame;
    stateBox->setFrameShape(QFrame::StyledPanel);
    auto* stateLayout = new QFormLayout(stateBox);
    fCaption = new QLineEdit;
    fCaption->setObjectName(QStringLiteral("edCaption"));
    stateLayout->addRow(Translated("Caption:"), fCaption);
    const auto colourRow = [&](const char* iLabel, const char* iName, bool iBorder) {
        auto* row = new QHBoxLayout;
        QFrame* swatch = NewColorSwatch(iName);
        row->addWidget(swatch);
        auto* select = new QPushButton(Translated("Select..."));
        // The border flag is captured by value because the click comes long after this helper and
        // its parameters are gone.
        connect(select, &QPushButton::clicked, this, [this, iBorder] { ChangeColor(iBorder); });
        row->addWidget(select);
        row->addStretch(1);
        stateLayout->addRow(Translated(iLabel), row);
        return swatch;
    };
    fColorSwatch = colourRow("Background color:", "shColor", false);
    fBorderColorSwatch = colourRow("Border color:", "shBorderColor", true);
    auto* fontRow = new QHBoxLayout;
    fFontName = new QLabel;
    fFontName->setObjectName(QStringLiteral("lblFont"));
    fontRow->addWidget(fFontName);
    auto* selectFont = new QPushButton(Translated("Select..."));
    selectFont->setObjectName(QStringLiteral("btnSelectFont"));
    connect(selectFont, &QPushButton::clicked, this, [this] { ChangeFont(); });
    fontRow->addWidget(selectFont);
    fontRow->addStretch(1);
    stateLayout->addRow(Translated("Font:"), fontRow);
    fPreview = new TALGraphicButton;
    fPreview->setObjectName(QStringLiteral("btnPreview"));
    fPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    stateLayout->addRow(fPreview);
    appearance->addWidget(stateBox);
    appearance->addStretch(1);
    // Connected after the tabs are filled and the preview exists, since adding the first tab
    // already changes the current index and would call ShowState too early.
    connect(fStates, &QTabBar::currentChanged, this, [this] { ShowState(); });
    // textEdited reports typing but not setText. Switching tabs makes ShowState set the field, and
    // with textChanged that would run this handler again for a change the user did not make.
    connect(fCaption, &QLineEdit::textEdited, this, [this](const QString& iText) {
        fCaptions[CurrentState()] = iText.toStdString();
        ShowState();
    });

    QVBoxLayout* actions = InsertPage(*this, 1, "tsActions", "Actions");
    fActivateEditor = AddActionEditor(*actions, iInstance, fActivateList, "Actions when activated/clicked");
    fDeactivateEditor = AddActionEditor(*actions, iInstance, fDeactivateList, "Actions when deactivated");
    resize(520, 560);
}

TButtonState TALButtonToolWindowConfigForm::CurrentState() const {
    const int index = fStates->currentIndex();
    // A tab bar without a selection reports -1, which falls back to the inactive state instead of
    // indexing outside the table.
    return index >= 0 && index < kButtonStateCount ? kStates[index] : bsInactive;
}

// Redraws everything that depends on the selected state from fSkin and fCaptions. Whatever changes
// either of them calls this afterwards, as the fields and preview do not follow on their own.
void TALButtonToolWindowConfigForm::ShowState() {
    const TButtonState state = CurrentState();
    const QString caption = Text(fCaptions[state]);
    // Setting the text moves the cursor to the end. While the user types, the field already equals
    // the stored caption, so skipping the call lets an insertion in the middle go on where it was.
    if (fCaption->text() != caption) fCaption->setText(caption);
    ShowSwatchColor(*fColorSwatch, fSkin.GetColor(state));
    ShowSwatchColor(*fBorderColorSwatch, fSkin.GetBorderColor(state));
    const TFontDesc& font = fSkin.GetFont(state);
    fFontName->setText(Text(FontText(font)));
    // A state without a caption previews the default one: with the default "Start" and an empty
    // hover caption the button shows "Start", while the caption field stays empty.
    fPreview->setText(fCaptions[state].empty() ? fDefaultCaption->text() : caption);
    fPreview->SetColor(ToQColor(fSkin.GetColor(state)));
    fPreview->SetBorderColor(ToQColor(fSkin.GetBorderColor(state)));
    fPreview->SetFontColor(ToQColor(font.Color));
    fPreview->setFont(ToQFont(font));
    // The height comes from the skin as a whole and not from the selected state's font, so the
    // preview does not jump between tabs. A maximum of 20 gives 20 + 14 = 34 pixels.
    fPreview->setFixedHeight(fSkin.GetMaxFontHeight() + kButtonPadding);
}

void TALButtonToolWindowConfigForm::ChangeColor(bool iBorder) {
    if (!ChooseColor) return;
    const TButtonState state = CurrentState();
    const TColor current = iBorder ? fSkin.GetBorderColor(state) : fSkin.GetColor(state);
    // The chooser starts from the current colour; an empty result leaves the skin and the preview
    // as they are.
    if (const std::optional<QColor> chosen = ChooseColor(ToQColor(current))) {
        if (iBorder)
            fSkin.SetBorderColor(state, FromQColor(*chosen));
        else
            fSkin.SetColor(state, FromQColor(*chosen));
        ShowState();
    }
}

void TALButtonToolWindowConfigForm::ChangeFont() {
    if (!ChooseFont) return;
    if (const std::optional<TFontDesc> font = ChooseFont(fSkin.GetFont(CurrentState()))) {
        // Assigns through the reference GetFont returns, which changes the skin in place. If it
        // returned a copy, this would still compile but the choice would be lost.
        fSkin.GetFont(CurrentState()) = *font;
        ShowState();
    }
}

void TALButtonToolWindowConfigForm::LoadFromObject() {
    TBaseToolWindowConfigForm::LoadFromObject();
    if (auto* window = dynamic_cast<TALButtonToolWindowForm*>(Window())) {
        // Skin and captions are loaded before the default caption, because setting that text can
        // call ShowState at once, and it reads both.
        fSkin.Assign(window->Skin());
        for (TButtonState state : kStates) fCaptions[state] = window->GetStateCaption(state);
        fDefaultCaption->setText(Text(window->GetDefaultCaption()));
        fStyle->setCurrentIndex(window->GetStyle() == TALButtonStyle::Toggle ? 1 : 0);
        fActiveAtStartup->setChecked(window->GetDefaultActive());
        // Set explicitly because the combo box signals only a change: for a click button the index
        // is already 0 in a new dialog, so the handler would not run and the check box would stay
        // enabled.
        fActiveAtStartup->setEnabled(window->GetStyle() == TALButtonStyle::Toggle);
        fActivateList->Copy(window->ActivateActions(), true);
        fDeactivateList->Copy(window->DeactivateActions(), true);
    }
    ShowState();
}

void TALButtonToolWindowConfigForm::SaveToObject() {
    TBaseToolWindowConfigForm::SaveToObject();
    if (auto* window = dynamic_cast<TALButtonToolWindowForm*>(Window())) {
        window->Skin().Assign(fSkin);
        for (TButtonState state : kStates) window->SetStateCaption(state, fCaptions[state]);
        window->SetDefaultCaption(fDefaultCaption->text().toStdString());
        // Stored whatever the style is. For a click button the box is disabled but keeps its tick,
        // so the setting survives a switch to that style and back.
        window->SetDefaultActive(fActiveAtStartup->isChecked());
        window->ActivateActions()->Copy(fActivateList, true);
        window->DeactivateActions()->Copy(fDeactivateList, true);
        window->SetStyle(fStyle->currentIndex() == 1 ? TALButtonStyle::Toggle : TALButtonStyle::Button);
    }
}

} // namespace korvandi
