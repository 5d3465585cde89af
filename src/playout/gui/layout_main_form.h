#pragma once

// TLayoutMainForm: the main window of the modes "layout" and "designer". Its
// parts are not arranged: each one sits at the position and size stored for
// it in the configuration category "layout" (the file layout.ini), over an
// optional background picture of the skin ("skin"/"MainWindow"/"Background").
// An object without a stored rectangle cascades 20 pixels further than the
// one placed before it, from the top left corner, 200 x 100 pixels.
//
// Sections: "ProgressBar", "Browser", "Toolbar", "ScreenObject<i>",
// "Playlist<n>", "Player<n>_<j>", "Cartwall" (in that order of placement);
// keys "Left", "Top", "Width", "Height", relative to the window's client area
// (screen coordinates for a cart wall in a window of its own).
//
// As designer, the window opens the layout designer (layout_designer_form.h)
// before anything else of it exists and registers every placed object with
// it, except a cart wall in a window of its own; closing also asks the
// designer whether to save. Nothing here writes the layout file.

#include <functional>
#include <map>
#include <string>

#include <QRect>

#include "core/config/configuration.h"
#include "playout/gui/main_form.h"

class QLabel;

namespace korvandi {

class TLayoutDesignerForm;

inline constexpr const char* kLayoutConfigCategory = "layout";
inline constexpr const char* kLayoutLeftKey = "Left";
inline constexpr const char* kLayoutTopKey = "Top";
inline constexpr const char* kLayoutWidthKey = "Width";
inline constexpr const char* kLayoutHeightKey = "Height";
inline constexpr const char* kLayoutBrowserSection = "Browser";
inline constexpr const char* kLayoutToolbarSection = "Toolbar";
inline constexpr const char* kLayoutScreenObjectSection = "ScreenObject%d";
inline constexpr const char* kLayoutPlaylistSection = "Playlist";
inline constexpr const char* kLayoutPlayerSection = "Player%d_%d";
inline constexpr const char* kLayoutCartwallSection = "Cartwall";
inline constexpr const char* kLayoutProgressBarSection = "ProgressBar";
inline constexpr const char* kSkinBackgroundKey = "Background";
inline constexpr const char* kSkinErrorText = "Error loading skin: %s";
// Cascade of objects without a stored rectangle, and their size.
inline constexpr int kLayoutCascadeStep = 20;
inline constexpr int kLayoutDefaultWidth = 200;
inline constexpr int kLayoutDefaultHeight = 100;
// The width of the right column (browser and screen objects) of the
// automatic arrangement used without a layout file.
inline constexpr int kLayoutRightColumnWidth = 276;

// One stored key: iText as an integer, else iDefault (missing, empty, not a
// number, beyond 32 bits). A coordinate is kept within the window system's
// range (±kMaxLayoutExtent); a size too, and a negative size counts as
// missing.
int LayoutCoordinate(const std::string& iText, int iDefault);
int LayoutSize(const std::string& iText, int iDefault);
// A rectangle from the four keys, iValue giving a key's stored text; iDefault
// for each key that is missing or holds no usable value. WriteLayoutRect
// hands each key with its value to iWrite.
QRect LayoutRect(const std::function<std::string(const char* iKey)>& iValue, const QRect& iDefault);
void WriteLayoutRect(const QRect& iRect, const std::function<void(const char* iKey, int iValue)>& iWrite);
// The rectangle of iSection in the layout category.
QRect ReadLayoutRect(IConfiguration& iConfig, const std::string& iSection, const QRect& iDefault);
// The section of a screen object and of a player window.
std::string ScreenObjectSection(int iIndex);
std::string PlayerSection(int iPlaylist, int iPlayer);

class TLayoutMainForm : public TMainForm {
    Q_OBJECT
public:
    // iDesigner: the window runs as the layout designer's host.
    TLayoutMainForm(const TRef<IInstanceData>& iInstance, bool iDesigner);
    ~TLayoutMainForm() override;

    bool Designer() const { return fDesigner; }
    TLayoutDesignerForm* LayoutDesignerForm() const { return fLayoutDesigner; }
    QLabel* BackgroundImage() const { return fBackgroundImage; }
    int PlacementCount() const { return fPlacementCount; }

    // iControl takes the rectangle of section iName (the cascade's default
    // for what is missing); the count of placements goes up, also for a
    // control that does not exist, so the cascade keeps its steps. With
    // iRegister, the designer gets the control.
    void LoadControlPosition(const std::string& iName, QWidget* iControl, bool iRegister);
    // The main window's checks, then, as designer, the designer's question to save.
    bool FormCloseQuery() override;

protected:
    void PlacePlaylist(int iPlaylist) override;
    void PlacePlayer(int iPlaylist, int iPlayer) override;
    void PlaceCartWall() override;
    void PlaceProgressBar() override;
    void PlaceBrowser() override;
    void PlaceScreenObject(QWidget* iWindow) override;

    void showEvent(QShowEvent* iEvent) override;
    // Keeps the automatic arrangement to the window's size (see AutomaticallyArranged).
    void FormResize() override;

private:
    void LoadBackground();
    // Every object's position, at the first show, before the main window's own start.
    void PlaceAtFirstShow();
    // The rectangles of the automatic arrangement in a client area of iArea,
    // by section, leaving iReserved free at the bottom right.
    std::map<std::string, QRect> AutomaticArrangement(QSize iArea, QSize iReserved) const;
    // The objects the layout places, by section.
    std::map<std::string, QWidget*> LayoutObjects() const;
    // Without a layout file, until the designer moves an object.
    bool AutomaticallyArranged() const;
    // The automatic arrangement for the window's size. The designer goes
    // beside the window where the screen has room, else into the window's
    // bottom right corner, which the arrangement then leaves free, as long
    // as the playlists keep the width their bars need.
    void Arrange();
    // The widest of the playlist windows' needs (their bars included).
    int PlaylistWidthNeeded() const;

    bool fDesigner = false;
    bool fPlaced = false;
    int fPlacementCount = 0;
    // Whether a layout file exists; without one, fArrangement holds the defaults.
    bool fLayoutStored = true;
    std::map<std::string, QRect> fArrangement;
    TLayoutDesignerForm* fLayoutDesigner = nullptr;
    QLabel* fBackgroundImage = nullptr;
};

} // namespace korvandi
