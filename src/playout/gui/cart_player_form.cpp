/*
 * Shows one cart player as a window and adds to the general player form what carts need: a stack
 * of items, start, stop and fade triggers, and a colour for PFL mode. State colour, state text,
 * enabled buttons and context menu build on the base class's versions. The display reads its state
 * from fCart, and drops, the file dialog and the menu act on that same object. The stack editor is
 * created once with the form, then shown and hidden on demand.
 */
#include "playout/gui/cart_player_form.h"

#include <QMenu>

#include <fmt/printf.h>

#include "core/base/translate.h"
#include "core/instance/logger.h"
#include "core/contracts/playout_contracts.h"
#include "core/object/factory.h"
#include "core/object/message_queue.h"
#include "core/object/observable.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "playlist/item_helpers.h"
#include "playlist/playlist.h"
#include "playout/cart_player_control.h"
#include "playout/gui/cart_stack_editor.h"
#include "playout/gui/playlist_player_form.h"

namespace korvandi {

namespace {

constexpr TColor clYellow = 0x00FFFF;
constexpr int kCartProgressBarHeight = 16;
constexpr int kCartButtonSize = 24;
constexpr int kCartWaveformHeight = 24;

} // namespace

// ---- Cart window ---------------------------------------------------------------

const TBaseInstanceForm::TClass TCartPlayerForm::Class("TCartPlayerForm");

TCartPlayerForm::TCartPlayerForm(QWidget* iOwner, const TRef<ICartPlayerControl>& iCart,
                                 const TRef<IInstanceData>& iInstance)
    : TBasePlayerForm(Class, iOwner, iCart, iInstance), fCart(iCart) {
    // Without engine information fCartCount keeps its initial value. It bounds the loops over
    // triggers in GetStateText and FillContextMenu.
    if (const TRef<IEngineInfo> engine = iInstance->GetEngineInfo()) fCartCount = engine->GetCartPlayerCount();
    fSection = kCartwallSection;
    fPlayerOptions = {poFlashEOFWarning, poItemColor, poCueMode, poDragging, poVolumeSlider};
    // Sets one bit per button, then takes Jump out again. With five buttons the mask would be (1
    // << 5) - 1 = 31, five bits set; the count must stay below the width of unsigned.
    fVisibleButtons = TPlayerButtons::FromMask((1u << EnumCount<TPlayerButton>) - 1);
    fVisibleButtons.Exclude(btnJump);
    fWaveformOptions = {woVisible, woCurrentPositionLine, woCurrentPositionColor, woCueData};
    fStackEditor.reset(new TEditCartStackForm(nullptr, iCart, iInstance));
    fStackEditor->hide();
    FormCreate();
    // A low wall gives its carts less than they want: they keep their number,
    // title and buttons whole.
    SetFolding(true);
}

TCartPlayerForm::~TCartPlayerForm() = default;

// The defaults must be set before LoadSkin, which uses the present PFL colour as its fallback. The
// section names run from the general player to this single cart.
void TCartPlayerForm::LoadPlayerSkin() {
    SetDefaultFont(pfcName, "Arial", 24);
    SetDefaultFont(pfcState, "Arial Narrow", 16);
    SetDefaultFont(pfcTime, "Arial", 16);
    SetDefaultFont(pfcTitle, "Arial", 8);
    SetDefaultFont(pfcArtist, "Arial", 8);
    fPFLModeColor = clYellow;
    SetDefaultHeights(kCartButtonSize, kCartProgressBarHeight, kCartWaveformHeight);
    LoadSkin({"Player", kCartwallSection, fmt::sprintf(kCartSkinSectionFormat, fCart->GetIndex())});
}

void TCartPlayerForm::LoadSkin(const std::vector<std::string>& iSections) {
    TBasePlayerForm::LoadSkin(iSections);
    // A value that cannot be read is logged and the colour keeps its earlier value, so a bad skin
    // entry does not stop the form from loading.
    try {
        fPFLModeColor = Instance()->GetConfig()->ReadColorEx("skin", iSections, kPFLModeColorKey, fPFLModeColor);
    } catch (const std::exception& e) {
        InstanceLog(*Instance(), lcError,
                    fmt::sprintf(kPlayerSkinValueError, kPFLModeColorKey, iSections.back(), e.what()));
    }
}

// The PFL mode colour marks a loaded or paused cart with PFL mode on while PFL itself is off;
// otherwise the base class decides.
TColor TCartPlayerForm::GetStateColor() {
    const TPlayerState state = fCart->GetState();
    if (IsOneOf(state, {psLoaded, psPaused}) && !fCart->GetPFL() && fCart->GetPFLMode()) return fPFLModeColor;
    return TBasePlayerForm::GetStateColor();
}

std::string TCartPlayerForm::GetStateText() {
    std::string text = TBasePlayerForm::GetStateText();
    if (fCart->GetState() == psLoaded) {
        bool triggered = false;
        // One trigger of any kind is enough, so the search stops at the first cart number that has
        // one.
        for (int i = 0; i < fCartCount && !triggered; ++i)
            triggered = fCart->GetStartTrigger(i) || fCart->GetStopTrigger(i) || fCart->GetFadeTrigger(i);
        if (triggered) text = text.empty() ? std::string(kTriggerText) : text + " " + kTriggerText;
    }
    const TRef<IPlaylist> stack = fCart->GetStack();
    const int count = stack->GetCount();
    // The stack index counts from 0 and the display from 1: index 1 in a stack of three passes 2
    // and 3 to the format.
    if (count > 1) text = fmt::sprintf(kStackPositionFormat, fCart->GetStackIndex() + 1, count, text);
    return text;
}

// The base class must go first, as this adds Previous and Next to the set it leaves.
void TCartPlayerForm::UpdateEnabledButtons() {
    TBasePlayerForm::UpdateEnabledButtons();
    if (!IsOneOf(fCart->GetState(), {psEmpty, psPlaying, psFading}) && fCart->GetStack()->GetCount() > 1)
        fEnabledButtons |= TPlayerButtons{btnPrevious, btnNext};
}

// Shift puts the dropped playlist into one hook container, Ctrl into one container item, and a
// plain drop takes its items as the stack. Shift wins when both keys are held.
void TCartPlayerForm::LoadDroppedPlaylist(const TRef<IPlaylist>& iPlaylist) {
    try {
        IFactory& factory = *Instance()->GetFactory();
        TRef<IPlaylist> stack;
        if (fDropModifiers & Qt::ShiftModifier) {
            stack = factory.CreateTemporaryPlaylist();
            stack->Add(TRef<IInterface>(
                static_cast<IPlaylistItem*>(CreateHookContainer(*Instance(), iPlaylist).Get())));
        } else if (fDropModifiers & Qt::ControlModifier) {
            stack = factory.CreateTemporaryPlaylist();
            stack->Add(TRef<IInterface>(
                static_cast<IPlaylistItem*>(CreateContainerItem(*Instance(), iPlaylist, false).Get())));
        } else {
            stack = Required<IPlaylist>(iPlaylist->Clone(true));
        }
        // The cart's stack is touched last, so a failure while building the new one leaves the old
        // stack in place.
        fCart->GetStack()->Assign(Required<IPlaylist>(stack->Clone(true)));
    } catch (const std::exception& e) {
        ShowErrorMessage(fmt::sprintf(_(kErrorLoadingPlayer), e.what()));
    }
}

void TCartPlayerForm::OpenFiles() {
    TFileDialogRequest request;
    request.Title = _(kOpenFilesTitle);
    request.Filter = GetAudioFileFilter(*Instance());
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    // Cancelling returns before Close, so the cart keeps its item.
    if (!answer || answer->Files.empty()) return;
    fCart->Close();
    // If the cart is not empty after Close, the chosen file is dropped and not opened over the
    // present item.
    if (fCart->GetState() != psEmpty) return;
    const TRef<IPlaylistItem> item =
        Instance()->GetFactory()->CreatePlaylistItemFromFile(answer->Files.front(), TFileImportTasks::All());
    fCart->Open(item, nullptr);
}

void TCartPlayerForm::ToggleStackEditor() {
    if (fStackEditor->isVisible()) {
        fStackEditor->hide();
        return;
    }
    fStackEditor->show();
    fStackEditor->raise();
}

void TCartPlayerForm::FillContextMenu(QMenu& iMenu) {
    TBasePlayerForm::FillContextMenu(iMenu);
    const TPlayerState state = fCart->GetState();

    QAction* open = iMenu.addAction(Text(_("Open Files...")));
    open->setObjectName("miOpenFiles");
    open->setEnabled(IsOneOf(state, {psEmpty, psEOF, psError, psPaused}));
    connect(open, &QAction::triggered, this, GuardedSlot([this](bool) { OpenFiles(); }));

    QAction* close = iMenu.addAction(Text(_("Close")));
    close->setObjectName("miClose");
    connect(close, &QAction::triggered, this, GuardedSlot([this](bool) { fCart->Close(); }));

    QAction* edit = iMenu.addAction(Text(_("Edit Stack...")));
    edit->setObjectName("miEditStack");
    edit->setCheckable(true);
    // The mark shows whether the editor is visible as the menu is filled; the handler tests
    // visibility again and ignores the checked value.
    edit->setChecked(fStackEditor->isVisible());
    connect(edit, &QAction::triggered, this, GuardedSlot([this](bool) { ToggleStackEditor(); }));

    QMenu* trigger = iMenu.addMenu(Text(_("Trigger")));
    trigger->setObjectName("miTrigger");
    using TGetter = bool (ICartPlayerControl::*)(int);
    using TSetter = void (ICartPlayerControl::*)(int, bool);
    struct TKind {
        const char* Name;
        TGetter Get;
        TSetter Set;
    };
    // Pairs each trigger kind with its getter and setter, so one loop builds all three submenus.
    const TKind kinds[] = {
        {kCartTriggerStart, &ICartPlayerControl::GetStartTrigger, &ICartPlayerControl::SetStartTrigger},
        {kCartTriggerStop, &ICartPlayerControl::GetStopTrigger, &ICartPlayerControl::SetStopTrigger},
        {kCartTriggerFade, &ICartPlayerControl::GetFadeTrigger, &ICartPlayerControl::SetFadeTrigger}};
    bool any = false;
    for (const TKind& kind : kinds) {
        QMenu* sub = trigger->addMenu(Text(kind.Name));
        sub->setObjectName(Text(std::string("mi") + kind.Name));
        bool anyOfKind = false;
        for (int i = 0; i < fCartCount; ++i) {
            // Labels count carts from 1, while the getters and setters take i from 0.
            QAction* entry = sub->addAction(Text(fmt::sprintf("%s %d", kind.Name, i + 1)));
            entry->setCheckable(true);
            const bool set = (fCart.Get()->*kind.Get)(i);
            entry->setChecked(set);
            anyOfKind |= set;
            // Copied because kind refers to a local array that is gone by the time the entry is
            // clicked.
            const TSetter setter = kind.Set;
            connect(entry, &QAction::triggered, this, GuardedSlot([this, setter, i](bool iChecked) {
                        (fCart.Get()->*setter)(i, iChecked);
                    }));
        }
        // The submenu title carries a mark when at least one of its entries is set, so triggers
        // can be spotted without opening it.
        sub->menuAction()->setCheckable(true);
        sub->menuAction()->setChecked(anyOfKind);
        any |= anyOfKind;
    }
    trigger->menuAction()->setCheckable(true);
    trigger->menuAction()->setChecked(any);
}

} // namespace korvandi
