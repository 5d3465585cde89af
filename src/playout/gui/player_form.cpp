#include "playout/gui/player_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/item_time.h"
#include "core/base/main_thread.h"
#include "core/base/translate.h"
#include "core/base/xml_document.h"
#include "core/config/remote_controller.h"
#include "core/instance/logger.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/message_queue.h"
#include "core/object/observable.h"
#include "gui/clipboard.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/layout_builder.h"
#include "gui/qt_text.h"
#include "playout/gui/button_skin.h"
#include "playout/gui/playlist_drop_target.h"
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

void SetLabelText(QLabel& iLabel, const std::string& iText) {
    const QString text = Text(iText);
    if (iLabel.text() != text) iLabel.setText(text);
}

// The button row's order, left to right: the left group, then the right
// group as it stands on the screen.
constexpr TPlayerButton kLeftGroup[] = {btnPFL, btnLoop, btnHook, btnPrevious, btnNext};
constexpr TPlayerButton kRightGroup[] = {btnClose, btnReset, btnStop, btnFadeOut, btnPause, btnStart};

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

// ---- Drag panel -------------------------------------------------------------

TPlayerDragPanel::TPlayerDragPanel(QWidget* iParent, const TRef<IPlayerControl>& iPlayer,
                                   const TRef<IInstanceData>& iInstance)
    : QWidget(iParent), fPlayer(iPlayer), fInstance(iInstance) {
    setObjectName("pnlDrag");
    hide();
}

bool TPlayerDragPanel::SupportsDragData(const TGUID& iGUID) {
    return iGUID == IPlaylist::IID && fPlayer->GetItem();
}

TRef<IInterface> TPlayerDragPanel::GetDragData(const TGUID& iGUID) {
    if (iGUID != IPlaylist::IID) throw Exception("Invalid data type");
    TRef<IPlaylist> playlist = fInstance->GetFactory()->CreatePlaylist();
    TRef<IPlaylistItem> item;
    {
        TReadBracket read(*fPlayer);
        item = fPlayer->GetItem();
    }
    if (item) playlist->Add(item);
    return playlist;
}

// ---- Paint boxes ------------------------------------------------------------

TPlayerStatusBox::TPlayerStatusBox(TBasePlayerForm& iForm, QWidget* iParent)
    : QWidget(iParent), fForm(iForm) {
    setObjectName("pbStatus");
}

void TPlayerStatusBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    GuardGuiCall([&] { fForm.PaintStatus(painter, rect()); });
}

void TPlayerStatusBox::mousePressEvent(QMouseEvent* iEvent) {
    if (iEvent->button() != Qt::LeftButton) return QWidget::mousePressEvent(iEvent);
    GuardGuiCall([&] {
        if (!fForm.StatusPress(iEvent->position().toPoint(), iEvent->modifiers()))
            fForm.WindowPress(iEvent->modifiers());
    });
    iEvent->accept();
}

void TPlayerStatusBox::mouseReleaseEvent(QMouseEvent* iEvent) {
    if (iEvent->button() == Qt::LeftButton) GuardGuiCall([&] { fForm.StatusClick(); });
    iEvent->accept();
}

void TPlayerStatusBox::mouseDoubleClickEvent(QMouseEvent* iEvent) {
    if (iEvent->button() != Qt::LeftButton) return;
    GuardGuiCall([&] {
        if (fForm.StatusPress(iEvent->position().toPoint(), iEvent->modifiers())) fForm.StatusDoubleClick();
    });
    iEvent->accept();
}

TPlayerProgressBox::TPlayerProgressBox(TBasePlayerForm& iForm, QWidget* iParent)
    : QWidget(iParent), fForm(iForm) {
    setObjectName("pbProgress");
}

void TPlayerProgressBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    GuardGuiCall([&] { fForm.PaintProgress(painter, rect()); });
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
    fWaveformPane->hide();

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
    UpdateDisplay();
    fTimer = MainThreadLoop().CreateWindow([this] { GuardGuiCall([this] { TimerTick(); }); },
                                           kPlayerTimerIntervalMs);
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
    connect(fVolumeSlider, &QSlider::valueChanged, this, GuardedSlot([this](int iValue) {
                if (!fSettingVolume) fPlayer->SetVolume(static_cast<float>(-iValue));
            }));

    fInnerPanel = new QWidget(fMainPanel);
    fInnerPanel->setObjectName("pnlInner");
    new TAlignLayout(fInnerPanel);

    const auto makeLabel = [](QWidget* iParent, const char* iName) {
        auto* label = new QLabel(iParent);
        label->setObjectName(iName);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    fTitle = makeLabel(fInnerPanel, "lbTitle");
    fArtist = makeLabel(fInnerPanel, "lbArtist");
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
    fButtonRow->resize(fButtonRow->width(), fButtonSize);
    place(*inner, fButtonRow, TLayoutAlign::Bottom, QMargins(0, kLineMargin, 0, 0));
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
        // Square while the row has room; narrower, never overlapping, when it has not.
        button->setFixedHeight(fButtonSize);
        button->setMinimumWidth(1);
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
    fXMLLayout = config.ReadStringEx(kSkinCategory, iSections, "XMLLayout", fXMLLayout);
    Restack();
    RaiseLayoutChange();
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
    if (!fProgressBox->isHidden()) height += fProgressBox->height() + fProgressBarMargin;
    if (!fWaveformPane->isHidden()) height += fWaveformPane->height() + fWaveformMargin;
    if (!fButtonRow->isHidden()) height += fButtonSize + kLineMargin;
    height += 2 * kStatusBoxMargin;
    int font = 0;
    for (TPlayerFontCategory category : {pfcName, pfcState, pfcTime})
        for (const TFontDesc& desc : fFonts[category])
            font = std::max(font, FontPixelHeight(desc));
    return height + font + 2;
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
        Restack();
    }
}

void TBasePlayerForm::SetProgressBarOptions(TProgressBarOptions iOptions) {
    if (iOptions == fProgressBarOptions) return;
    fProgressBarOptions = iOptions;
    if (!fLayoutInUse && fProgressBox->isHidden() == iOptions.Contains(pboEnabled)) {
        fProgressBox->setVisible(iOptions.Contains(pboEnabled));
        Restack();
    }
    UpdateDisplay();
    fProgressBox->update();
    RaiseLayoutChange();
}

void TBasePlayerForm::SetWaveformOptions(TWaveformOptions iOptions) {
    // Only with a waveform display, which needs the graphical cueing module.
    (void)iOptions;
}

void TBasePlayerForm::SetDisplayMode(TPlayerDisplayMode iMode) {
    fDisplayMode = iMode;
    UpdateDisplay();
}

TRef<IAudioSource> TBasePlayerForm::DisplaySource() {
    if (fPlayer->GetPFL()) {
        try {
            return fPlayer->GetPFLSource();
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    return fPlayer->GetSource();
}

TColor TBasePlayerForm::GetStateColor() {
    const TPlayerState state = fPlayer->GetState();
    TColor color = fStateColors[state];
    const TRef<IPlaylistItem> item = fPlayer->GetItem();
    if (fPlayerOptions.Contains(poItemColor) && IsOneOf(state, {psLoaded, psPaused}) && item &&
        item->GetColored())
        color = item->GetColor();
    else if (state == psLoaded && fPlayer->GetIsNext())
        color = fStateColors[psNext];
    const bool pfl = fPlayer->GetPFL();
    if (pfl) color = fStateColors[psPFL];
    if (fPlayerOptions.Contains(poFlashEOFWarning) && item) {
        TRef<ISourceControl> control;
        if (IsOneOf(state, {psPlaying, psFading}))
            control = fPlayer->GetOnAirSourceControl();
        else if (pfl)
            control = fPlayer->GetPFLSourceControl();
        if (control && control->IsCueable()) {
            const TTimeValue position = control->GetPosition();
            if (position > item->GetEffectivePlaybackEnd() - control->GetEOFWarning() &&
                static_cast<int64_t>(std::floor(position * 2)) % 2 == 0)
                color = fStateColors[psFlashEOF];
        }
    }
    return color;
}

std::string TBasePlayerForm::GetStateText() {
    std::string text;
    switch (fPlayer->GetState()) {
    case psLoading:
        text = "LOADING";
        break;
    case psLoaded: {
        if (fPlayer->GetIsNext()) text = "NEXT ";
        const TRef<IPlaylistItem> item = fPlayer->GetItem();
        if (fPlayer->GetOptions().Contains(poHookMode))
            text += "HOOK ";
        else if (item && item->IsCueable() && item->GetCuePosition(ptCueIn) > 0)
            text += "CUE ";
        break;
    }
    case psPlaying:
        text = fPlayer->GetHookMode() ? "HOOK ON AIR" : "ON AIR";
        break;
    case psFading:
        text = "FADE";
        break;
    case psEOF:
        text = "EOF";
        break;
    case psError:
        text = "ERROR";
        break;
    case psPaused:
        text = "PAUSE";
        break;
    default:
        break;
    }
    if (fPlayer->GetPFL()) text = "PFL " + text;
    return text;
}

std::string TBasePlayerForm::GetTitleText() {
    const TRef<IPlaylistItem> item = fPlayer->GetItem();
    if (!item) return {};
    if (fPlayer->GetState() == psError) return fPlayer->GetErrorMessage();
    if (!fDynamicTitle.empty()) return fDynamicTitle + " [" + item->GetTitle() + "]";
    return item->GetTitle();
}

std::string TBasePlayerForm::GetTimeText() {
    const TRef<IPlaylistItem> item = fPlayer->GetItem();
    if (!item || !item->IsCueable()) return {};
    const bool pfl = fPlayer->GetPFL();
    const TRef<IAudioSource> source = DisplaySource();
    if (!source || !source->IsCueable()) return {};
    const TPlayerState state = fPlayer->GetState();
    const bool truncate = fPlayerOptions.Contains(poTruncateTime);
    const TTimeValue position = source->GetPosition();
    if (pfl || fPlayerOptions.Contains(poShowRampWhenIdle) || IsOneOf(state, {psPlaying, psFading})) {
        TRampTimeSource ramp;
        ramp.Cueable = true;
        for (int type = 0; type < EnumCount<TCuePositionType>; ++type)
            ramp.CuePositions[type] = item->GetCuePosition(static_cast<TCuePositionType>(type));
        ramp.EffectiveDisplayEnd = item->GetEffectiveDisplayEnd();
        ramp.SourcePosition = position;
        const std::string countdown = FormatPlayerRampTime(ramp, fTimeFormatRamp, fRampSeparator, false,
                                                           truncate, fPlayerOptions.Contains(poNearestRamp));
        if (!countdown.empty()) return fRampPrefix + countdown;
    }
    TTimeValue end = 0;
    TPlayerDisplayMode mode = fDisplayMode;
    if (pfl) {
        end = source->GetDuration();
        if (mode == dmBacktime) mode = dmRemain;
    } else if (fPlayer->GetHookMode()) {
        end = item->GetDuration();
        const TTimeValue hookOut = item->GetCuePosition(ptHookOut);
        if (hookOut > 0 && hookOut < end) end = hookOut;
        const TTimeValue hookFade = item->GetCuePosition(ptHookFade);
        if (hookFade > 0 && hookFade < end) end = hookFade;
    } else {
        end = item->GetEffectiveDisplayEnd();
    }
    switch (mode) {
    case dmElapsed:
        return "+" + FormatTimeValue(fTimeFormatElapsed, truncate, position);
    case dmRemain:
        return "-" + FormatTimeValue(fTimeFormatRemain, truncate, end - position);
    case dmBoth:
        return FormatTimeValue(fTimeFormatElapsed, truncate, position) + " / " +
               FormatTimeValue(fTimeFormatRemain, truncate, end - position);
    case dmBacktime:
        return FormatDateTime("hh:nn:ss", Instance()->FakeNow() + (end - position) / 86400.0);
    }
    return {};
}

void TBasePlayerForm::UpdateActiveButtons() {
    const TPlayerState state = fPlayer->GetState();
    const TPlayerControlOptions options = fPlayer->GetOptions();
    const bool pfl = fPlayer->GetPFL();
    const bool transport = options.Contains(poIndependentPFL) || !pfl;
    const bool loaded = !IsOneOf(state, {psEmpty, psError});
    TPlayerButtons active;
    if (state == psPlaying) active.Include(btnStart);
    if (state == psLoaded && transport) active.Include(btnStop);
    if (state == psPaused && transport) active.Include(btnPause);
    if (pfl) active.Include(btnPFL);
    if (options.Contains(poLoopAudio) && loaded) active.Include(btnLoop);
    if (options.Contains(poHookMode) && loaded) active.Include(btnHook);
    if (state == psFading) active.Include(btnFadeOut);
    fActiveButtons = active;
}

void TBasePlayerForm::UpdateEnabledButtons() {
    const TPlayerState state = fPlayer->GetState();
    const TPlayerControlOptions options = fPlayer->GetOptions();
    const bool independent = options.Contains(poIndependentPFL);
    const bool transport = independent || !fPlayer->GetPFL();
    const bool loaded = !IsOneOf(state, {psEmpty, psError});
    TPlayerButtons enabled;
    if (loaded && transport) enabled |= TPlayerButtons{btnStart, btnStop, btnPause, btnFadeOut};
    if (!IsOneOf(state, {psEmpty, psPlaying, psFading})) enabled.Include(btnClose);
    if (loaded && (independent || IsOneOf(state, {psLoaded, psEOF, psPaused}))) enabled.Include(btnPFL);
    if (loaded) enabled |= TPlayerButtons{btnLoop, btnHook};
    if (!IsOneOf(state, {psEmpty, psPlaying, psFading, psError}) && transport) enabled.Include(btnReset);
    fEnabledButtons = enabled;
}

void TBasePlayerForm::PaintButton(TPlayerButton iButton) {
    auto* button = static_cast<TALGraphicButton*>(fButtonWidgets[iButton]);
    if (!button) return;
    const bool enabled = fEnabledButtons.Contains(iButton);
    if (button->isEnabled() != enabled) {
        const QSignalBlocker quiet(button);
        button->setEnabled(enabled);
    }
    fSkins[iButton]->ApplyToButton(*button, fActiveButtons.Contains(iButton), &fGlyphs, &fDisabledGlyphs);
    button->update();
}

void TBasePlayerForm::ExecuteButton(TPlayerButton iButton) {
    TUpdateBracket bracket(*fPlayer);
    switch (iButton) {
    case btnStart:
        fPlayer->ExecutePlayerCommand(pcStart);
        break;
    case btnStop:
        fPlayer->ExecutePlayerCommand(pcStop);
        break;
    case btnPause:
        fPlayer->ExecutePlayerCommand(pcPause);
        break;
    case btnClose:
        fPlayer->ExecutePlayerCommand(pcClose);
        break;
    case btnPFL:
        fPlayer->ExecutePlayerCommand(pcPFLOnOff);
        break;
    case btnLoop:
    case btnHook: {
        const TPlayerControlOption option = iButton == btnLoop ? poLoopAudio : poHookMode;
        TPlayerControlOptions options = fPlayer->GetOptions();
        if (options.Contains(option))
            options.Exclude(option);
        else
            options.Include(option);
        fPlayer->SetOptions(options);
        break;
    }
    case btnFadeOut:
        fPlayer->ExecutePlayerCommand(pcFadeOut);
        break;
    case btnPrevious:
        fPlayer->ExecutePlayerCommand(pcPrevious);
        break;
    case btnNext:
        fPlayer->ExecutePlayerCommand(pcNext);
        break;
    case btnReset:
        fPlayer->ExecutePlayerCommand(pcReset);
        break;
    case btnJump:
        break;
    }
}

TPlayerState TBasePlayerForm::FontState() {
    const TPlayerState state = fPlayer->GetState();
    if (state == psLoaded) {
        if (fPlayer->GetPFL()) return psPFL;
        if (fPlayer->GetIsNext()) return psNext;
    }
    return state;
}

void TBasePlayerForm::ApplyFonts(TPlayerState iState) {
    SetLabelFont(*fTitle, fFonts[pfcTitle][iState]);
    SetLabelFont(*fArtist, fFonts[pfcArtist][iState]);
    SetLabelFont(*fName, fFonts[pfcName][iState]);
    SetLabelFont(*fState, fFonts[pfcState][iState]);
    SetLabelFont(*fTime, fFonts[pfcTime][iState]);
}

void TBasePlayerForm::UpdateDisplay() {
    std::string caption, artists, title, time, stateText;
    float volume = 0;
    TColor color = 0;
    TRef<IPlaylistItem> item;
    {
        TUpdateBracket bracket(*fPlayer);
        const TPlayerState state = fPlayer->GetState();
        fDisplayState = fPlayer->GetPFL()                           ? psPFL
                        : state == psLoaded && fPlayer->GetIsNext() ? psNext
                                                                    : state;
        caption = fPlayer->GetCaption();
        item = fPlayer->GetItem();
        artists = item ? item->GetArtistsString() : std::string();
        volume = fPlayer->GetVolume();
        title = GetTitleText();
        time = GetTimeText();
        stateText = GetStateText();
        color = GetStateColor();
        UpdateActiveButtons();
        UpdateEnabledButtons();
    }
    SetBackgroundColor(color);
    ApplyFonts(fDisplayState);
    SetLabelText(*fTitle, title);
    SetLabelText(*fArtist, artists);
    SetLabelText(*fName, caption);
    SetLabelText(*fState, stateText);
    SetLabelText(*fTime, time);
    for (int b = 0; b < EnumCount<TPlayerButton>; ++b)
        PaintButton(static_cast<TPlayerButton>(b));
    fProgressBox->update();
    fSettingVolume = true;
    fVolumeSlider->setValue(std::clamp(static_cast<int>(std::lround(-volume)), 0, 60));
    fSettingVolume = false;
    fStatusBox->update();
}

void TBasePlayerForm::TimerTick() {
    bool apply = false;
    bool newTitle = false;
    TColor color = 0;
    std::string time, stateText, title;
    {
        TReadBracket read(*fPlayer);
        const TRef<IAudioSource> source = DisplaySource();
        if (source && (fPlayer->GetPFL() || source->GetIsPlaying() || fDisplayMode == dmBacktime)) {
            apply = true;
            color = GetStateColor();
            time = GetTimeText();
            stateText = GetStateText();
        }
        const std::string dynamic =
            source && source->GetCapabilities().Contains(ascDynamicTitle) ? source->GetDynamicTitle() : "";
        if (dynamic != fDynamicTitle) {
            fDynamicTitle = dynamic;
            title = GetTitleText();
            newTitle = true;
        }
    }
    if (apply) {
        SetBackgroundColor(color);
        SetLabelText(*fTime, time);
        SetLabelText(*fState, stateText);
        fProgressBox->update();
        // The status box shows whole seconds: drawn again only when its texts change.
        if (time != fTickedTime || stateText != fTickedState) {
            fTickedTime = time;
            fTickedState = stateText;
            fStatusBox->update();
        }
    }
    if (newTitle) SetLabelText(*fTitle, title);
}

void TBasePlayerForm::SetBackgroundColor(TColor iColor) {
    if (iColor == fBackgroundColor) return;
    fBackgroundColor = iColor;
    QPalette palette = fMainPanel->palette();
    palette.setColor(QPalette::Window, ToQColor(iColor));
    fMainPanel->setPalette(palette);
}

void TBasePlayerForm::PaintStatus(QPainter& iPainter, const QRect& iRect) {
    std::string caption, stateText, time;
    TPlayerState state = psEmpty;
    {
        TReadBracket read(*fPlayer);
        caption = fPlayer->GetCaption();
        stateText = GetStateText();
        time = GetTimeText();
        state = FontState();
    }
    const int baseline = iRect.bottom() + 1 - 4;
    int x = 2;
    const TFontDesc& nameFont = fFonts[pfcName][state];
    if (fName->isHidden() && nameFont.Size >= 1) {
        const QFont font = ToQFont(nameFont);
        iPainter.setFont(font);
        iPainter.setPen(ToQColor(nameFont.Color));
        iPainter.drawText(QPoint(2, baseline), Text(caption));
        x = QFontMetrics(font).horizontalAdvance(Text(caption)) + 16;
    }
    // The time first: the state word gives way to it where they would meet.
    fTimeRect = QRect(QPoint(-1, -1), QPoint(-1, -1));
    const TFontDesc& timeFont = fFonts[pfcTime][state];
    int right = iRect.right() + 1;
    if (timeFont.Size >= 1 && !time.empty()) {
        const QFont font = ToQFont(timeFont);
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(Text(time));
        const int left = iRect.right() + 1 - 4 - width;
        iPainter.setFont(font);
        iPainter.setPen(ToQColor(timeFont.Color));
        iPainter.drawText(QPoint(left, baseline), Text(time));
        fTimeRect = QRect(left, baseline - metrics.ascent(), width, metrics.height());
        right = left - 4;
    }
    const TFontDesc& stateFont = fFonts[pfcState][state];
    if (stateFont.Size > 0 && right > x) {
        const QFont font = ToQFont(stateFont);
        iPainter.save();
        iPainter.setClipRect(QRect(x, iRect.top(), right - x, iRect.height()));
        iPainter.setFont(font);
        iPainter.setPen(ToQColor(stateFont.Color));
        iPainter.drawText(QPoint(x, baseline), Text(stateText));
        iPainter.restore();
    }
}

void TBasePlayerForm::PaintProgress(QPainter& iPainter, const QRect& iRect) {
    TRef<IPlaylistItem> item;
    TRef<IAudioSource> source;
    bool hook = false;
    {
        TReadBracket read(*fPlayer);
        item = fPlayer->GetItem();
        source = fPlayer->GetSource();
        hook = fPlayer->GetHookMode();
    }
    DrawProgressBar(item, Instance().Get(), source, true, hook, fProgressBarOptions, fProgressBarColors,
                    iRect, iPainter);
}

bool TBasePlayerForm::StatusPress(const QPoint& iPoint, Qt::KeyboardModifiers iModifiers) {
    fTimeToggleArmed =
        fTimeRect.contains(iPoint) && (fClickCommand == pcNone || (iModifiers & Qt::ShiftModifier) != 0);
    return fTimeToggleArmed;
}

void TBasePlayerForm::StatusClick() {
    if (!fTimeToggleArmed) return;
    fTimeToggleArmed = false;
    switch (fDisplayMode) {
    case dmRemain:
        SetDisplayMode(dmElapsed);
        break;
    case dmElapsed:
        SetDisplayMode(dmBoth);
        break;
    default:
        SetDisplayMode(dmRemain);
        break;
    }
}

void TBasePlayerForm::StatusDoubleClick() {
    fTimeToggleArmed = false;
    SetDisplayMode(dmBacktime);
}

void TBasePlayerForm::WindowPress(Qt::KeyboardModifiers iModifiers) {
    if (fClickCommand != pcNone && !(iModifiers & Qt::ShiftModifier)) {
        fPlayer->ExecutePlayerCommand(fClickCommand);
        return;
    }
    if (!fPlayerOptions.Contains(poDragging) || !fPlayer->GetItem()) return;
    auto* drag = new QDrag(fDragPanel);
    drag->setMimeData(new TDragSourceMimeData(fDragPanel, fDragPanel));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

bool TBasePlayerForm::eventFilter(QObject* iObject, QEvent* iEvent) {
    // The time line of a layout shares the status box's press handling.
    if (iObject == fTime &&
        (iEvent->type() == QEvent::MouseButtonPress || iEvent->type() == QEvent::MouseButtonDblClick ||
         iEvent->type() == QEvent::MouseButtonRelease)) {
        auto* event = static_cast<QMouseEvent*>(iEvent);
        if (event->button() != Qt::LeftButton) return false;
        GuardGuiCall([&] {
            const QPoint point = event->position().toPoint();
            if (iEvent->type() == QEvent::MouseButtonRelease)
                StatusClick();
            else if (!StatusPress(point, event->modifiers()))
                WindowPress(event->modifiers());
            else if (iEvent->type() == QEvent::MouseButtonDblClick)
                StatusDoubleClick();
        });
        return true;
    }
    return TBaseInstanceForm::eventFilter(iObject, iEvent);
}

void TBasePlayerForm::mousePressEvent(QMouseEvent* iEvent) {
    if (iEvent->button() != Qt::LeftButton) return TBaseInstanceForm::mousePressEvent(iEvent);
    GuardGuiCall([&] { WindowPress(iEvent->modifiers()); });
    iEvent->accept();
}

void TBasePlayerForm::contextMenuEvent(QContextMenuEvent* iEvent) {
    QMenu menu(this);
    GuardGuiCall([&] { FillContextMenu(menu); });
    if (!menu.isEmpty()) menu.exec(iEvent->globalPos());
    iEvent->accept();
}

bool TBasePlayerForm::CanDrop(const QMimeData& iData) {
    fDraggedPlaylist.Reset();
    fDragAccepted = false;
    IDragDataProvider* provider = DragDataProviderOf(&iData);
    if (!provider || !provider->SupportsDragData(IPlaylist::IID) || !AcceptsDragSource(*provider))
        return false;
    TRef<IPlaylist> playlist = Supports<IPlaylist>(provider->GetDragData(IPlaylist::IID));
    if (!playlist || playlist->GetCount() < 1) return false;
    bool accept = true;
    fPlayer->CanOpen(playlist->GetItem(0), accept);
    if (accept) fDraggedPlaylist = playlist;
    fDragAccepted = accept;
    return accept;
}

void TBasePlayerForm::Drop(const QMimeData& iData, Qt::KeyboardModifiers iModifiers) {
    if (!fDragAccepted && !CanDrop(iData)) return;
    fDropModifiers = iModifiers;
    const TRef<IPlaylist> playlist = std::move(fDraggedPlaylist);
    fDraggedPlaylist.Reset();
    fDragAccepted = false;
    if (playlist && playlist->GetCount() > 0) LoadDroppedPlaylist(playlist);
}

void TBasePlayerForm::showEvent(QShowEvent* iEvent) {
    TBaseInstanceForm::showEvent(iEvent);
    if (fDropTarget) return;
    // Files and items of another copy of the program, from the first showing on.
    fDropTarget = new TPlaylistDropTarget(this, Instance());
    fDropTarget->SetOnDragOver(
        [this](TPlaylistDropTarget&, const TRef<IPlaylistItem>& iItem, bool& ioAccept) {
            ioAccept = true;
            fPlayer->CanOpen(iItem, ioAccept);
        });
    fDropTarget->SetOnDrop(
        [this](TPlaylistDropTarget&, const TRef<IPlaylistItem>& iItem) { fPlayer->Open(iItem, nullptr); });
}

void TBasePlayerForm::dragEnterEvent(QDragEnterEvent* iEvent) {
    bool accept = false;
    GuardGuiCall([&] { accept = CanDrop(*iEvent->mimeData()); });
    if (accept) {
        iEvent->setDropAction(Qt::CopyAction);
        iEvent->accept();
    } else {
        iEvent->ignore();
    }
}

void TBasePlayerForm::dragMoveEvent(QDragMoveEvent* iEvent) {
    if (fDragAccepted) {
        iEvent->setDropAction(Qt::CopyAction);
        iEvent->accept();
    } else {
        iEvent->ignore();
    }
}

void TBasePlayerForm::dragLeaveEvent(QDragLeaveEvent* iEvent) {
    fDraggedPlaylist.Reset();
    fDragAccepted = false;
    iEvent->accept();
}

void TBasePlayerForm::dropEvent(QDropEvent* iEvent) {
    GuardGuiCall([&] { Drop(*iEvent->mimeData(), iEvent->modifiers()); });
    iEvent->setDropAction(Qt::CopyAction);
    iEvent->accept();
}

void TBasePlayerForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    const std::string& type = iMessage->GetMessageType();
    if (type == kMsgPlayerControlChange || type == kMsgPlayerControlItemChange) UpdateDisplay();
}

} // namespace korvandi
