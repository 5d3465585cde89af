#pragma once

// How the rows of the on-air playlist view look: the skin the view was
// given (colours, grid, progress bar, overlay, column layout, style rules)
// and the time formats of its configuration, and everything read from the
// rows' copies to paint and measure them (state, colour, fonts, texts,
// heights, own icons) with each row's caches. Owned by its view, whose
// public face it reads (the rows, the options, the selection, the columns);
// the players come from the view's copies. Runs on the GUI thread.

#include <QImage>
#include <QRegion>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "core/base/enums_item.h"
#include "core/base/enums_player.h"
#include "core/base/item_time.h"
#include "core/base/strings_adapter.h"
#include "core/config/configuration.h"
#include "gui/list_tree_view.h"
#include "gui/progress_bar.h"
#include "playout/gui/playback_styles.h"

class QPainter;

namespace korvandi {

class TPlaybackTreeView;
class TPlaybackViewCopies;
class IPlaylistItem;

class TPlaybackViewLook {
public:
    // iRegionNames: the names of the regions, for the region rows.
    TPlaybackViewLook(TPlaybackTreeView& iView, const TPlaybackViewCopies& iCopies, TRef<IStrings> iRegionNames);
    TPlaybackViewLook(const TPlaybackViewLook&) = delete;
    TPlaybackViewLook& operator=(const TPlaybackViewLook&) = delete;

    // The time formats of the playlist's section and the general one.
    void ReadTexts(IConfiguration& iConfig, const std::string& iSection);
    // Reads the skin keys of the sections (the common one first), applies
    // what concerns the view's widget (palette, tree colours, columns) and
    // appends the style rules. A value the view cannot use goes to the
    // system log with its key; the rest loads.
    void LoadSkin(IConfiguration& iSkin, const std::vector<std::string>& iSections);
    // The width of the Time column, unless the skin set the widths.
    void SizeTimeColumn();

    // A row's caches emptied (colour, fonts, icon, height), and its comment
    // button set as its copy and the options stand.
    void InitializeRow(TListTreeNode* iNode);
    void ReinitializeAll();

    // Row state, colour and fonts, from the row's copy (the caches fill on first use).
    TPlayerState GetNodeState(TListTreeNode* iNode);
    int GetNodePlayerIndex(TListTreeNode* iNode);
    TColor GetNodeColor(TListTreeNode* iNode);
    TPlaybackFont GetNodeFont(TListTreeNode* iNode, TPlaylistFontCategory iCategory, bool iApplySelection);
    TPlaybackFont GetDefaultFont(const TRef<IPlaylistItem>& iItem, int iLevel,
                                 TPlaylistFontCategory iCategory, TPlayerState iState);
    int GetNodeFontHeight(TListTreeNode* iNode, TPlaylistFontCategory iCategory);
    // The height of an item row in the default fonts, without progress bar,
    // comment or underrun line.
    int UsualRowHeight();
    // The row's height, measured once after each re-initialisation.
    int MeasureRow(TListTreeNode* iNode);
    void SetCommentChecked(TListTreeNode* iNode, bool iChecked);
    void LoadItemIcon(TListTreeNode* iNode, int iSize);

    // The start time a row shows, or kDisplayTime... markers.
    TDateTime GetDisplayStartTime(TListTreeNode* iNode);
    static constexpr TDateTime kDisplayTimeUnknown = -1;
    static constexpr TDateTime kDisplayTimeOverflow = -2;
    QString DisplayStartTimeText(TListTreeNode* iNode);
    // The Time column's state word of an item row ("ON AIR - Player 1" ...).
    QString StateWord(TListTreeNode* iNode);
    QString DurationText(TListTreeNode* iNode, bool& oBold);
    QString RampText(TListTreeNode* iNode);
    QString FormatDuration(TDateTime iSpan) const;
    const std::string& UnderrunDurationText(TListTreeNode* iNode);
    QString RegionName(TListTreeNode* iNode);
    // The text of a cell (the model's display text).
    QString NodeText(TListTreeNode* iNode, int iColumn);

    // The countdown overlay over the whole view.
    void PaintOverlay(QPainter& iPainter, const QString& iText);

    // What the painter reads.
    const TProgressBarColors& ProgressBarColors() const { return fProgressBarColors; }
    int ProgressBarHeight() const { return fProgressBarHeight; }
    int TitlePercentage() const { return fTitlePercentage; }
    TColor SelectedFontColor() const { return fSelectedFontColor; }
    bool HideSelectionSkin() const { return fHideSelection; }
    // The grid the painter draws: horizontal lines, vertical lines, solid or dotted.
    bool GridLines() const { return fGridLines; }
    bool VertGridLines() const { return fVertGridLines; }
    bool GridLinesSolid() const { return fGridSolid; }
    const std::string& ClockFormat() const { return fClockFormat; }
    bool ColumnWidthsFromSkin() const { return fColWidthsSet; }
    // The formats of the overlay and the ramp's separator (the 50 ms pass).
    const std::string& TimeFormatDuration() const { return fTimeFormatDuration; }
    const std::string& TimeFormatRampOverlay() const { return fTimeFormatRampOverlay; }
    const std::string& TimeFormatEOFWarningOverlay() const { return fTimeFormatEOFWarningOverlay; }
    const std::string& RampSeparator() const { return fRampSeparator; }

private:
    void ApplyColumnLayout(IConfiguration& iConfig, const std::vector<std::string>& iSections);
    int MeasureRowNow(TListTreeNode* iNode);
    TPlaybackFont DefaultFont(TPlaylistItemCategory iItemCategory, TPlaylistItemType iItemType, bool iOdd,
                              int iLevel, TPlaylistFontCategory iCategory, TPlayerState iState);
    void SkinError(const std::string& iKey, const std::string& iValue);

    TPlaybackTreeView& fView;
    const TPlaybackViewCopies& fCopies;
    const TRef<IStrings> fRegionNames;

    std::string fTimeFormatDuration = "nn:ss";
    std::string fTimeFormatRamp = "ss";
    std::string fTimeFormatRampOverlay = "ss";
    std::string fTimeFormatEOFWarningOverlay = "nn:ss";
    std::string fClockFormat = "tt";
    std::string fRampSeparator = "/";

    TProgressBarColors fProgressBarColors;
    TColor fSelectedFontColor = 0xFFFFFF;
    int fProgressBarHeight = 28;
    int fTitlePercentage = 50;
    int fIconSize = 0;
    bool fHideSelection = false;
    bool fGridLines = true;
    bool fVertGridLines = false;
    bool fGridSolid = false;
    bool fColWidthsSet = false;
    TFontDesc fOverlayFont{"Arial", 144, kStyleBold, 0x0000FF};
    std::string fOverlayPosition = "C";
    int fOverlayPaddingX = 0;
    int fOverlayPaddingY = 0;
    TColor fOverlayOutlineColor = 0xFFFFFF;
    int fOverlayOutlineWidth = 2;
    std::optional<TColor> fOverlayBackground;
    TPlaybackStyleRules fRules;
    std::string fScratch;
};

} // namespace korvandi
