#pragma once

// TCartWallForm: the window of the cart wall. A grid of cart windows
// (TCartPlayerForm), one per cart, in equal columns and rows; above it a bar
// with the favourites drop-down list and a tool bar to load, save and close
// cart sets and to switch the wall's PFL mode; at its left the favourites as
// buttons and below it as tabs. A cart set (.kvc) is an XML document holding
// the content of every cart. The main window makes the window once, embedded
// in its layout or as a window of its own. The window follows the CARTWALL
// commands of the remote controller and announces its showing and hiding to
// every catch-all receiver ("CARTWALL_SHOW", "CARTWALL_HIDE").
//
// Configuration: category "gui", section "Cartwall" (the window's options
// "Toolbar", "FavoritesDropDown", "FavoritesTabs", "FavoritesButtons"),
// section "Cartwall Favorites" ("Item0", "Item1" ...: cart set files or
// folders holding them); skin section "Cartwall" ("Spacing", the font "Tab").

#include <memory>
#include <string>
#include <vector>

#include <QMargins>

#include "gui/form_base.h"
#include "gui/gui_options.h"

class QAction;
class QComboBox;
class QTabBar;
class QToolBar;
class QVBoxLayout;
class QGridLayout;
class QScrollArea;

namespace korvandi {

class ICartWallControl;
class TCartPlayerForm;

inline constexpr const char* kMsgCartwallShow = "CARTWALL_SHOW";
inline constexpr const char* kMsgCartwallHide = "CARTWALL_HIDE";
inline constexpr const char* kCmdCartwallShow = "CARTWALL SHOW";
inline constexpr const char* kCmdCartwallHide = "CARTWALL HIDE";
inline constexpr const char* kCmdCartwallShowHide = "CARTWALL SHOW/HIDE";
inline constexpr const char* kCmdCartwallNextSet = "CARTWALL NEXT SET";
inline constexpr const char* kCmdCartwallPreviousSet = "CARTWALL PREVIOUS SET";
inline constexpr const char* kCmdCartwallLoadSetPattern = "^CARTWALL LOAD SET (.+)";

inline constexpr const char* kCartwallFavoritesSection = "Cartwall Favorites";
inline constexpr const char* kCartwallFavoriteKeyFormat = "Item%d";
inline constexpr const char* kCartwallCaption = "Cartwall";
inline constexpr const char* kLoadCartSetTitle = "Load cart set";
inline constexpr const char* kSaveCartSetTitle = "Save cart set";
inline constexpr const char* kCartSetFileFilter = "Korvandi Cart Set (*.kvc)|*.kvc";
inline constexpr const char* kCartSetExtension = "kvc";
inline constexpr const char* kCartSetRootName = "KorvandiCartwall";
inline constexpr const char* kCartSetVersionAttribute = "Version";
inline constexpr const char* kCartSetVersion = "2";
// How older files spell the cart wall element.
inline constexpr const char* kCartWallOldNodeName = "Cartwall";

inline constexpr TCartwallOptions kDefaultCartwallOptions{cwoToolbar, cwoFavoritesTabs};
// How the main window shows the cart wall ("gui"/"Cartwall").
inline constexpr const char* kCartwallOwnWindowKey = "OwnWindow";
inline constexpr const char* kDefaultCartSetKey = "DefaultSet";
inline constexpr TCartwallEmbeddedOptions kDefaultCartwallEmbeddedOptions{cweoVisibleAtStartup,
                                                                          cweoAlwaysShowButton};
inline constexpr TCartwallWindowOptions kDefaultCartwallWindowOptions{cwwoOpenAtStartup, cwwoRememberPosition};
inline constexpr int kCartwallTopBarHeight = 24;
inline constexpr int kCartwallFavoritesDropDownWidth = 250;
inline constexpr int kCartwallFavoritesButtonsWidth = 173;
inline constexpr int kCartwallColumnWidth = 250;

// The margins of cart iIndex in a grid of iColumns × iRows: iSpacing on each
// side that faces another cart, 0 on each side at the grid's edge.
QMargins CartMargins(int iIndex, int iColumns, int iRows, int iSpacing);

// Reads a cart set file into the wall: the first child of the root named
// "CartWall" or "Cartwall" goes to the wall's LoadFromXML; a file without one
// changes nothing. Raises the XML error text, or "Not a valid XML file." for
// a document without root, before any cart changes.
void LoadCartSetFile(ICartWallControl& iCartWall, const std::string& iFileName);
// Writes the wall's content as a cart set file.
void SaveCartSetFile(ICartWallControl& iCartWall, const std::string& iFileName);
// The rows of its view each playlist window keeps beside an embedded cart
// wall before the wall takes its default height, and the rows it keeps
// before the wall goes below its compact height (and scrolls its carts).
inline constexpr int kPlaylistRowsKept = 8;
inline constexpr int kPlaylistRowsLeast = 3;
// A wall that shares Room with playlists takes its Default height while the
// playlists keep PlaylistRoom; with less room it gives way down to its
// Compact height (every cart whole), and further, down to its Minimum (one
// row of carts, the others scrolled), only for the playlists to keep
// PlaylistMinimum. Never more than Room.
struct TCartWallFit {
    int Room = 0;
    int PlaylistRoom = 0;
    int PlaylistMinimum = 0;
    int Minimum = 0;
    int Compact = 0;
    int Default = 0;
};
int FitCartWallHeight(const TCartWallFit& iFit);

class TCartWallForm final : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;

    struct TFavorite {
        std::string FileName;
        std::string DisplayName;
    };

    TCartWallForm(QWidget* iOwner, bool iOwnWindow, const TRef<ICartWallControl>& iCartWall,
                  const TRef<IInstanceData>& iInstance);
    ~TCartWallForm() override;

    bool OwnWindow() const { return fOwnWindow; }
    const TRef<ICartWallControl>& CartWall() const { return fCartWall; }
    TCartwallOptions Options() const { return fOptions; }
    int Spacing() const { return fSpacing; }
    const std::vector<TCartPlayerForm*>& Carts() const { return fCarts; }
    const std::vector<TFavorite>& Favorites() const { return fFavorites; }
    // The favourite selected, -1 for none.
    int SelectedFavorite() const { return fSelectedFavorite; }
    QToolBar* Toolbar() const { return fToolbar; }
    QComboBox* FavoritesDropDown() const { return fDropDown; }
    QTabBar* FavoritesTabs() const { return fTabs; }
    QWidget* FavoritesButtons() const { return fButtons; }
    QGridLayout* Grid() const { return fGrid; }
    QScrollArea* GridScroll() const { return fGridScroll; }
    QAction* PFLModeAction() const { return fPFLMode; }

    virtual void LoadCartSet(const std::string& iFileName);
    void SaveCartSet(const std::string& iFileName);
    // Selects favourite iIndex (-1: none) in the tabs and the drop-down
    // list; a new selection of 0 or more loads that favourite's cart set.
    void SelectFavorite(int iIndex);
    // The default size: 250 per column (and the favourite buttons), the
    // first cart's preferred height per row with the spacing between rows,
    // the tool bar and the tab row.
    int DefaultWidth();
    int DefaultHeight();
    // The least height at which every cart still shows its number, title
    // and buttons whole (the carts' compact height per row).
    int CompactHeight();
    // The least height that shows one row of carts whole; the grid scrolls
    // the other rows.
    int MinimumHeight();
    void AdjustWidth();
    void AdjustHeight();

    // The tool bar's commands.
    void LoadSetClick();
    void SaveSetClick();
    void CloseAllClick();

    void ExecuteCommand(const std::string& iCommand);

    // Showing and hiding the window itself (not its owner) are announced.
    void setVisible(bool iVisible) override;

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void resizeEvent(QResizeEvent* iEvent) override;

private:
    void BuildTopBar();
    void BuildFavorites();
    void AddFavorites(const std::string& iValue);
    void Broadcast(const char* iMessageType);
    // Rows of carts iCartHeight high with the spacing, the tool bar and the tab row.
    int HeightForCarts(int iCartHeight);
    void UpdateGridMinimum();

    TRef<ICartWallControl> fCartWall;
    bool fOwnWindow = false;
    bool fCreated = false;
    TCartwallOptions fOptions;
    int fSpacing = 1;
    // The margin the cells keep on the sides facing another cart.
    int fCellSpacing = 1;
    std::vector<TCartPlayerForm*> fCarts;
    std::vector<TFavorite> fFavorites;
    int fSelectedFavorite = -1;

    QWidget* fTopBar = nullptr;
    QComboBox* fDropDown = nullptr;
    QToolBar* fToolbar = nullptr;
    QAction* fPFLMode = nullptr;
    QWidget* fButtons = nullptr;
    QVBoxLayout* fButtonsLayout = nullptr;
    QScrollArea* fGridScroll = nullptr;
    QWidget* fGridPanel = nullptr;
    QGridLayout* fGrid = nullptr;
    QTabBar* fTabs = nullptr;
};

} // namespace korvandi
