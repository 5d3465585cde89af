#include "playout/gui/player_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <fmt/printf.h>

#include "audio/tools/peak_analyzer.h"
#include "core/base/main_thread.h"
#include "core/base/translate.h"
#include "core/base/xml_document.h"
#include "core/config/remote_controller.h"
#include "core/instance/logger.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/message_queue.h"
#include "core/object/observable.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/layout_builder.h"
#include "gui/qt_text.h"
#include "gui/waveform_view.h"
#include "playlist/item_helpers.h"
#include "playout/gui/button_skin.h"
#include "playout/player_control.h"

namespace korvandi {

namespace {

constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clGray = 0x808080;
constexpr TColor clBlack = 0x000000;
constexpr int kStyleBold = 1;
constexpr int kMainPanelMargin = 2;
constexpr int kLineMargin = 1;
constexpr int kStatusBoxMargin = 1;
constexpr int kDefaultProgressBarHeight = 16;
constexpr int kDefaultWaveformHeight = 60;
constexpr int kVolumeSliderWidth = 22;
constexpr const char* kSkinCategory = "skin";
constexpr const char* kGuiCategory = "gui";

IObservable* Observable(IInterface* iObject) {
    return dynamic_cast<IObservable*>(iObject);
}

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
// The room a button keeps each side of its glyph: its frame and a pixel of air.
constexpr int kButtonGlyphMargin = 2;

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

// ---- Player window ----------------------------------------------------------

const TBaseInstanceForm::TClass TBasePlayerForm::Class("TBasePlayerForm");

TBasePlayerForm::TBasePlayerForm(const TClass& iClass, QWidget* iOwner, const TRef<IPlayerControl>& iPlayer,
                                 const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(iClass, iOwner, iInstance), fPlayer(iPlayer) {
    setSizeGripEnabled(false);
    setAcceptDrops(true);
}

TBasePlayerForm::~TBasePlayerForm() {
    fTimer.reset();
    if (fWaveform) fWaveform->SetPositionSource(nullptr);
    if (fCueEditor) {
        fCueEditor->disconnect(this);
        delete fCueEditor.data();
    }
    if (fCreated) {
        Queue().Unsubscribe(Observable(fPlayer.Get()));
        if (TRef<IRemoteController> remote = Instance()->GetRemoteController())
            Queue().Unsubscribe(Observable(remote.Get()));
    }
}

void TBasePlayerForm::FormCreate() {
    IConfiguration& config = *Instance()->GetConfig();

    // The "gui" keys, the presets as defaults.
    fPlayerOptions = ReadPlayerOptions(config, kGuiCategory, fSection, fPlayerOptions);
    fProgressBarOptions = ReadProgressBarOptions(config, kGuiCategory, fSection, "ProgressBar",
                                                 {pboEnabled, pboRamp, pboSplit});
    fWaveformOptions = ReadWaveformOptions(config, kGuiCategory, fSection, "Waveform", fWaveformOptions);
    fVisibleButtons = ReadPlayerButtons(config, kGuiCategory, fSection, fVisibleButtons);
    fDisplayMode = ReadPlayerDisplayMode(config, kGuiCategory, fSection, dmRemain, "DisplayMode");
    fRampPrefix = config.ReadString(kGuiCategory, fSection, "RampPrefix", fRampPrefix);
    fTimeFormatRemain = config.ReadString(kGuiCategory, fSection, "TimeFormatRemain", fTimeFormatRemain);
    fTimeFormatElapsed = config.ReadString(kGuiCategory, fSection, "TimeFormatElapsed", fTimeFormatElapsed);
    fTimeFormatRamp = config.ReadString(kGuiCategory, fSection, "TimeFormatRamp", fTimeFormatRamp);
    fClickCommand = StrToEnum(config.ReadString(kGuiCategory, fSection, "ClickCommand", "None"), pcNone);
    fRampSeparator = config.ReadString(kGuiCategory, "General", "RampSeparator", fRampSeparator);

    // The look before the skin.
    fProgressBarColors = DefaultOnAirProgressBarColors();
    const TColor playerColor = fPlayer->GetColor();
    for (int s = 0; s < EnumCount<TPlayerState>; ++s) {
        const auto state = static_cast<TPlayerState>(s);
        fStateColors[s] = IsOneOf(state, {psPlaying, psFading, psEOF, psPFL})             ? playerColor
                          : IsOneOf(state, {psHistory, psOverflow, psUnderrun, psRegion}) ? clBlack
                                                                                          : clBtnFace;
        fFonts[pfcName][s] = {"Arial", 48, 0, clBlack};
        fFonts[pfcState][s] = {"Arial Narrow", 20, 0, clBlack};
        fFonts[pfcTime][s] = {"Arial", 32, 0, clBlack};
        fFonts[pfcTitle][s] = {"Arial", 12, kStyleBold, clBlack};
        fFonts[pfcArtist][s] = {"Arial", 12, kStyleBold, clBlack};
    }
    fBorderColor = clGray;
    for (std::unique_ptr<TALButtonSkin>& skin : fSkins)
        skin = std::make_unique<TALButtonSkin>();
    BuildPanels();

    // Without the graphical cueing module there is no waveform display.
    if (FindModuleByInterface(*Instance(), IGraphicalCueingModule::IID, false) &&
        (fWaveform = MakeWaveformView(fWaveformPane, Instance()))) {
        auto* waveformLayout = new QVBoxLayout(fWaveformPane);
        waveformLayout->setContentsMargins(0, 0, 0, 0);
        waveformLayout->addWidget(fWaveform->Widget());
        fWaveform->SetOptions(fWaveformOptions);
        fWaveform->SetPositionSource([this] { return WaveformPosition(); });
    }
    fWaveformPane->setVisible(fWaveform && fWaveformOptions.Contains(woVisible));

    LoadPlayerSkin();

    BuildButtons();
    fButtonRow->setVisible(!(fVisibleButtons - TPlayerButtons{btnJump}).Empty());
    fDragPanel = new TPlayerDragPanel(this, fPlayer, Instance());
    fProgressBox->setVisible(fProgressBarOptions.Contains(pboEnabled));
    Restack();
    if (!fXMLLayout.empty()) BuildXMLLayout();

    fCreated = true;
    Queue().Subscribe(Observable(fPlayer.Get()));
    if (TRef<IRemoteController> remote = Instance()->GetRemoteController())
        Queue().Subscribe(Observable(remote.Get()));
    SetPlayerOptions(fPlayerOptions);
    // The pass runs only while the window is seen; back in sight it shows the
    // present position at once.
    fSeenWatch = std::make_unique<TSeenWatch>(*this, [this](bool iSeen) {
        fSeen = iSeen;
        if (fSeen)
            TimerTick();
        else
            SetPolling(false);
    });
    fSeen = fSeenWatch->Seen();
    // Starts the 100 ms pass when the display moves.
    UpdateDisplay();
}

void TBasePlayerForm::BuildPanels() {
    // The window's own colour shows as a one-pixel frame around the main panel.
    new TAlignLayout(this);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ToQColor(fBorderColor));
    setPalette(palette);

    fMainPanel = new QWidget(this);
    fMainPanel->setObjectName("pnlMain");
    fMainPanel->setAutoFillBackground(true);
    static_cast<TAlignLayout*>(layout())->AddControl(fMainPanel, TLayoutAlign::Client, QMargins(1, 1, 1, 1),
                                                     false);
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
    connect(fVolumeSlider, &QSlider::valueChanged, this, GuardedSlot([this](int iValue) {
                if (!fSettingVolume) fPlayer->SetVolume(static_cast<float>(-iValue));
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
    // A press on the time line is a press on the status box.
    fTime->installEventFilter(this);

    fStatusBox = new TPlayerStatusBox(*this, fInnerPanel);
    fWaveformPane = new QWidget(fInnerPanel);
    fWaveformPane->setObjectName("pnlWaveform");
    fWaveformPane->resize(100, kDefaultWaveformHeight);
    fProgressBox = new TPlayerProgressBox(*this, fInnerPanel);
    fProgressBox->resize(100, kDefaultProgressBarHeight);
    fButtonRow = new QWidget(fInnerPanel);
    fButtonRow->setObjectName("pnlButtons");
    fButtonRow->resize(100, fButtonSize);
    auto* row = new QHBoxLayout(fButtonRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The row takes the width it is given; the buttons that do not fit go (FitButtons).
    row->setSizeConstraint(QLayout::SetNoConstraint);

    fProgressBox->setAttribute(Qt::WA_OpaquePaintEvent);
}

void TBasePlayerForm::Restack() {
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
    const bool swap = fPlayerOptions.Contains(poSwapArtistTitle);
    fTitle->resize(fTitle->width(), QFontMetrics(ToQFont(fFonts[pfcTitle][psEmpty])).height());
    fArtist->resize(fArtist->width(), QFontMetrics(ToQFont(fFonts[pfcArtist][psEmpty])).height());
    place(*inner, swap ? fArtist : fTitle, TLayoutAlign::Top, lineMargins);
    place(*inner, swap ? fTitle : fArtist, TLayoutAlign::Top, lineMargins);
    // The bottom panes from top to bottom: waveform, progress bar, button row.
    place(*inner, fWaveformPane, TLayoutAlign::Bottom, QMargins(0, fWaveformMargin, 0, 0));
    place(*inner, fProgressBox, TLayoutAlign::Bottom, QMargins(0, fProgressBarMargin, 0, 0));
    if (fButtonsBeside) {
        fButtonRow->resize(ButtonRowWidth(), fButtonRow->height());
        place(*inner, fButtonRow, TLayoutAlign::Right, QMargins(kLineMargin, 0, 0, 0));
    } else {
        fButtonRow->resize(fButtonRow->width(), fButtonSize);
        place(*inner, fButtonRow, TLayoutAlign::Bottom, QMargins(0, kLineMargin, 0, 0));
    }
    place(*inner, fStatusBox, TLayoutAlign::Client, QMargins(0, kStatusBoxMargin, 0, kStatusBoxMargin));
}

void TBasePlayerForm::BuildButtons() {
    // Glyphs at 0.8 of the row's height, normal and disabled.
    const int glyph = static_cast<int>(std::lround(0.8 * fButtonSize));
    std::vector<std::string> names;
    for (int b = 0; b < EnumCount<TPlayerButton>; ++b)
        names.push_back("button_" + PlayerButtonImageName(static_cast<TPlayerButton>(b)));
    fGlyphs = CreatePNGImageList(glyph, nullptr, names);
    fDisabledGlyphs.clear();
    for (const std::string& name : names) {
        QImage image = GetImage(name, glyph, false, true);
        fDisabledGlyphs.push_back(image);
    }

    auto* row = static_cast<QHBoxLayout*>(fButtonRow->layout());
    const auto make = [&](TPlayerButton iButton) {
        if (!fVisibleButtons.Contains(iButton) || iButton == btnJump) return;
        auto* button = new TALGraphicButton(fButtonRow);
        button->setObjectName(Text(PlayerButtonName(iButton) + "Button"));
        button->setToolTip(Text(_(PlayerButtonName(iButton).c_str())));
        // Square while the row has room; narrower, down to its glyph with
        // its margins, when it has not; below that buttons go (FitButtons).
        button->setFixedHeight(fButtonSize);
        button->setMinimumWidth(LeastButtonWidth());
        button->setMaximumWidth(fButtonSize);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        button->setFocusPolicy(Qt::NoFocus);
        button->SetImageIndex(iButton);
        // The action runs when the left button goes down.
        connect(button, &QAbstractButton::pressed, this,
                GuardedSlot([this, iButton] { ExecuteButton(iButton); }));
        // Entering, leaving and enabling change the skin's state.
        connect(button, &TALGraphicButton::SkinStateChanged, this, [this, iButton] { PaintButton(iButton); });
        fButtonWidgets[iButton] = button;
        row->addWidget(button);
    };
    for (TPlayerButton button : kLeftGroup)
        make(button);
    row->addStretch(1);
    for (TPlayerButton button : kRightGroup)
        make(button);
}

void TBasePlayerForm::LoadSkin(const std::vector<std::string>& iSections) {
    IConfiguration& config = *Instance()->GetConfig();
    const std::string where = iSections.empty() ? std::string() : iSections.back();
    const auto color = [&](const std::string& iKey, TColor iDefault) {
        try {
            return config.ReadColorEx(kSkinCategory, iSections, iKey, iDefault);
        } catch (const std::exception& e) {
            SkinError(iKey, where, e.what());
            return iDefault;
        }
    };
    for (int s = 0; s < EnumCount<TPlayerState>; ++s)
        fStateColors[s] = color(EnumToStr(static_cast<TPlayerState>(s)) + "Color", fStateColors[s]);

    for (int b = 0; b < EnumCount<TPlayerButton>; ++b)
        for (const std::string& prefix :
             {std::string("Button"), PlayerButtonName(static_cast<TPlayerButton>(b)) + "Button"}) {
            try {
                fSkins[b]->LoadFromConfig(config, kSkinCategory, iSections, prefix);
            } catch (const std::exception& e) {
                SkinError(prefix, where, e.what());
            }
        }

    TProgressBarColors& bar = fProgressBarColors;
    const std::pair<const char*, TColor*> barKeys[] = {{"ProgressBarIdleColor", &bar.Idle},
                                                       {"ProgressBarBorderColor", &bar.Border},
                                                       {"ProgressBarIdleBorderColor", &bar.IdleBorder},
                                                       {"ProgressBarElapsedColor", &bar.Elapsed},
                                                       {"ProgressBarRemainColor", &bar.Remain},
                                                       {"ProgressBarOutroColor", &bar.Outro},
                                                       {"ProgressBarRamp1Color", &bar.Ramp1},
                                                       {"ProgressBarRamp2Color", &bar.Ramp2},
                                                       {"ProgressBarRamp3Color", &bar.Ramp3},
                                                       {"ProgressBarElapsedRampColor", &bar.ElapsedRamp}};
    for (const auto& [key, value] : barKeys)
        *value = color(key, *value);

    fBorderColor = color("BorderColor", fBorderColor);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ToQColor(fBorderColor));
    setPalette(palette);
    fRampPrefix = config.ReadStringEx(kSkinCategory, iSections, "RampPrefix", fRampPrefix);

    for (int c = 0; c < EnumCount<TPlayerFontCategory>; ++c) {
        const std::string category = PlayerFontCategoryName(static_cast<TPlayerFontCategory>(c));
        for (int s = 0; s < EnumCount<TPlayerState>; ++s) {
            TFontDesc& font = fFonts[c][s];
            try {
                config.ReadFontEx(kSkinCategory, iSections, category, font);
                config.ReadFontEx(kSkinCategory, iSections,
                                  EnumToStr(static_cast<TPlayerState>(s)) + category, font);
            } catch (const std::exception& e) {
                SkinError(category + "Font", where, e.what());
            }
        }
    }

    const auto integer = [&](const std::string& iKey, int iDefault, bool iMargin) {
        const std::string text = config.ReadStringEx(kSkinCategory, iSections, iKey, "");
        if (text.empty()) return iDefault;
        int32_t value = 0;
        if (!TryStrToInt(text, value) || value > 10000) {
            SkinError(iKey, where, fmt::sprintf(kInvalidIntegerText, text));
            return iDefault;
        }
        if (value < 0) {
            SkinError(iKey, where, iMargin ? kNegativeMarginError : fmt::sprintf(kInvalidIntegerText, text));
            return iDefault;
        }
        return static_cast<int>(value);
    };
    fButtonSize = std::max(1, integer("ButtonSize", fButtonSize, false));
    fProgressBox->resize(fProgressBox->width(), integer("ProgressBarHeight", fProgressBox->height(), false));
    fProgressBarMargin = integer("ProgressBarMargin", fProgressBarMargin, true);
    fWaveformPane->resize(fWaveformPane->width(), integer("WaveformHeight", fWaveformPane->height(), false));
    fWaveformMargin = integer("WaveformMargin", fWaveformMargin, true);
    if (fWaveform) fWaveform->LoadSkin(config, kSkinCategory, "Waveform", iSections);
    fXMLLayout = config.ReadStringEx(kSkinCategory, iSections, "XMLLayout", fXMLLayout);
    Restack();
    RaiseLayoutChange();
}

void TBasePlayerForm::SetDefaultFont(TPlayerFontCategory iCategory, const std::string& iName, int iSize) {
    for (TFontDesc& font : fFonts[iCategory]) {
        font.Name = iName;
        font.Size = iSize;
    }
}

void TBasePlayerForm::SetDefaultHeights(int iButtonSize, int iProgressBarHeight, int iWaveformHeight) {
    fButtonSize = iButtonSize;
    fProgressBox->resize(fProgressBox->width(), iProgressBarHeight);
    fWaveformPane->resize(fWaveformPane->width(), iWaveformHeight);
}

void TBasePlayerForm::SkinError(const std::string& iKey, const std::string& iSection,
                                const std::string& iText) {
    InstanceLog(*Instance(), lcError, fmt::sprintf(kPlayerSkinValueError, iKey, iSection, iText));
}

void TBasePlayerForm::BuildXMLLayout() {
    try {
        std::string file = fXMLLayout;
        // A relative name is found in the configuration folder.
        if (file.front() != '/') file = Instance()->GetRootFolder() + kConfigFolderName + "/" + file;
        TRef<IXMLDocument> document = LoadXMLFromFile(file);
        TRef<IXMLElement> root = document->GetDocumentElement();
        if (!root) throw Exception(kNotAValidXMLFile);
        if (HasNegativeMargin(root)) throw Exception(kNegativeMarginError);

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
                controls.emplace_back(PlayerButtonName(static_cast<TPlayerButton>(b)) + "Button",
                                      fButtonWidgets[b]);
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
        fLayoutHeight = height();
        fLayoutHeight = BuildPlayerLayout(fMainPanel, controls, root, fLayoutHeight);
    } catch (const std::exception& e) {
        InstanceLog(*Instance(), lcWarning, fmt::sprintf(kPlayerXMLLayoutError, fSection, e.what()));
    }
}

void TBasePlayerForm::RaiseLayoutChange() {
    updateGeometry();
    if (fOnLayoutChange) fOnLayoutChange(*this);
}

int TBasePlayerForm::GetPreferredHeight() {
    if (fLayoutInUse) return fLayoutHeight;
    int height = 2 * kMainPanelMargin;
    height += fTitle->height() + kLineMargin + fArtist->height() + kLineMargin;
    if (PartShown(fProgressBox)) height += fProgressBox->height() + fProgressBarMargin;
    if (PartShown(fWaveformPane)) height += fWaveformPane->height() + fWaveformMargin;
    if (!fButtonRow->isHidden()) height += fButtonSize + kLineMargin;
    return height + StatusPartHeight();
}

int TBasePlayerForm::StatusPartHeight() const {
    int font = 0;
    for (TPlayerFontCategory category : {pfcName, pfcState, pfcTime})
        for (const TFontDesc& desc : fFonts[category])
            font = std::max(font, FontPixelHeight(desc));
    return 2 * kStatusBoxMargin + font + 2;
}

int TBasePlayerForm::ButtonRowWidth() const {
    int count = 0;
    for (int b = 0; b < EnumCount<TPlayerButton>; ++b)
        if (fButtonWidgets[b] && !fDroppedButtons.Contains(static_cast<TPlayerButton>(b))) ++count;
    return count * fButtonSize;
}

int TBasePlayerForm::InnerWidth() const {
    int inner = width() - 2 - 2 * kMainPanelMargin;
    if (!fVolumeSlider->isHidden()) inner -= kVolumeSliderWidth + 2;
    return inner;
}

int TBasePlayerForm::LeastButtonWidth() const {
    int glyph = static_cast<int>(std::lround(0.8 * fButtonSize));
    for (const QImage& image : fGlyphs)
        glyph = std::max(glyph, image.width());
    return std::min(fButtonSize, glyph + 2 * kButtonGlyphMargin);
}

bool TBasePlayerForm::FitButtons() {
    if (fLayoutInUse) return false;
    const int least = LeastButtonWidth();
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

bool TBasePlayerForm::ButtonsFitBeside() const {
    if (fButtonRow->isHidden()) return false;
    // The status box beside them keeps room for a two-digit name and a time.
    const QFontMetrics name(ToQFont(fFonts[pfcName][psEmpty]));
    const QFontMetrics time(ToQFont(fFonts[pfcTime][psEmpty]));
    const int status = 2 + name.horizontalAdvance(QStringLiteral("88")) + 16 +
                       time.horizontalAdvance(QStringLiteral("-88:88")) + 4;
    return InnerWidth() - kLineMargin - ButtonRowWidth() >= status;
}

int TBasePlayerForm::BesideSaving() const {
    // The row leaves the bottom; the line beside it is as high as the taller of the two.
    return fButtonSize + kLineMargin - std::max(0, fButtonSize - StatusPartHeight());
}

int TBasePlayerForm::GetCompactHeight() {
    int height = GetPreferredHeight();
    if (!fFolding || fLayoutInUse) return height;
    if (PartShown(fWaveformPane)) height -= fWaveformPane->height() + fWaveformMargin;
    height -= fArtist->height() + kLineMargin;
    if (PartShown(fProgressBox)) height -= fProgressBox->height() + fProgressBarMargin;
    if (ButtonsFitBeside()) height -= BesideSaving();
    return height;
}

bool TBasePlayerForm::PartShown(const QWidget* iPart) const {
    return !iPart->isHidden() || std::find(fFolded.begin(), fFolded.end(), iPart) != fFolded.end();
}

void TBasePlayerForm::SetFolding(bool iFolding) {
    fFolding = iFolding;
    if (fFolding) FitParts();
    else Unfold();
}

void TBasePlayerForm::Unfold() {
    if (fFolded.empty() && !fButtonsBeside) return;
    for (QWidget* part : fFolded)
        part->show();
    fFolded.clear();
    fButtonsBeside = false;
    Restack();
}

void TBasePlayerForm::FitParts() {
    if (!fFolding || fLayoutInUse || !fCreated) return;
    // What the window lets go, in this order, until the rest fits its height.
    const struct {
        QWidget* Part;
        int Size;
    } parts[] = {{fWaveformPane, fWaveformPane->height() + fWaveformMargin},
                 {fArtist, fArtist->height() + kLineMargin},
                 {fProgressBox, fProgressBox->height() + fProgressBarMargin}};
    std::vector<QWidget*> folded;
    int needed = GetPreferredHeight();
    for (const auto& part : parts) {
        if (needed <= height()) break;
        if (!PartShown(part.Part)) continue;
        folded.push_back(part.Part);
        needed -= part.Size;
    }
    // Last, where the window is wide enough: the buttons beside the status box.
    const bool beside = needed > height() && ButtonsFitBeside();
    if (folded == fFolded && beside == fButtonsBeside) return;
    for (QWidget* part : fFolded)
        part->show();
    fFolded = std::move(folded);
    for (QWidget* part : fFolded)
        part->hide();
    fButtonsBeside = beside;
    Restack();
}

void TBasePlayerForm::resizeEvent(QResizeEvent* iEvent) {
    TBaseInstanceForm::resizeEvent(iEvent);
    // The buttons first: the row beside the status box is as wide as the buttons left.
    if (FitButtons() && fButtonsBeside) Restack();
    FitParts();
}

QSize TBasePlayerForm::sizeHint() const {
    return QSize(250, const_cast<TBasePlayerForm*>(this)->GetPreferredHeight());
}

void TBasePlayerForm::SetPlayerOptions(TPlayerOptions iOptions) {
    fPlayerOptions = iOptions;
    for (QAbstractButton* button : fButtonWidgets)
        if (button)
            static_cast<TALGraphicButton*>(button)->SetTransparent(iOptions.Contains(poTransparentButtons));
    if (!fLayoutInUse) {
        fVolumeSlider->setVisible(iOptions.Contains(poVolumeSlider));
        FitButtons();
        Restack();
    }
}

void TBasePlayerForm::SetProgressBarOptions(TProgressBarOptions iOptions) {
    if (iOptions == fProgressBarOptions) return;
    Unfold();
    fProgressBarOptions = iOptions;
    if (!fLayoutInUse && fProgressBox->isHidden() == iOptions.Contains(pboEnabled)) {
        fProgressBox->setVisible(iOptions.Contains(pboEnabled));
        Restack();
    }
    UpdateDisplay();
    fProgressBox->update();
    FitParts();
    RaiseLayoutChange();
}

void TBasePlayerForm::SetWaveformOptions(TWaveformOptions iOptions) {
    // Only with a waveform display, which needs the graphical cueing module.
    if (!fWaveform || iOptions == fWaveformOptions) return;
    Unfold();
    const bool wasVisible = fWaveformOptions.Contains(woVisible);
    fWaveformOptions = iOptions;
    fWaveform->SetOptions(iOptions);
    fWaveformPane->setVisible(iOptions.Contains(woVisible));
    if (wasVisible != iOptions.Contains(woVisible)) Restack();
    UpdateDisplay();
    FitParts();
    RaiseLayoutChange();
}

void TBasePlayerForm::SetDisplayMode(TPlayerDisplayMode iMode) {
    fDisplayMode = iMode;
    UpdateDisplay();
}

} // namespace korvandi
