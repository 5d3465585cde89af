/*
 * Builds the waveform and its button column into the top panel of the base cue editor and wires
 * them to it in both directions. Marker and position clicks on the display go to the base's cue
 * lists and position, while the buttons and the remote zoom commands call the display's zoom
 * methods. The overrides for a new item, a position reset and a message run the base first, then
 * do the display's share.
 */
#include "editors/graphical_cue_editor.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/config/remote_controller.h"
#include "editors/waveform_display.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

constexpr int kZoomButtonSize = 32;
constexpr int kWaveformMinHeight = 140;

// The glyphs of the zoom and reload buttons, shared by every editor.
const std::vector<QImage>& ZoomGlyphs() {
    // Built on the first call and kept until the program ends, because the buttons are handed a
    // pointer to this list. The order must match TZoomButton: the button's index is also its image
    // index.
    static const std::vector<QImage> glyphs =
        CreatePNGImageList(22, nullptr,
                           {"nuvola__22x22__actions__viewmagplus", "nuvola__22x22__actions__viewmagminus",
                            "nuvola__22x22__actions__viewmagfit", "nuvola__22x22__actions__reload"});
    return glyphs;
}

} // namespace

const TGraphicalCueEditorForm::TClass TGraphicalCueEditorForm::Class("TGraphicalCueEditorForm");

TBaseInstanceForm* TGraphicalCueEditorForm::TClass::Create(QWidget* iOwner,
                                                           const TRef<IInstanceData>& iInstance) const {
    return new TGraphicalCueEditorForm(*this, iOwner, iInstance);
}

TGraphicalCueEditorForm::TGraphicalCueEditorForm(const TClass& iClass, QWidget* iOwner,
                                                 const TRef<IInstanceData>& iInstance)
    : TBaseCueEditorForm(iClass, iOwner, iInstance), fSkin(std::make_unique<TALButtonSkin>()) {
    fDisplay = new TWaveformDisplay(TopPanel(), iInstance);
    fDisplay->setObjectName("Waveform");
    fDisplay->setMinimumHeight(kWaveformMinHeight);
    // The cast is unchecked, so it relies on the base having given the top panel a QHBoxLayout.
    auto* top = static_cast<QHBoxLayout*>(TopPanel()->layout());
    top->setContentsMargins(2, 2, 2, 2);
    // Stretch 1 gives the waveform the spare width; the button column is added without stretch and
    // stays narrow.
    top->addWidget(fDisplay, 1);

    // The buttons stand in a column at the waveform's right.
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    constexpr const char* kNames[] = {"btnZoomIn", "btnZoomOut", "btnZoomOutFull", "btnReload"};
    constexpr const char* kHints[] = {"Zoom in", "Zoom out", "Zoom out full", "Reload waveform"};
    // One index ties together name, hint, glyph and slot, in TZoomButton order: b = 2 gives
    // "btnZoomOutFull", "Zoom out full", the viewmagfit glyph and fButtons[zbZoomOutFull]. A new
    // button needs an entry in each list, the glyphs included.
    for (int b = 0; b < 4; ++b) {
        auto* button = new TALGraphicButton(TopPanel());
        button->setObjectName(kNames[b]);
        button->setToolTip(Translated(kHints[b]));
        button->setFixedSize(kZoomButtonSize, kZoomButtonSize);
        button->SetGlyphs(&ZoomGlyphs());
        button->SetImageIndex(b);
        connect(button, &TALGraphicButton::SkinStateChanged, this, [this] { ApplyButtonLook(); });
        column->addWidget(button);
        fButtons[b] = button;
    }
    column->addStretch(1);
    top->addLayout(column);
    connect(fButtons[zbZoomIn], &QAbstractButton::clicked, this, GuardedSlot([this](bool) { fDisplay->ZoomIn(-1); }));
    connect(fButtons[zbZoomOut], &QAbstractButton::clicked, this,
            GuardedSlot([this](bool) { fDisplay->ZoomOut(-1); }));
    connect(fButtons[zbZoomOutFull], &QAbstractButton::clicked, this,
            GuardedSlot([this](bool) { fDisplay->ZoomOutFull(); }));
    connect(fButtons[zbReload], &QAbstractButton::clicked, this,
            GuardedSlot([this](bool) { fDisplay->ReloadWaveform(); }));
    ApplyButtonLook();

    // The type is selected in both cue lists, so the favorites and the full list stay in step.
    fDisplay->SetOnCueMarkerClick([this](TWaveformDisplay&, TCuePositionType iType) {
        FavoriteView()->SelectPositionType(iType);
        AllView()->SelectPositionType(iType);
    });
    // A click on a cue data marker selects nothing here.
    fDisplay->SetOnCueDataItemClick([](TWaveformDisplay&, const TRef<ICueDataItem>&) {});
    fDisplay->SetOnGetPosition([this](TWaveformDisplay&) { return GetPosition(); });
    fDisplay->SetOnPositionClick([this](TWaveformDisplay&, TTimeValue iPosition) { SetPosition(iPosition); });
    // Without a configuration no skin is loaded, and the display keeps the look it was constructed
    // with.
    if (TRef<IConfiguration> config = iInstance->GetConfig()) fDisplay->LoadSkin(*config, "gui", "Waveform", {"CueEditor"});
}

TGraphicalCueEditorForm::~TGraphicalCueEditorForm() = default;

void TGraphicalCueEditorForm::SetItem(const TRef<IPlaylistItem>& iItem) {
    TBaseCueEditorForm::SetItem(iItem);
    fDisplay->SetItem(iItem);
}

void TGraphicalCueEditorForm::ResetPosition() {
    TBaseCueEditorForm::ResetPosition();
    fDisplay->ReleasePeakAnalyzer();
}

// Restyles all four buttons whenever one reports a state change. The null check covers slots the
// constructor's loop has yet to fill.
void TGraphicalCueEditorForm::ApplyButtonLook() {
    for (TALGraphicButton* button : fButtons) {
        if (!button) continue;
        fSkin->ApplyToButton(*button, false, &ZoomGlyphs(), nullptr);
        button->update();
    }
}

void TGraphicalCueEditorForm::ExecuteZoomCommand(const std::string& iCommand) {
    // The whole text is compared, case included, so "CUEEDITOR ZOOM OUT FULL" does not match the
    // shorter "CUEEDITOR ZOOM OUT" tested before it.
    if (iCommand == kCueEditorZoomIn)
        fDisplay->ZoomIn(-1);
    else if (iCommand == kCueEditorZoomOut)
        fDisplay->ZoomOut(-1);
    else if (iCommand == kCueEditorZoomOutFull)
        fDisplay->ZoomOutFull();
}

void TGraphicalCueEditorForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    // The base gets every message, including those the filter below drops, so its own commands
    // keep working.
    TBaseCueEditorForm::HandleMessage(iMessage);
    // The count is checked before GetData(0) reads the command text, so an execute message without
    // data ends here.
    if (iMessage->GetMessageType() != kMsgExecute || iMessage->GetDataCount() < 1) return;
    const std::string command = iMessage->GetData(0).AsString();
    GuardBackgroundGuiCall([&] { ExecuteZoomCommand(command); });
}

} // namespace korvandi
