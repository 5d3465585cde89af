#pragma once

// The parts of a player window and their arrangement: the main panel inside
// the window's one-pixel frame, the title and artist lines, the status box,
// the waveform pane, the progress bar, the button row and the volume slider,
// stacked by the window's code or placed by an XML layout. A window lower
// than it wants lets parts go (folding), a narrow one lets buttons go. Owned
// by its window, which hands it the look, its options and what the buttons
// and the slider do. Runs on the GUI thread.

#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/enums_player.h"
#include "core/base/xml_document.h"
#include "gui/gui_options.h"
#include "gui/layout_builder.h"
#include "playout/gui/player_status_box.h"

class QAbstractButton;
class QLabel;
class QSlider;

namespace korvandi {

class TPlayerLook;

// Builds a player window's XML layout (the children of iRoot) onto iPanel
// with the named parts of iControls and answers the layout's height: the
// root's "Height", else iDefaultHeight. A negative margin anywhere in the
// document raises kNegativeMarginError before anything is built.
int BuildPlayerLayout(QWidget* iPanel, const TLayoutControls& iControls, const TRef<IXMLElement>& iRoot,
                      int iDefaultHeight);

// What the parts are handed by the window that owns them.
struct TPlayerPanelLinks {
    // The player window: the parts' parent, whose size they fit.
    QWidget* Window = nullptr;
    // The window's player options as they stand.
    std::function<TPlayerOptions()> Options;
    // A button went down (its action), a button's skin state changed.
    std::function<void(TPlayerButton)> ButtonPressed;
    std::function<void(TPlayerButton)> ButtonChanged;
    // A person moved the volume slider: the player's new volume in dB.
    std::function<void(float)> VolumeChanged;
    TPlayerStatusLinks Status;
    // Draws the progress bar into the rectangle.
    std::function<void(QPainter&, const QRect&)> PaintProgress;
};

class TPlayerPanels {
public:
    TPlayerPanels(const TPlayerLook& iLook, TPlayerPanelLinks iLinks);
    TPlayerPanels(const TPlayerPanels&) = delete;
    TPlayerPanels& operator=(const TPlayerPanels&) = delete;

    // The parts on the window, the button row still empty; the name, state
    // and time lines stay hidden unless a layout shows them.
    void Build();
    // The row's buttons of iVisible (none for btnJump).
    void BuildButtons(TPlayerButtons iVisible);
    // Every part taken out of the stack and placed by the layout of iRoot;
    // raises on a document that is not one.
    void BuildXMLLayout(const TRef<IXMLElement>& iRoot);
    // The visible parts stacked again (nothing under an XML layout): the
    // title lines at the top, below them the status box, then the
    // waveform, the progress bar and the button row.
    void Restack();
    // The window's frame in the look's border colour.
    void ShowBorder();
    // The options' transparency of the buttons and the volume slider.
    void ApplyOptions(TPlayerOptions iOptions);
    // From the window's creation on, its parts fold to its height.
    void StartFitting() { fFitting = true; }
    // After the window's size changed: its buttons and parts fitted to it.
    void Resized();

    int PreferredHeight() const;
    int CompactHeight() const;
    void SetFolding(bool iFolding);
    // Folds as many parts as the height asks for; Unfold shows them all again.
    void FitParts();
    void Unfold();
    const std::vector<QWidget*>& FoldedParts() const { return fFolded; }
    bool ButtonsBeside() const { return fButtonsBeside; }
    TPlayerButtons DroppedButtons() const { return fDroppedButtons; }

    // The main panel's colour.
    void SetBackgroundColor(TColor iColor);
    TColor BackgroundColor() const { return fBackgroundColor; }
    // The lines in the fonts of the state.
    void ApplyFonts(TPlayerState iState);
    // Sets a label's text when it differs from what it shows.
    void SetLabelText(QLabel& iLabel, const std::string& iText);
    // The slider at the player's volume, without setting it back.
    void ShowVolume(float iVolume);

    bool LayoutInUse() const { return fLayoutInUse; }
    QAbstractButton* Button(TPlayerButton iButton) const { return fButtonWidgets[iButton]; }
    QLabel* Title() const { return fTitle; }
    QLabel* Artist() const { return fArtist; }
    QLabel* Name() const { return fName; }
    QLabel* State() const { return fState; }
    QLabel* Time() const { return fTime; }
    QWidget* MainPanel() const { return fMainPanel; }
    TPlayerStatusBox* StatusBox() const { return fStatusBox; }
    TPlayerProgressBox* ProgressBox() const { return fProgressBox; }
    QWidget* WaveformPane() const { return fWaveformPane; }
    QWidget* ButtonRow() const { return fButtonRow; }
    QSlider* VolumeSlider() const { return fVolumeSlider; }

private:
    // Shown, or only folded away for the height.
    bool PartShown(const QWidget* iPart) const;
    // The status box's share of the preferred height: its margins and the largest status font.
    int StatusPartHeight() const;
    // The buttons shown, square, side by side.
    int ButtonRowWidth() const;
    // The width left for the button row below the status box: the main
    // panel's inside without the volume slider.
    int InnerWidth() const;
    // Lets go as many buttons as the width asks for and shows the others;
    // answers whether the set changed.
    bool FitButtons();
    // Whether the window is wide enough for its buttons beside the status
    // box, and the height that saves.
    bool ButtonsFitBeside() const;
    int BesideSaving() const;

    const TPlayerLook& fLook;
    const TPlayerPanelLinks fLinks;
    QWidget& fWindow;

    QWidget* fMainPanel = nullptr;
    QWidget* fInnerPanel = nullptr;
    QLabel* fTitle = nullptr;
    QLabel* fArtist = nullptr;
    QLabel* fName = nullptr;
    QLabel* fState = nullptr;
    QLabel* fTime = nullptr;
    TPlayerStatusBox* fStatusBox = nullptr;
    TPlayerProgressBox* fProgressBox = nullptr;
    QWidget* fWaveformPane = nullptr;
    QWidget* fButtonRow = nullptr;
    QSlider* fVolumeSlider = nullptr;
    std::array<QAbstractButton*, EnumCount<TPlayerButton>> fButtonWidgets{};

    bool fLayoutInUse = false;
    int fLayoutHeight = 0;
    bool fFitting = false;
    bool fFolding = false;
    std::vector<QWidget*> fFolded;
    bool fButtonsBeside = false;
    TPlayerButtons fDroppedButtons;
    TColor fBackgroundColor = -1;
    bool fSettingVolume = false;
    // The text each label was given last, compared without making a QString
    // (the time line is set ten times a second).
    std::unordered_map<const QLabel*, std::string> fLabelTexts;
};

} // namespace korvandi
