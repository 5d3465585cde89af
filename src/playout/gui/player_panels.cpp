#include "playout/gui/player_panels.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

#include "core/base/translate.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"
#include "playout/gui/button_skin.h"
#include "playout/gui/player_look.h"

namespace korvandi {

namespace {

constexpr int kMainPanelMargin = 2;
constexpr int kLineMargin = 1;
constexpr int kStatusBoxMargin = 1;
constexpr int kDefaultProgressBarHeight = 16;
constexpr int kDefaultWaveformHeight = 60;
constexpr int kVolumeSliderWidth = 22;

// The font's em height in pixels at the screen's resolution.
int FontPixelHeight(const TFontDesc& iFont) {
    return static_cast<int>(std::lround(std::abs(iFont.Size) * 96.0 / 72.0));
}

// The button row's order, left to right: the left group, then the right
// group as it stands on the screen.
constexpr TPlayerButton kLeftGroup[] = {btnPFL, btnLoop, btnHook, btnPrevious, btnNext};
constexpr TPlayerButton kRightGroup[] = {btnClose, btnReset, btnStop, btnFadeOut, btnPause, btnStart};

// The buttons a narrow window lets go, in this order: the least used first.
// Hook and Loop switch modes that are set once, not pressed on air; Reset
// rewinds, which a cart's Stop does as well; PFL only prepares (and the
// cart wall's PFL mode turns Start into it); a cart's Close is also its
// context menu's "Close"; Previous and Next only matter to a cart's stack of
// several items; FadeOut ends an item on air. Start, Pause and Stop stay.
// Every one stays a command of the remote controller, for keys and remotes
// ("CARTWALL n CLOSE", "CARTWALL n OPTION LoopAudio ON/OFF", "PLAYER p-n ...").
constexpr TPlayerButton kDropOrder[] = {btnHook,  btnLoop,     btnReset, btnPFL,
                                        btnClose, btnPrevious, btnNext,  btnFadeOut};

// A single line that ends a text too long for it in an ellipsis instead of
// cutting it off mid-letter; text() keeps the whole text.
class TElidedLine final : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override {
        const QSize hint = QLabel::minimumSizeHint();
        if (text().isEmpty()) return hint;
        return {std::min(hint.width(), fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) +
                                           2 * (margin() + frameWidth())),
                hint.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        painter.drawItemText(area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                             isEnabled(), shown, foregroundRole());
    }
};

// The negative margin of a layout element or one of its descendants, if any.
bool HasNegativeMargin(const TRef<IXMLNode>& iNode) {
    if (const TRef<IXMLElement> element = Supports<IXMLElement>(iNode))
        for (const char* key : {"Margin", "MarginLeft", "MarginRight", "MarginTop", "MarginBottom"}) {
            int32_t value = 0;
            if (element->HasAttribute(key) && TryStrToInt(element->GetAttribute(key), value) && value < 0)
                return true;
        }
    for (const TRef<IXMLNode>& child : iNode->GetChildNodes())
        if (HasNegativeMargin(child)) return true;
    return false;
}

void SetLabelFont(QLabel& iLabel, const TFontDesc& iFont) {
    const QFont font = ToQFont(iFont);
    if (iLabel.font() != font) iLabel.setFont(font);
    QPalette palette = iLabel.palette();
    const QColor color = ToQColor(iFont.Color);
    if (palette.color(QPalette::WindowText) != color) {
        palette.setColor(QPalette::WindowText, color);
        iLabel.setPalette(palette);
    }
}

} // namespace

int BuildPlayerLayout(QWidget* iPanel, const TLayoutControls& iControls, const TRef<IXMLElement>& iRoot,
                      int iDefaultHeight) {
    if (!iRoot) throw Exception(kNotAValidXMLFile);
    if (HasNegativeMargin(iRoot)) throw Exception(kNegativeMarginError);
    std::vector<QWidget*> panels;
    BuildLayoutContainer(iPanel, iControls, iRoot->GetChildNodes(), &panels);
    for (QWidget* panel : panels)
        panel->setAutoFillBackground(false);
    int32_t height = 0;
    if (iRoot->HasAttribute("Height") && TryStrToInt(iRoot->GetAttribute("Height"), height) && height >= 0)
        return height;
    return iDefaultHeight;
}

TPlayerPanels::TPlayerPanels(const TPlayerLook& iLook, TPlayerPanelLinks iLinks)
    : fLook(iLook), fLinks(std::move(iLinks)), fWindow(*fLinks.Window) {}

void TPlayerPanels::ShowBorder() {
    QPalette palette = fWindow.palette();
    palette.setColor(QPalette::Window, ToQColor(fLook.BorderColor()));
    fWindow.setPalette(palette);
}

void TPlayerPanels::Build() {
    // The window's own colour shows as a one-pixel frame around the main panel.
    new TAlignLayout(&fWindow);
    fWindow.setAutoFillBackground(true);
    ShowBorder();

    fMainPanel = new QWidget(&fWindow);
    fMainPanel->setObjectName("pnlMain");
    fMainPanel->setAutoFillBackground(true);
    static_cast<TAlignLayout*>(fWindow.layout())
        ->AddControl(fMainPanel, TLayoutAlign::Client, QMargins(1, 1, 1, 1), false);
    auto* main = new TAlignLayout(fMainPanel);
    main->setContentsMargins(kMainPanelMargin, kMainPanelMargin, kMainPanelMargin, kMainPanelMargin);

    fVolumeSlider = new QSlider(Qt::Vertical, fMainPanel);
    fVolumeSlider->setObjectName("tbVolume");
    fVolumeSlider->setRange(0, 60);
    fVolumeSlider->setTickInterval(6);
    fVolumeSlider->setTickPosition(QSlider::TicksLeft);
    fVolumeSlider->setInvertedAppearance(true);
    fVolumeSlider->setFocusPolicy(Qt::NoFocus);
    fVolumeSlider->resize(kVolumeSliderWidth, 100);
    // The slider keeps one palette, whatever colour the panel takes. The
    // style caches the slider's drawing under its palette's key, and every
    // colour the panel handed down (a start, a stop, each flash of the end
    // warning) made a new key and new pixmaps: megabytes of copies in the
    // process's pixmap cache within minutes on air.
    QPalette sliderPalette = QApplication::palette(fVolumeSlider);
    sliderPalette.setResolveMask(~QPalette::ResolveMask(0));
    fVolumeSlider->setPalette(sliderPalette);
    QObject::connect(fVolumeSlider, &QSlider::valueChanged, &fWindow, GuardedSlot([this](int iValue) {
                         if (!fSettingVolume) fLinks.VolumeChanged(static_cast<float>(-iValue));
                     }));

    fInnerPanel = new QWidget(fMainPanel);
    fInnerPanel->setObjectName("pnlInner");
    new TAlignLayout(fInnerPanel);

    const auto makeLabel = [](QWidget* iParent, const char* iName, bool iElided = false) {
        auto* label = iElided ? new TElidedLine(iParent) : new QLabel(iParent);
        label->setObjectName(iName);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    fTitle = makeLabel(fInnerPanel, "lbTitle", true);
    fArtist = makeLabel(fInnerPanel, "lbArtist", true);
    fName = makeLabel(fMainPanel, "lbName");
    fState = makeLabel(fMainPanel, "lbState");
    fTime = makeLabel(fMainPanel, "lbTime");
    for (QLabel* line : {fName, fState, fTime})
        line->hide();

    fStatusBox = new TPlayerStatusBox(fInnerPanel, fLook, *fName, *fTime, fLinks.Status);
    fWaveformPane = new QWidget(fInnerPanel);
    fWaveformPane->setObjectName("pnlWaveform");
    fWaveformPane->resize(100, kDefaultWaveformHeight);
    fProgressBox = new TPlayerProgressBox(fInnerPanel, fLinks.PaintProgress);
    fProgressBox->resize(100, kDefaultProgressBarHeight);
    fButtonRow = new QWidget(fInnerPanel);
    fButtonRow->setObjectName("pnlButtons");
    fButtonRow->resize(100, fLook.ButtonSize());
    auto* row = new QHBoxLayout(fButtonRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The row takes the width it is given; the buttons that do not fit go (FitButtons).
    row->setSizeConstraint(QLayout::SetNoConstraint);

    fProgressBox->setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPlayerPanels::Restack() {
    if (fLayoutInUse) return;
    // Hidden parts leave no room: only the visible ones are aligned.
    const auto place = [](TAlignLayout& iLayout, QWidget* iPart, TLayoutAlign iAlign, QMargins iMargins) {
        iLayout.removeWidget(iPart);
        if (!iPart->isHidden()) iLayout.AddControl(iPart, iAlign, iMargins, false);
    };
    auto* main = static_cast<TAlignLayout*>(fMainPanel->layout());
    place(*main, fVolumeSlider, TLayoutAlign::Right, QMargins(2, 0, 0, 0));
    place(*main, fInnerPanel, TLayoutAlign::Client, {});

    auto* inner = static_cast<TAlignLayout*>(fInnerPanel->layout());
    const QMargins lineMargins(0, 0, 0, kLineMargin);
    const bool swap = fLinks.Options().Contains(poSwapArtistTitle);
    fTitle->resize(fTitle->width(), QFontMetrics(ToQFont(fLook.Font(pfcTitle, psEmpty))).height());
    fArtist->resize(fArtist->width(), QFontMetrics(ToQFont(fLook.Font(pfcArtist, psEmpty))).height());
    place(*inner, swap ? fArtist : fTitle, TLayoutAlign::Top, lineMargins);
    place(*inner, swap ? fTitle : fArtist, TLayoutAlign::Top, lineMargins);
    // The bottom panes from top to bottom: waveform, progress bar, button row.
    place(*inner, fWaveformPane, TLayoutAlign::Bottom, QMargins(0, fLook.WaveformMargin(), 0, 0));
    place(*inner, fProgressBox, TLayoutAlign::Bottom, QMargins(0, fLook.ProgressBarMargin(), 0, 0));
    if (fButtonsBeside) {
        fButtonRow->resize(ButtonRowWidth(), fButtonRow->height());
        place(*inner, fButtonRow, TLayoutAlign::Right, QMargins(kLineMargin, 0, 0, 0));
    } else {
        fButtonRow->resize(fButtonRow->width(), fLook.ButtonSize());
        place(*inner, fButtonRow, TLayoutAlign::Bottom, QMargins(0, kLineMargin, 0, 0));
    }
    place(*inner, fStatusBox, TLayoutAlign::Client, QMargins(0, kStatusBoxMargin, 0, kStatusBoxMargin));
}

void TPlayerPanels::BuildButtons(TPlayerButtons iVisible) {
    const int size = fLook.ButtonSize();
    auto* row = static_cast<QHBoxLayout*>(fButtonRow->layout());
    const auto make = [&](TPlayerButton iButton) {
        if (!iVisible.Contains(iButton) || iButton == btnJump) return;
        auto* button = new TALGraphicButton(fButtonRow);
        button->setObjectName(Text(PlayerButtonName(iButton) + "Button"));
        button->setToolTip(Text(_(PlayerButtonName(iButton).c_str())));
        // Square while the row has room; narrower, down to its glyph with
        // its margins, when it has not; below that buttons go (FitButtons).
        button->setFixedHeight(size);
        button->setMinimumWidth(fLook.LeastButtonWidth());
        button->setMaximumWidth(size);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        button->setFocusPolicy(Qt::NoFocus);
        button->SetImageIndex(iButton);
        // The action runs when the left button goes down.
        QObject::connect(button, &QAbstractButton::pressed, &fWindow,
                         GuardedSlot([this, iButton] { fLinks.ButtonPressed(iButton); }));
        // Entering, leaving and enabling change the skin's state.
        QObject::connect(button, &TALGraphicButton::SkinStateChanged, &fWindow,
                         [this, iButton] { fLinks.ButtonChanged(iButton); });
        fButtonWidgets[iButton] = button;
        row->addWidget(button);
    };
    for (TPlayerButton button : kLeftGroup)
        make(button);
    row->addStretch(1);
    for (TPlayerButton button : kRightGroup)
        make(button);
}

void TPlayerPanels::BuildXMLLayout(const TRef<IXMLElement>& iRoot) {
    if (!iRoot) throw Exception(kNotAValidXMLFile);
    if (HasNegativeMargin(iRoot)) throw Exception(kNegativeMarginError);

    TLayoutControls controls = {{"Title", fTitle},
                                {"Artist", fArtist},
                                {"Waveform", fWaveformPane},
                                {"ProgressBar", fProgressBox},
                                {"VolumeSlider", fVolumeSlider},
                                {"Name", fName},
                                {"State", fState},
                                {"Time", fTime},
                                {"Status", fStatusBox}};
    for (int b = 0; b < EnumCount<TPlayerButton>; ++b)
        if (fButtonWidgets[b])
            controls.emplace_back(PlayerButtonName(static_cast<TPlayerButton>(b)) + "Button", fButtonWidgets[b]);
    // Each part leaves its place: no alignment, hidden, no margins, on the main panel.
    auto* main = static_cast<TAlignLayout*>(fMainPanel->layout());
    for (auto& [name, control] : controls) {
        if (control->parentWidget() && control->parentWidget()->layout())
            control->parentWidget()->layout()->removeWidget(control);
        control->setParent(fMainPanel);
        control->hide();
    }
    main->removeWidget(fInnerPanel);
    fInnerPanel->hide();
    fButtonRow->hide();
    fLayoutInUse = true;
    // The layout places and sizes every button it names.
    fDroppedButtons = {};
    for (QAbstractButton* button : fButtonWidgets)
        if (button) button->setMinimumWidth(1);
    fLayoutHeight = fWindow.height();
    fLayoutHeight = BuildPlayerLayout(fMainPanel, controls, iRoot, fLayoutHeight);
}

int TPlayerPanels::PreferredHeight() const {
    if (fLayoutInUse) return fLayoutHeight;
    int height = 2 * kMainPanelMargin;
    height += fTitle->height() + kLineMargin + fArtist->height() + kLineMargin;
    if (PartShown(fProgressBox)) height += fProgressBox->height() + fLook.ProgressBarMargin();
    if (PartShown(fWaveformPane)) height += fWaveformPane->height() + fLook.WaveformMargin();
    if (!fButtonRow->isHidden()) height += fLook.ButtonSize() + kLineMargin;
    return height + StatusPartHeight();
}

int TPlayerPanels::StatusPartHeight() const {
    int font = 0;
    for (TPlayerFontCategory category : {pfcName, pfcState, pfcTime})
        for (const TFontDesc& desc : fLook.Fonts(category))
            font = std::max(font, FontPixelHeight(desc));
    return 2 * kStatusBoxMargin + font + 2;
}

int TPlayerPanels::ButtonRowWidth() const {
    int count = 0;
    for (int b = 0; b < EnumCount<TPlayerButton>; ++b)
        if (fButtonWidgets[b] && !fDroppedButtons.Contains(static_cast<TPlayerButton>(b))) ++count;
    return count * fLook.ButtonSize();
}

int TPlayerPanels::InnerWidth() const {
    int inner = fWindow.width() - 2 - 2 * kMainPanelMargin;
    if (!fVolumeSlider->isHidden()) inner -= kVolumeSliderWidth + 2;
    return inner;
}

bool TPlayerPanels::FitButtons() {
    if (fLayoutInUse) return false;
    const int least = fLook.LeastButtonWidth();
    const int room = InnerWidth();
    int count = 0;
    for (const QAbstractButton* button : fButtonWidgets)
        if (button) ++count;
    TPlayerButtons dropped;
    for (TPlayerButton button : kDropOrder) {
        if (count * least <= room) break;
        if (!fButtonWidgets[button]) continue;
        dropped.Include(button);
        --count;
    }
    // Where not even the buttons that stay fit, they share the room rather
    // than push Start out of the window.
    const int width = count * least <= room ? least : std::max(1, room / std::max(1, count));
    for (QAbstractButton* button : fButtonWidgets)
        if (button && button->minimumWidth() != width) button->setMinimumWidth(width);
    if (dropped == fDroppedButtons) return false;
    fDroppedButtons = dropped;
    for (int b = 0; b < EnumCount<TPlayerButton>; ++b)
        if (QAbstractButton* button = fButtonWidgets[b])
            button->setVisible(!dropped.Contains(static_cast<TPlayerButton>(b)));
    return true;
}

bool TPlayerPanels::ButtonsFitBeside() const {
    if (fButtonRow->isHidden()) return false;
    // The status box beside them keeps room for a two-digit name and a time.
    const QFontMetrics name(ToQFont(fLook.Font(pfcName, psEmpty)));
    const QFontMetrics time(ToQFont(fLook.Font(pfcTime, psEmpty)));
    const int status = 2 + name.horizontalAdvance(QStringLiteral("88")) + 16 +
                       time.horizontalAdvance(QStringLiteral("-88:88")) + 4;
    return InnerWidth() - kLineMargin - ButtonRowWidth() >= status;
}

int TPlayerPanels::BesideSaving() const {
    // The row leaves the bottom; the line beside it is as high as the taller of the two.
    const int size = fLook.ButtonSize();
    return size + kLineMargin - std::max(0, size - StatusPartHeight());
}

int TPlayerPanels::CompactHeight() const {
    int height = PreferredHeight();
    if (!fFolding || fLayoutInUse) return height;
    if (PartShown(fWaveformPane)) height -= fWaveformPane->height() + fLook.WaveformMargin();
    height -= fArtist->height() + kLineMargin;
    if (PartShown(fProgressBox)) height -= fProgressBox->height() + fLook.ProgressBarMargin();
    if (ButtonsFitBeside()) height -= BesideSaving();
    return height;
}

bool TPlayerPanels::PartShown(const QWidget* iPart) const {
    return !iPart->isHidden() || std::find(fFolded.begin(), fFolded.end(), iPart) != fFolded.end();
}

void TPlayerPanels::SetFolding(bool iFolding) {
    fFolding = iFolding;
    if (fFolding) FitParts();
    else Unfold();
}

void TPlayerPanels::Unfold() {
    if (fFolded.empty() && !fButtonsBeside) return;
    for (QWidget* part : fFolded)
        part->show();
    fFolded.clear();
    fButtonsBeside = false;
    Restack();
}

void TPlayerPanels::FitParts() {
    if (!fFolding || fLayoutInUse || !fFitting) return;
    // What the window lets go, in this order, until the rest fits its height.
    const struct {
        QWidget* Part;
        int Size;
    } parts[] = {{fWaveformPane, fWaveformPane->height() + fLook.WaveformMargin()},
                 {fArtist, fArtist->height() + kLineMargin},
                 {fProgressBox, fProgressBox->height() + fLook.ProgressBarMargin()}};
    std::vector<QWidget*> folded;
    int needed = PreferredHeight();
    for (const auto& part : parts) {
        if (needed <= fWindow.height()) break;
        if (!PartShown(part.Part)) continue;
        folded.push_back(part.Part);
        needed -= part.Size;
    }
    // Last, where the window is wide enough: the buttons beside the status box.
    const bool beside = needed > fWindow.height() && ButtonsFitBeside();
    if (folded == fFolded && beside == fButtonsBeside) return;
    for (QWidget* part : fFolded)
        part->show();
    fFolded = std::move(folded);
    for (QWidget* part : fFolded)
        part->hide();
    fButtonsBeside = beside;
    Restack();
}

void TPlayerPanels::Resized() {
    // The buttons first: the row beside the status box is as wide as the buttons left.
    if (FitButtons() && fButtonsBeside) Restack();
    FitParts();
}

void TPlayerPanels::ApplyOptions(TPlayerOptions iOptions) {
    for (QAbstractButton* button : fButtonWidgets)
        if (button) static_cast<TALGraphicButton*>(button)->SetTransparent(iOptions.Contains(poTransparentButtons));
    if (!fLayoutInUse) {
        fVolumeSlider->setVisible(iOptions.Contains(poVolumeSlider));
        FitButtons();
        Restack();
    }
}

void TPlayerPanels::SetBackgroundColor(TColor iColor) {
    if (iColor == fBackgroundColor) return;
    fBackgroundColor = iColor;
    QPalette palette = fMainPanel->palette();
    palette.setColor(QPalette::Window, ToQColor(iColor));
    fMainPanel->setPalette(palette);
}

void TPlayerPanels::ApplyFonts(TPlayerState iState) {
    SetLabelFont(*fTitle, fLook.Font(pfcTitle, iState));
    SetLabelFont(*fArtist, fLook.Font(pfcArtist, iState));
    SetLabelFont(*fName, fLook.Font(pfcName, iState));
    SetLabelFont(*fState, fLook.Font(pfcState, iState));
    SetLabelFont(*fTime, fLook.Font(pfcTime, iState));
}

void TPlayerPanels::SetLabelText(QLabel& iLabel, const std::string& iText) {
    const auto [shown, added] = fLabelTexts.try_emplace(&iLabel);
    if (!added && shown->second == iText) return;
    shown->second = iText;
    const QString text = Text(iText);
    if (iLabel.text() != text) iLabel.setText(text);
}

void TPlayerPanels::ShowVolume(float iVolume) {
    fSettingVolume = true;
    fVolumeSlider->setValue(std::clamp(static_cast<int>(std::lround(-iVolume)), 0, 60));
    fSettingVolume = false;
}

} // namespace korvandi
