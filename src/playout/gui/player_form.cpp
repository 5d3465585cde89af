/*
 * Builds a player window, applies its skin and options, and ties its lifetime to the messages and
 * callbacks it depends on. The constructor only hands callbacks to the panels; FormCreate then
 * reads the configuration, builds the widgets, loads the skin through the subclass, subscribes to
 * the player and remote controller, and starts the display. Later option changes unfold the
 * panels, alter visibility, fit the parts again and announce the new layout. The destructor cuts
 * the callbacks and subscriptions before the members go.
 */
#include "playout/gui/player_form.h"

#include <QSlider>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include "audio/tools/peak_analyzer.h"
#include "core/base/main_thread.h"
#include "core/base/xml_document.h"
#include "core/config/remote_controller.h"
#include "core/instance/logger.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/message_queue.h"
#include "core/object/observable.h"
#include "gui/gui_exceptions.h"
#include "gui/waveform_view.h"
#include "playlist/item_helpers.h"
#include "playout/player_control.h"

namespace korvandi {

namespace {

constexpr const char* kSkinCategory = "skin";
constexpr const char* kGuiCategory = "gui";

// A cross cast: null when the object is null or does not implement IObservable.
IObservable* Observable(IInterface* iObject) {
    return dynamic_cast<IObservable*>(iObject);
}

} // namespace

// ---- Player window ----------------------------------------------------------

const TBaseInstanceForm::TClass TBasePlayerForm::Class("TBasePlayerForm");

// The callbacks capture the window and read its fields when called, so later changes of options,
// display mode or click command need no second hand-over. The look is declared before the panels
// in the class because the panels are constructed with it.
TBasePlayerForm::TBasePlayerForm(const TClass& iClass, QWidget* iOwner, const TRef<IPlayerControl>& iPlayer,
                                 const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(iClass, iOwner, iInstance), fPlayer(iPlayer), fLook(*iInstance),
      fPanels(fLook, {.Window = this,
                      .Options = [this] { return fPlayerOptions; },
                      .ButtonPressed = [this](TPlayerButton iButton) { ExecuteButton(iButton); },
                      .ButtonChanged = [this](TPlayerButton iButton) { PaintButton(iButton); },
                      .VolumeChanged = [this](float iVolume) { fPlayer->SetVolume(iVolume); },
                      .Status = {.Read =
                                     [this] {
                                         // CopyStatus expects the player's bracket to be held, so
                                         // the callback opens it around the copy.
                                         TReadBracket read(*fPlayer);
                                         return CopyStatus();
                                     },
                                 .WindowPress = [this](Qt::KeyboardModifiers iKeys) { WindowPress(iKeys); },
                                 .ClickCommand = [this] { return fClickCommand; },
                                 .DisplayMode = [this] { return fDisplayMode; },
                                 .SetDisplayMode = [this](TPlayerDisplayMode iMode) { SetDisplayMode(iMode); }},
                      .PaintProgress = [this](QPainter& iPainter,
                                              const QRect& iRect) { PaintProgress(iPainter, iRect); }}),
      fCueEditorHost(*this, iPlayer, iInstance) {
    setSizeGripEnabled(false);
    setAcceptDrops(true);
}

// The timer and the waveform's position source both call into this object, so they are cut off
// while its members still exist. The subscriptions are undone only if FormCreate got as far as
// making them.
TBasePlayerForm::~TBasePlayerForm() {
    fTimer.reset();
    if (fWaveform) fWaveform->SetPositionSource(nullptr);
    fCueEditorHost.Free();
    if (fCreated) {
        Queue().Unsubscribe(Observable(fPlayer.Get()));
        if (TRef<IRemoteController> remote = Instance()->GetRemoteController())
            Queue().Unsubscribe(Observable(remote.Get()));
    }
}

// Called once by the subclass, not by the base constructor, since LoadPlayerSkin is pure virtual
// here and needs the finished object. The instance must have a configuration.
void TBasePlayerForm::FormCreate() {
    IConfiguration& config = *Instance()->GetConfig();

    // The "gui" keys, the presets as defaults.
    fPlayerOptions = ReadPlayerOptions(config, kGuiCategory, fSection, fPlayerOptions);
    // Unlike the other options, the bar's fallback is this fixed set, so a value stored in the
    // field before this call is replaced.
    fProgressBarOptions = ReadProgressBarOptions(config, kGuiCategory, fSection, "ProgressBar",
                                                 {pboEnabled, pboRamp, pboSplit});
    fWaveformOptions = ReadWaveformOptions(config, kGuiCategory, fSection, "Waveform", fWaveformOptions);
    fVisibleButtons = ReadPlayerButtons(config, kGuiCategory, fSection, fVisibleButtons);
    fDisplayMode = ReadPlayerDisplayMode(config, kGuiCategory, fSection, dmRemain, "DisplayMode");
    fClickCommand = StrToEnum(config.ReadString(kGuiCategory, fSection, "ClickCommand", "None"), pcNone);
    fLook.ReadTexts(config, fSection);

    // The look before the skin.
    fLook.SetDefaults(fPlayer->GetColor());
    fPanels.Build();

    // Without the graphical cueing module there is no waveform display.
    QWidget* waveformPane = fPanels.WaveformPane();
    // The view is made only when the module is found; otherwise fWaveform stays null, and the code
    // below tests it before each use.
    if (FindModuleByInterface(*Instance(), IGraphicalCueingModule::IID, false) &&
        (fWaveform = MakeWaveformView(waveformPane, Instance()))) {
        auto* waveformLayout = new QVBoxLayout(waveformPane);
        waveformLayout->setContentsMargins(0, 0, 0, 0);
        waveformLayout->addWidget(fWaveform->Widget());
        fWaveform->SetOptions(fWaveformOptions);
        fWaveform->SetPositionSource([this] { return WaveformPosition(); });
    }
    waveformPane->setVisible(fWaveform && fWaveformOptions.Contains(woVisible));

    // This comes after the panels and the waveform exist, because LoadSkin resizes the boxes and
    // passes the skin on to the waveform view.
    LoadPlayerSkin();

    fLook.LoadGlyphs();
    fPanels.BuildButtons(fVisibleButtons);
    // The jump value has no button of its own, so it does not count: with only btnJump visible the
    // difference is empty and the row is hidden, while btnJump plus one other button shows it.
    ButtonRow()->setVisible(!(fVisibleButtons - TPlayerButtons{btnJump}).Empty());
    fDragPanel = new TPlayerDragPanel(this, fPlayer, Instance());
    ProgressBox()->setVisible(fProgressBarOptions.Contains(pboEnabled));
    fPanels.Restack();
    if (!fLook.XMLLayout().empty()) BuildXMLLayout();

    // From here on the destructor unsubscribes, so the flag is set just before the first
    // subscription.
    fCreated = true;
    fPanels.StartFitting();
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
    // The starting state is taken before the first UpdateDisplay.
    fSeen = fSeenWatch->Seen();
    // Starts the 100 ms pass when the display moves.
    UpdateDisplay();
}

// The boxes' present heights go in as the starting values and come back as the skin leaves them. A
// subclass must therefore call SetDefaultHeights before this, not after, or its defaults would
// overwrite the skin's heights.
void TBasePlayerForm::LoadSkin(const std::vector<std::string>& iSections) {
    IConfiguration& config = *Instance()->GetConfig();
    QWidget* progressBox = ProgressBox();
    QWidget* waveformPane = WaveformPane();
    int progressBarHeight = progressBox->height();
    int waveformHeight = waveformPane->height();
    fLook.LoadSkin(config, iSections, progressBarHeight, waveformHeight);
    fPanels.ShowBorder();
    progressBox->resize(progressBox->width(), progressBarHeight);
    waveformPane->resize(waveformPane->width(), waveformHeight);
    if (fWaveform) fWaveform->LoadSkin(config, kSkinCategory, "Waveform", iSections);
    fPanels.Restack();
    RaiseLayoutChange();
}

// The two box heights are kept in the widgets themselves, where LoadSkin picks them up; the widths
// are left alone.
void TBasePlayerForm::SetDefaultHeights(int iButtonSize, int iProgressBarHeight, int iWaveformHeight) {
    fLook.SetButtonSize(iButtonSize);
    ProgressBox()->resize(ProgressBox()->width(), iProgressBarHeight);
    WaveformPane()->resize(WaveformPane()->width(), iWaveformHeight);
}

// The name must not be empty, which FormCreate checks. An error while loading or building is
// logged as a warning and the window's creation goes on.
void TBasePlayerForm::BuildXMLLayout() {
    try {
        // For example, "deck.xml" becomes the root folder, the configuration folder's name and
        // "/deck.xml", while a name starting with a slash is used as it is.
        std::string file = fLook.XMLLayout();
        // A relative name is found in the configuration folder.
        if (file.front() != '/') file = Instance()->GetRootFolder() + kConfigFolderName + "/" + file;
        const TRef<IXMLDocument> document = LoadXMLFromFile(file);
        fPanels.BuildXMLLayout(document->GetDocumentElement());
    } catch (const std::exception& e) {
        InstanceLog(*Instance(), lcWarning, fmt::sprintf(kPlayerXMLLayoutError, fSection, e.what()));
    }
}

// Qt's parent layout learns of the new size hint through updateGeometry; the callback tells an
// owner that arranges the window itself.
void TBasePlayerForm::RaiseLayoutChange() {
    updateGeometry();
    if (fOnLayoutChange) fOnLayoutChange(*this);
}

void TBasePlayerForm::resizeEvent(QResizeEvent* iEvent) {
    TBaseInstanceForm::resizeEvent(iEvent);
    fPanels.Resized();
}

QSize TBasePlayerForm::sizeHint() const {
    return QSize(250, fPanels.PreferredHeight());
}

void TBasePlayerForm::SetPlayerOptions(TPlayerOptions iOptions) {
    fPlayerOptions = iOptions;
    fPanels.ApplyOptions(iOptions);
}

void TBasePlayerForm::SetProgressBarOptions(TProgressBarOptions iOptions) {
    if (iOptions == fProgressBarOptions) return;
    // Folded parts are brought back first, so that the visibility tested below is the one the
    // options asked for and not the result of folding; FitParts folds again at the end.
    fPanels.Unfold();
    fProgressBarOptions = iOptions;
    QWidget* progressBox = ProgressBox();
    // Hidden and enabled being equal means the bar is in the wrong state: hidden (true) with
    // pboEnabled (true) must be shown, shown (false) without it (false) must be hidden. With an
    // XML layout in use the visibility is left alone.
    if (!fPanels.LayoutInUse() && progressBox->isHidden() == iOptions.Contains(pboEnabled)) {
        progressBox->setVisible(iOptions.Contains(pboEnabled));
        fPanels.Restack();
    }
    UpdateDisplay();
    progressBox->update();
    fPanels.FitParts();
    RaiseLayoutChange();
}

void TBasePlayerForm::SetWaveformOptions(TWaveformOptions iOptions) {
    // Only with a waveform display, which needs the graphical cueing module.
    if (!fWaveform || iOptions == fWaveformOptions) return;
    fPanels.Unfold();
    // The old visibility is noted before the field is overwritten, so the panels are stacked again
    // only when woVisible really changed.
    const bool wasVisible = fWaveformOptions.Contains(woVisible);
    fWaveformOptions = iOptions;
    fWaveform->SetOptions(iOptions);
    WaveformPane()->setVisible(iOptions.Contains(woVisible));
    if (wasVisible != iOptions.Contains(woVisible)) fPanels.Restack();
    UpdateDisplay();
    fPanels.FitParts();
    RaiseLayoutChange();
}

// The status box reads the mode through its callback, so storing it and refreshing the display is
// enough.
void TBasePlayerForm::SetDisplayMode(TPlayerDisplayMode iMode) {
    fDisplayMode = iMode;
    UpdateDisplay();
}

} // namespace korvandi
