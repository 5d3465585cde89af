/*
 * Puts a line of text on a label inside a tool window and carries its look between the
 * configuration, the window and a settings dialog. The look travels as a plain TTextLook value:
 * ReadTextLook fills it, SetLook stores it in the window and ApplyTextLook paints it on the label.
 * The dialog's editor works on a copy that LoadFromObject takes from the window and SaveToObject
 * hands back, so edits stay in the preview until then. The key prefix has to be the same for
 * LoadFromConfig and SaveToConfig, or a saved look is not found again.
 */
#include "playout/gui/text_tool_window.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"
#include "playout/gui/button_skin.h"

namespace korvandi {

namespace {

constexpr TColor clBtnFace = clSystemColor | 15;
constexpr const char* kFontKey = "";
constexpr const char* kBackgroundColorKey = "BackgroundColor";
constexpr const char* kAlignmentKey = "Alignment";
// The height of the dialog's preview panel.
constexpr int kPreviewHeight = 60;

// Centre is handled after the switch, so a value outside the enumeration is centred too. Left and
// right need AlignVCenter because a label given only a horizontal flag draws its text at the top.
Qt::Alignment ToQtAlignment(TTextAlignment iAlignment) {
    switch (iAlignment) {
    case TTextAlignment::Left:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case TTextAlignment::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case TTextAlignment::Center:
        break;
    }
    return Qt::AlignCenter;
}

} // namespace

std::optional<TFontDesc> RunFontDialog(QWidget* iParent, const TFontDesc& iStart) {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, ToQFont(iStart), iParent);
    if (!ok) return std::nullopt;
    TColor colour = iStart.Color;
    const QColor chosen = QColorDialog::getColor(ToQColor(iStart.Color), iParent, Translated("Font color"));
    // A cancelled colour dialog returns an invalid colour; the new font is then kept with the
    // colour it started with.
    if (chosen.isValid()) colour = FromQColor(chosen);
    return FromQFont(font, colour);
}

TTextLook DefaultTextLook() {
    TTextLook look;
    look.Font = TFontDesc{"Arial", 24, 0, 0};
    look.Background = clBtnFace;
    look.Alignment = TTextAlignment::Center;
    return look;
}

// The label is returned without a parent; the layout it is added to makes it a child of the
// layout's widget, which deletes it.
QLabel* NewTextPanel(const char* iName) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(iName));
    // Without this Qt guesses the format, and a text that looks like HTML would be rendered
    // instead of shown as typed.
    label->setTextFormat(Qt::PlainText);
    // A label does not fill its background by default, so the background colour of the look would
    // not be painted.
    label->setAutoFillBackground(true);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return label;
}

void ApplyTextLook(QLabel& ioLabel, const TTextLook& iLook) {
    ioLabel.setFont(ToQFont(iLook.Font));
    QPalette colours = ioLabel.palette();
    colours.setColor(QPalette::Window, ToQColor(iLook.Background));
    colours.setColor(QPalette::WindowText, ToQColor(iLook.Font.Color));
    ioLabel.setPalette(colours);
    ioLabel.setAlignment(ToQtAlignment(iLook.Alignment));
}

void ReadTextLook(IConfiguration& iConfig, const std::string& iCategory, const std::string& iSection,
                  const std::string& iPrefix, TTextLook& ioLook) {
    iConfig.ReadFont(iCategory, iSection, iPrefix + kFontKey, ioLook.Font);
    ioLook.Background = iConfig.ReadColor(iCategory, iSection, iPrefix + kBackgroundColorKey, ioLook.Background);
    ioLook.Alignment = StrToAlignment(
        iConfig.ReadString(iCategory, iSection, iPrefix + kAlignmentKey, AlignmentToStr(ioLook.Alignment)),
        ioLook.Alignment);
}

void WriteTextLook(IConfiguration& iConfig, const std::string& iCategory, const std::string& iSection,
                   const std::string& iPrefix, const TTextLook& iLook) {
    iConfig.WriteFont(iCategory, iSection, iPrefix + kFontKey, iLook.Font);
    iConfig.WriteColor(iCategory, iSection, iPrefix + kBackgroundColorKey, iLook.Background);
    iConfig.WriteString(iCategory, iSection, iPrefix + kAlignmentKey, AlignmentToStr(iLook.Alignment));
}

// ---- TBaseTextToolWindowForm ------------------------------------------------

const TBaseTextToolWindowForm::TClass TBaseTextToolWindowForm::Class("TBaseTextToolWindowForm");

TBaseToolWindowForm*
TBaseTextToolWindowForm::TClass::CreateToolWindow(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const {
    return new TBaseTextToolWindowForm(*this, iOwner, iInstance);
}

TBaseTextToolWindowForm::TBaseTextToolWindowForm(const TClass& iClass, QWidget* iOwner,
                                                 const TRef<IInstanceData>& iInstance)
    : TBaseToolWindowForm(iClass, iOwner, iInstance), fLook(DefaultTextLook()) {
    fText = NewTextPanel("lblText");
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fText);
    ApplyTextLook(*fText, fLook);
}

std::string TBaseTextToolWindowForm::GetPanelText() const {
    return fText->text().toStdString();
}

void TBaseTextToolWindowForm::SetPanelText(const std::string& iText) {
    // QLabel repaints only when the text changes.
    fText->setText(QString::fromStdString(iText));
}

void TBaseTextToolWindowForm::SetLook(const TTextLook& iLook) {
    fLook = iLook;
    ApplyTextLook(*fText, fLook);
}

// Takes the font size from the stored look and not from the label, whose font may be clamped. The
// default 24 points are 32 pixels at 96 dots per inch, so a border of 2 gives 32 + 2 * 2 = 36.
int TBaseTextToolWindowForm::GetDefaultHeight() {
    return PointsToPixels(fLook.Font.Size) + 2 * GetBorderWidth();
}

TBaseConfigForm* TBaseTextToolWindowForm::CreateConfigForm(QWidget* iOwner) {
    return TBaseTextToolWindowConfigForm::Class.CreateForWindow(iOwner, Instance(), this);
}

void TBaseTextToolWindowForm::LoadFromConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseToolWindowForm::LoadFromConfig(iCategory, iSection);
    // Works on a copy, so if reading throws, fLook and the label still agree on the old look.
    TTextLook look = fLook;
    ReadTextLook(ConfigOf(*Instance()), iCategory, iSection, fKeyPrefix, look);
    SetLook(look);
}

void TBaseTextToolWindowForm::SaveToConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseToolWindowForm::SaveToConfig(iCategory, iSection);
    WriteTextLook(ConfigOf(*Instance()), iCategory, iSection, fKeyPrefix, fLook);
}

// ---- TTextLookEditor --------------------------------------------------------

TTextLookEditor::TTextLookEditor(QWidget* iParent) : QWidget(iParent), fLook(DefaultTextLook()) {
    ChooseFont = [this](const TFontDesc& iStart) { return RunFontDialog(this, iStart); };
    ChooseColor = [this](const QColor& iStart) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(iStart, this);
        if (!chosen.isValid()) return std::nullopt;
        return chosen;
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fPreview = NewTextPanel("pnlPreview");
    fPreview->setFrameShape(QFrame::Box);
    fPreview->setFixedHeight(kPreviewHeight);
    layout->addWidget(fPreview);

    auto* buttons = new QHBoxLayout;
    fFontButton = new QPushButton(Translated("Change Font..."));
    fFontButton->setObjectName(QStringLiteral("btnFont"));
    connect(fFontButton, &QPushButton::clicked, this, GuardedSlot([this](bool) { ChangeFont(); }));
    buttons->addWidget(fFontButton);
    fBackgroundButton = new QPushButton(Translated("Change Background Color..."));
    fBackgroundButton->setObjectName(QStringLiteral("btnBackgroundColor"));
    connect(fBackgroundButton, &QPushButton::clicked, this,
            GuardedSlot([this](bool) { ChangeBackground(); }));
    buttons->addWidget(fBackgroundButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto* alignments = new QHBoxLayout;
    fLeft = new QRadioButton(Translated("Left"));
    fCenter = new QRadioButton(Translated("Center"));
    fRight = new QRadioButton(Translated("Right"));
    for (auto [button, alignment] : {std::pair{fLeft, TTextAlignment::Left},
                                     std::pair{fCenter, TTextAlignment::Center},
                                     std::pair{fRight, TTextAlignment::Right}}) {
        button->setObjectName(QString::fromStdString("rb" + AlignmentToStr(alignment)));
        connect(button, &QRadioButton::toggled, this, [this, alignment = alignment](bool iOn) {
            // A change of choice fires toggled twice: for the button going off, which iOn filters
            // out, and for the one coming on. The second test ends the call that SetLook causes,
            // because fLook already holds the new alignment there.
            if (!iOn || fLook.Alignment == alignment) return;
            fLook.Alignment = alignment;
            Show();
        });
        alignments->addWidget(button);
    }
    alignments->addStretch(1);
    // Adding the row makes the editor the common parent of the radio buttons, and Qt keeps radio
    // buttons of one parent exclusive.
    layout->addLayout(alignments);
    // Comes last because it uses the preview and the radio buttons.
    SetLook(fLook);
}

QRadioButton* TTextLookEditor::AlignmentButton(TTextAlignment iAlignment) const {
    switch (iAlignment) {
    case TTextAlignment::Left:
        return fLeft;
    case TTextAlignment::Right:
        return fRight;
    case TTextAlignment::Center:
        break;
    }
    return fCenter;
}

// fLook is assigned before the button is checked: the toggled slot then finds its alignment
// already set and returns, and Show paints the preview once with the full look.
void TTextLookEditor::SetLook(const TTextLook& iLook) {
    fLook = iLook;
    AlignmentButton(fLook.Alignment)->setChecked(true);
    Show();
}

void TTextLookEditor::SetPreviewText(const std::string& iText) {
    fPreview->setText(QString::fromStdString(iText));
}

void TTextLookEditor::ChangeFont() {
    if (!ChooseFont) return;
    if (const std::optional<TFontDesc> font = ChooseFont(fLook.Font)) {
        fLook.Font = *font;
        Show();
    }
}

void TTextLookEditor::ChangeBackground() {
    if (!ChooseColor) return;
    if (const std::optional<QColor> colour = ChooseColor(ToQColor(fLook.Background))) {
        fLook.Background = FromQColor(*colour);
        Show();
    }
}

void TTextLookEditor::Show() {
    ApplyTextLook(*fPreview, fLook);
}

// ---- TBaseTextToolWindowConfigForm ------------------------------------------

const TBaseTextToolWindowConfigForm::TClass
    TBaseTextToolWindowConfigForm::Class("TBaseTextToolWindowConfigForm");

// The time dialog answers 3 and the player countdown's dialog 4 for their windows, so a more
// derived dialog outranks this one for the same object.
int TBaseTextToolWindowConfigForm::TClass::SupportsObject(const TRef<IInterface>& iObject) const {
    return ScoreFor<TBaseTextToolWindowForm>(iObject, 2);
}

TBaseToolWindowConfigForm*
TBaseTextToolWindowConfigForm::TClass::NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                     TBaseToolWindowForm* iWindow) const {
    return new TBaseTextToolWindowConfigForm(*this, iOwner, iInstance, iWindow);
}

TBaseTextToolWindowConfigForm::TBaseTextToolWindowConfigForm(const TClass& iClass, QWidget* iOwner,
                                                             const TRef<IInstanceData>& iInstance,
                                                             TBaseToolWindowForm* iWindow)
    : TBaseToolWindowConfigForm(iClass, iOwner, iInstance, iWindow) {
    fAppearancePage = new QWidget;
    fAppearancePage->setObjectName(QStringLiteral("tsAppearance"));
    fAppearanceLayout = new QVBoxLayout(fAppearancePage);
    fLook = new TTextLookEditor;
    fLook->setObjectName(QStringLiteral("edLook"));
    fAppearanceLayout->addWidget(fLook);
    // AddToAppearance counts on this stretch being the last item of the layout.
    fAppearanceLayout->addStretch(1);
    // Goes in front of the base's pages, so Appearance has index 0 and a derived dialog can place
    // its own page right behind it at 1.
    Pages()->insertTab(0, fAppearancePage, Translated("Appearance"));
    Pages()->setCurrentIndex(0);
}

// With the editor and the stretch the count is 2, so the first widget goes to index 1; the count
// is then 3 and the next one goes to index 2, below the first. The page becomes the parent of the
// widget.
void TBaseTextToolWindowConfigForm::AddToAppearance(QWidget* iWidget) {
    // Before the closing stretch.
    fAppearanceLayout->insertWidget(fAppearanceLayout->count() - 1, iWidget);
}

// Null when the dialog has no window or one of another type, so callers test the result before
// use.
TBaseTextToolWindowForm* TBaseTextToolWindowConfigForm::TextWindow() const {
    return dynamic_cast<TBaseTextToolWindowForm*>(Window());
}

// The text is a snapshot taken here and does not follow the window; a derived dialog can replace
// it, as the time dialog does with its own preview.
void TBaseTextToolWindowConfigForm::LoadFromObject() {
    TBaseToolWindowConfigForm::LoadFromObject();
    if (TBaseTextToolWindowForm* window = TextWindow()) {
        fLook->SetLook(window->GetLook());
        fLook->SetPreviewText(window->GetPanelText());
    }
}

// SetLook repaints the window's label at once; writing to the configuration is a separate step in
// SaveToConfig.
void TBaseTextToolWindowConfigForm::SaveToObject() {
    TBaseToolWindowConfigForm::SaveToObject();
    if (TBaseTextToolWindowForm* window = TextWindow()) window->SetLook(fLook->GetLook());
}

} // namespace korvandi
