#pragma once

// TBasePlayerForm: the window of one player. It shows the loaded item's title
// and artist, the player's name, state word and time, a progress bar, a row of
// transport buttons and an optional volume slider, and colours its background
// by the player's state. It takes items dragged from the program's windows and
// files dragged from elsewhere, and lets the loaded item be dragged out. It
// never plays anything itself: it calls its player control on the GUI thread,
// observes it (and the remote controller) through its own queue from its
// creation to its destruction, and reads it under its brackets.
//
// Its parts, each owned with the links it needs handed in: the look
// (player_look.h: colours, fonts, skins, time formats), the panels
// (player_panels.h: the widgets, their stacking, folding and fitting, with
// the status and progress boxes of player_status_box.h) and the PFL cue
// editor (player_cue_editor_host.h).
//
// It is a base: a subclass sets the configuration section and the presets,
// then calls FormCreate, so that the skin sections and the rules it overrides
// are those of the whole object.
//
// Configuration: category "gui", the window's section (the player options, the
// visible buttons "Show...Button", "ProgressBar...", "Waveform...",
// "DisplayMode", "RampPrefix", "TimeFormatRemain", "TimeFormatElapsed",
// "TimeFormatRamp", "ClickCommand") and "General"/"RampSeparator"; category
// "skin", the subclass's sections (state colours "...Color", the button skins,
// the progress bar colours, "BorderColor", "RampPrefix", the fonts,
// "ButtonSize", "ProgressBarHeight", "ProgressBarMargin", "WaveformHeight",
// "WaveformMargin", "XMLLayout").

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "core/base/enums_player.h"
#include "core/base/item_time.h"
#include "core/config/configuration.h"
#include "gui/drag_data.h"
#include "gui/form_base.h"
#include "gui/gui_options.h"
#include "gui/layout_builder.h"
#include "gui/progress_bar.h"
#include "gui/seen_watch.h"
#include "playout/gui/player_cue_editor_host.h"
#include "playout/gui/player_look.h"
#include "playout/gui/player_panels.h"

class QAbstractButton;
class QLabel;
class QMenu;
class QSlider;

namespace korvandi {

class IMainThreadWindow;
class IPlayerControl;
class IPlaylist;
class IPlaylistItem;
class IPlaylistItemMetadata;
class ISourceControl;
class IWaveformView;
class TPlaylistDropTarget;

inline constexpr const char* kPlayerXMLLayoutError = "Error loading XML layout for %s: %s";
inline constexpr int kPlayerTimerIntervalMs = 100;

// The hidden panel that is the source of a drag of the loaded item: it hands
// the item over as a new playlist holding it.
class TPlayerDragPanel final : public QWidget, public TSemiInterfacedObject, public IDragDataProvider {
    Q_OBJECT
public:
    TPlayerDragPanel(QWidget* iParent, const TRef<IPlayerControl>& iPlayer,
                     const TRef<IInstanceData>& iInstance);

    // True for IPlaylist while the player holds an item.
    bool SupportsDragData(const TGUID& iGUID) override;
    // A new playlist holding the loaded item; raises "Invalid data type" for
    // another interface.
    TRef<IInterface> GetDragData(const TGUID& iGUID) override;
    int GetDragSourceLevel(const TRef<IInterface>&) override { return -1; }

private:
    TRef<IPlayerControl> fPlayer;
    TRef<IInstanceData> fInstance;
};

class TBasePlayerForm : public TBaseInstanceForm {
    Q_OBJECT

public:
    static const TClass Class;
    using TLayoutChangeEvent = std::function<void(TBasePlayerForm&)>;

    ~TBasePlayerForm() override;

    const TRef<IPlayerControl>& PlayerControl() const { return fPlayer; }
    const std::string& Section() const { return fSection; }

    // The height the window wants: the XML layout's, or the sum of its
    // visible parts with their margins and the largest status font.
    int GetPreferredHeight() { return fPanels.PreferredHeight(); }
    // The least height of a window that folds (SetFolding) at its present
    // width: the preferred height without the parts it lets go (and the
    // button row, when it fits beside); the preferred height otherwise.
    int GetCompactHeight() { return fPanels.CompactHeight(); }
    // The parts let go to fit the window's height, in the order they went,
    // and whether the buttons stand beside the status box instead of below.
    const std::vector<QWidget*>& FoldedParts() const { return fPanels.FoldedParts(); }
    bool ButtonsBeside() const { return fPanels.ButtonsBeside(); }
    // The buttons let go because the window is too narrow for every button
    // at its glyph's size with the glyph's margins: the least used first
    // (Hook, Loop, Reset, PFL, Close, Previous, Next, FadeOut); Start, Pause
    // and Stop stay, sharing the room when even they do not fit whole. They
    // come back as the width does.
    TPlayerButtons DroppedButtons() const { return fPanels.DroppedButtons(); }
    QSize sizeHint() const override;
    // Raised when something changed the preferred height.
    void SetOnLayoutChange(TLayoutChangeEvent iEvent) { fOnLayoutChange = std::move(iEvent); }

    TPlayerOptions GetPlayerOptions() const { return fPlayerOptions; }
    void SetPlayerOptions(TPlayerOptions iOptions);
    TProgressBarOptions GetProgressBarOptions() const { return fProgressBarOptions; }
    void SetProgressBarOptions(TProgressBarOptions iOptions);
    TWaveformOptions GetWaveformOptions() const { return fWaveformOptions; }
    // Nothing without a waveform display (the graphical cueing module).
    void SetWaveformOptions(TWaveformOptions iOptions);
    // The waveform display; none without the graphical cueing module.
    IWaveformView* WaveformView() const { return fWaveform; }
    // The PFL cue editor while one is open.
    TBaseInstanceForm* CueEditor() const { return fCueEditorHost.Editor(); }
    TPlayerButtons GetActiveButtons() const { return fActiveButtons; }
    TPlayerButtons GetEnabledButtons() const { return fEnabledButtons; }
    TPlayerDisplayMode GetDisplayMode() const { return fDisplayMode; }
    void SetDisplayMode(TPlayerDisplayMode iMode);
    TPlayerCommand GetClickCommand() const { return fClickCommand; }
    TColor GetBackgroundColor() const { return fPanels.BackgroundColor(); }
    const TFontDesc& GetFont(TPlayerFontCategory iCategory, TPlayerState iState) const {
        return fLook.Font(iCategory, iState);
    }
    bool XMLLayoutInUse() const { return fPanels.LayoutInUse(); }

    // The button of a visible value (none for btnJump and hidden ones).
    QAbstractButton* Button(TPlayerButton iButton) const { return fPanels.Button(iButton); }
    QLabel* TitleLine() const { return fPanels.Title(); }
    QLabel* ArtistLine() const { return fPanels.Artist(); }
    QLabel* NameLine() const { return fPanels.Name(); }
    QLabel* StateLine() const { return fPanels.State(); }
    QLabel* TimeLine() const { return fPanels.Time(); }
    QWidget* MainPanel() const { return fPanels.MainPanel(); }
    QWidget* StatusBox() const { return fPanels.StatusBox(); }
    QWidget* ProgressBox() const { return fPanels.ProgressBox(); }
    QWidget* WaveformPane() const { return fPanels.WaveformPane(); }
    QWidget* ButtonRow() const { return fPanels.ButtonRow(); }
    QSlider* VolumeSlider() const { return fPanels.VolumeSlider(); }
    TPlayerDragPanel* DragPanel() const { return fDragPanel; }
    // The rectangle of the status box's last time text; all -1 when it drew none.
    QRect TimeRect() const { return fPanels.StatusBox()->TimeRect(); }

    // The colour, word and time for the player's state (read it inside its bracket).
    virtual TColor GetStateColor();
    virtual std::string GetStateText();
    std::string GetTimeText();
    // What the time line shows, read once inside the player's bracket, and
    // the line formatted from it with the position iAhead seconds further.
    using TTimeTextCopy = TPlayerTimeCopy;
    TTimeTextCopy CopyTimeText();
    std::string TimeText(const TTimeTextCopy& iCopy, TTimeValue iAhead) const {
        return fLook.TimeText(iCopy, iAhead, fPlayerOptions);
    }
    std::string GetTitleText();

    // Re-reads the player and shows what changed.
    void UpdateDisplay();
    // The 100 ms pass while the display moves by itself (a position that runs,
    // a back-time that follows the clock): background, time and state, the
    // paint boxes, a new dynamic title, each drawn again only when it changed.
    // It stops when the display stands still; the player's change message
    // starts it again.
    void TimerTick();
    // Whether the 100 ms pass runs.
    bool Polling() const { return fTimer != nullptr; }
    // A button's action, inside the player's update bracket.
    void ExecuteButton(TPlayerButton iButton);

    // Drops of the program's own drags (a source offering a playlist); files
    // and the program's clipboard format from elsewhere go through the drop
    // target the window makes when it is first shown.
    bool CanDrop(const QMimeData& iData);
    void Drop(const QMimeData& iData, Qt::KeyboardModifiers iModifiers = {});

protected:
    TBasePlayerForm(const TClass& iClass, QWidget* iOwner, const TRef<IPlayerControl>& iPlayer,
                    const TRef<IInstanceData>& iInstance);

    // The whole construction, after the subclass set the section and the presets.
    void FormCreate();
    // The subclass's defaults and its skin (LoadSkin with its sections).
    virtual void LoadPlayerSkin() = 0;
    virtual void LoadSkin(const std::vector<std::string>& iSections);
    virtual void PaintButton(TPlayerButton iButton);
    virtual void UpdateActiveButtons();
    virtual void UpdateEnabledButtons();
    virtual void LoadDroppedPlaylist(const TRef<IPlaylist>& iPlaylist) { (void)iPlaylist; }
    // Whether a drag of the program's own is taken at all; the base takes every one.
    virtual bool AcceptsDragSource(IDragDataProvider& iProvider) {
        (void)iProvider;
        return true;
    }
    // The window's context menu after "PFL" and "Properties"; subclasses add their entries.
    virtual void FillContextMenu(QMenu& iMenu) { (void)iMenu; }
    // The loaded item's metadata in its playlist, for the item dialogs; none here.
    virtual TRef<IPlaylistItemMetadata> LoadedItemMetadata();
    // "PFL" and "Properties" of the loaded item (gui/item_dialogs.h).
    void AddItemDialogEntries(QMenu& iMenu);

    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void RaiseLayoutChange();
    // Stores the options without showing or hiding the bar.
    void StoreProgressBarOptions(TProgressBarOptions iOptions) { fProgressBarOptions = iOptions; }
    // Defaults a subclass sets in LoadPlayerSkin, before the skin is read:
    // one font category's face and size in every state (style and colour
    // stay), and the button row's, progress bar's and waveform pane's heights.
    void SetDefaultFont(TPlayerFontCategory iCategory, const std::string& iName, int iSize) {
        fLook.SetDefaultFont(iCategory, iName, iSize);
    }
    void SetDefaultHeights(int iButtonSize, int iProgressBarHeight, int iWaveformHeight);
    // A window that may get less height than it wants (a cart in a low wall)
    // lets parts go rather than squeeze its name, title and buttons: the
    // waveform first, then the artist line, then the progress bar; last,
    // where it is wide enough, its buttons move beside the status box.
    void SetFolding(bool iFolding) { fPanels.SetFolding(iFolding); }

    void mousePressEvent(QMouseEvent* iEvent) override;
    void contextMenuEvent(QContextMenuEvent* iEvent) override;
    void dragEnterEvent(QDragEnterEvent* iEvent) override;
    void dragMoveEvent(QDragMoveEvent* iEvent) override;
    void dragLeaveEvent(QDragLeaveEvent* iEvent) override;
    void dropEvent(QDropEvent* iEvent) override;
    void showEvent(QShowEvent* iEvent) override;
    void resizeEvent(QResizeEvent* iEvent) override;

    // Presets a subclass sets before FormCreate.
    std::string fSection;
    TPlayerOptions fPlayerOptions;
    TPlayerButtons fVisibleButtons;
    TWaveformOptions fWaveformOptions;
    TPlayerButtons fActiveButtons;
    TPlayerButtons fEnabledButtons;
    // The state the display shows: PFL, Next or the player's state.
    TPlayerState fDisplayState = psEmpty;
    // The keys held at the drop being handled.
    Qt::KeyboardModifiers fDropModifiers;

private:
    using TStatusCopy = TPlayerStatusCopy;
    void BuildXMLLayout();
    void PaintProgress(QPainter& iPainter, const QRect& iRect);
    // The press on the window: the click command, else a drag of the item.
    void WindowPress(Qt::KeyboardModifiers iModifiers);
    TRef<IAudioSource> DisplaySource();
    // The position the waveform shows, read in the player's bracket; -1 when
    // the source is missing or cannot be cued.
    TTimeValue WaveformPosition();
    TPlayerState FontState();
    // Inside the player's bracket: whether the display moves by itself; the
    // status box's and the progress bar's copies; the source's dynamic title
    // taken over, answering whether it changed.
    bool DisplayMoves();
    TStatusCopy CopyStatus();
    TStatusCopy CopyStatus(const TTimeTextCopy& iTime);
    std::optional<TProgressBarTimes> CopyProgressTimes();
    std::vector<TProgressBarFill> CopyProgress();
    bool CopyDynamicTitle();
    // Inside the bracket: the source whose position flashes the colour near
    // the end (the on-air one while playing, the PFL one), none when no
    // warning flashes.
    TRef<ISourceControl> FlashingControl();
    // Inside the bracket: the seconds of position until the colour may turn
    // by the position alone (the end-of-file warning's flashing).
    TTimeValue ColorTurnAhead();
    void SetPolling(bool iOn);

    TRef<IPlayerControl> fPlayer;
    TLayoutChangeEvent fOnLayoutChange;
    bool fCreated = false;

    TProgressBarOptions fProgressBarOptions;
    TPlayerDisplayMode fDisplayMode = dmRemain;
    TPlayerCommand fClickCommand = pcNone;
    TPlayerLook fLook;
    TPlayerPanels fPanels;
    TPlayerCueEditorHost fCueEditorHost;

    std::string fDynamicTitle;
    // The bar's fills looked ahead at; the most beats the pass lets go by.
    std::vector<TProgressBarFill> fAheadFills;
    static constexpr int kMaxQuietBeats = 9;
    std::optional<std::pair<TPlayerButtons, TPlayerButtons>> fShownButtons;

    IWaveformView* fWaveform = nullptr;
    TPlayerDragPanel* fDragPanel = nullptr;

    // A drag of the program's own in progress over the window: what it would load.
    bool fDragAccepted = false;
    TRef<IPlaylist> fDraggedPlaylist;
    TPlaylistDropTarget* fDropTarget = nullptr;

    std::unique_ptr<IMainThreadWindow> fTimer;
    // Whether the window is seen: the pass runs only then.
    bool fSeen = false;
    // Last: it goes first, before what it calls.
    std::unique_ptr<TSeenWatch> fSeenWatch;
};

} // namespace korvandi
