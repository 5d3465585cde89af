// How the rows of the on-air playlist view look: the skin, and everything
// read from the copies of what each row shows (state, colour, fonts, texts,
// heights, own icons), and the overlay (the copies and the 50 ms pass:
// playback_view_copies.cpp).

#include "playout/gui/playback_view_look.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "core/base/date_time_format.h"
#include "core/base/system_log.h"
#include "core/base/text.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "gui/picture_file.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"
#include "playlist/items/inline_data.h"
#include "playlist/item_helpers.h"
#include "playlist/items/playlist_item.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/gui/playback_view_copies.h"
#include "playout/gui/playback_view_parts.h"

namespace korvandi {

using namespace playback_view;

namespace {

constexpr const char* kSkin = "skin";
constexpr const char* kGuiCategory = "gui";
constexpr const char* kGeneralSection = "General";

// Gives false and leaves oValue as it was when the text is no integer, so a caller can tell a bad
// value from a real 0.
bool ParseInt(const std::string& iText, int& oValue) {
    int32_t value = 0;
    if (!TryStrToInt(iText, value)) return false;
    oValue = value;
    return true;
}

} // namespace

// The progress bar colours start from the on-air defaults because LoadSkin passes the present ones
// as the fallback for what a skin leaves out.
TPlaybackViewLook::TPlaybackViewLook(TPlaybackTreeView& iView, const TPlaybackViewCopies& iCopies,
                                     TRef<IStrings> iRegionNames)
    : fView(iView), fCopies(iCopies), fRegionNames(std::move(iRegionNames)),
      fProgressBarColors(DefaultOnAirProgressBarColors()) {}

// ---- The skin and the formats ------------------------------------------------

void TPlaybackViewLook::ReadTexts(IConfiguration& iConfig, const std::string& iSection) {
    // The order matters: both overlay formats fall back to the formats read just before them. With
    // TimeFormatRamp set to "s" and no TimeFormatRampOverlay, the overlay also uses "s".
    fTimeFormatDuration = iConfig.ReadString(kGuiCategory, iSection, "TimeFormatDuration", "nn:ss");
    fTimeFormatRamp = iConfig.ReadString(kGuiCategory, iSection, "TimeFormatRamp", "ss");
    fTimeFormatRampOverlay =
        iConfig.ReadString(kGuiCategory, iSection, "TimeFormatRampOverlay", fTimeFormatRamp);
    fTimeFormatEOFWarningOverlay =
        iConfig.ReadString(kGuiCategory, iSection, "TimeFormatEOFWarningOverlay", fTimeFormatDuration);
    fClockFormat = iConfig.ReadString(kGuiCategory, kGeneralSection, "ClockFormat", "tt");
    fRampSeparator = iConfig.ReadString(kGuiCategory, kGeneralSection, "RampSeparator", "/");
}

// Logs and returns instead of throwing, so one bad key does not stop the keys after it from
// loading.
void TPlaybackViewLook::SkinError(const std::string& iKey, const std::string& iValue) {
    SystemLogError(Fill(kPlaybackBadSkinValue, iKey, iValue));
}

// Most keys use the member's present value as their default, so loading a second skin changes just
// what that skin states and keeps the rest. The style rules are added to those already there, not
// replaced.
void TPlaybackViewLook::LoadSkin(IConfiguration& iSkin, const std::vector<std::string>& iSections) {
    IConfiguration& skin = iSkin;
    // An empty text counts as a missing key and gives iDefault. A text that cannot be converted is
    // logged and gives 0, unlike readInt below, which returns its default in that case.
    const auto readColor = [&](const char* iKey, TColor iDefault) -> TColor {
        const std::string text = skin.ReadStringEx(kSkin, iSections, iKey, "");
        if (text.empty()) return iDefault;
        try {
            return StrToColorSafe(text, 0);
        } catch (const Exception&) {
            SkinError(iKey, text);
            return 0;
        }
    };
    const auto readInt = [&](const char* iKey, int iDefault) -> int {
        const std::string text = skin.ReadStringEx(kSkin, iSections, iKey, "");
        if (text.empty()) return iDefault;
        int value = 0;
        if (ParseInt(text, value)) return value;
        SkinError(iKey, text);
        return iDefault;
    };

    // When the read throws, the assignment does not happen and the earlier colours stay whole.
    try {
        fProgressBarColors = ReadProgressBarColors(skin, kSkin, iSections, fProgressBarColors);
    } catch (const Exception& e) {
        SkinError("ProgressBar", e.what());
    }
    // The key's presence is tested first so that a skin without it leaves the view's palette
    // alone.
    const std::string background = skin.ReadStringEx(kSkin, iSections, "BackgroundColor", "");
    if (!background.empty()) {
        QPalette colors = fView.palette();
        colors.setColor(QPalette::Base, ToQColor(readColor("BackgroundColor", 0xFFFFFF)));
        fView.setPalette(colors);
    }
    fSelectedFontColor = readColor("SelectedFontColor", fSelectedFontColor);
    // The keys are applied to a copy. If one of them throws, SetTreeColors is skipped and the view
    // keeps its earlier set instead of a half-changed one.
    TTreeColors treeColors = fView.GetTreeColors();
    try {
        ApplyTreeColors(skin, iSections, treeColors);
        fView.SetTreeColors(treeColors);
    } catch (const Exception& e) {
        SkinError("Tree colours", e.what());
    }
    // The default -2 lies outside the accepted range, so a missing or unreadable key leaves the
    // tree where it is. -1 is accepted because Qt takes it to mean that the tree follows the first
    // visible position.
    const int mainColumn = readInt("MainColumn", -2);
    if (mainColumn >= -1 && mainColumn < pcCount) fView.setTreePosition(mainColumn);
    // The comparison is exact: a value other than "solid" gives dotted lines.
    fGridSolid =
        skin.ReadStringEx(kSkin, iSections, "GridLineStyle", fGridSolid ? "solid" : "dotted") == "solid";
    fGridLines = skin.ReadOnOffEx(kSkin, iSections, "GridLines", fGridLines);
    fVertGridLines = skin.ReadOnOffEx(kSkin, iSections, "VertGridLines", fVertGridLines);
    fProgressBarHeight = readInt("ProgressBarHeight", fProgressBarHeight);
    fHideSelection = skin.ReadOnOffEx(kSkin, iSections, "HideSelection", fHideSelection);
    ApplyColumnLayout(skin, iSections);
    // Clamped because it is a share of the whole: 130 becomes 100 and -5 becomes 0.
    fTitlePercentage = std::clamp(readInt("TitlePercentage", fTitlePercentage), 0, 100);
    fIconSize = readInt("IconSize", fIconSize);
    skin.ReadFontEx(kSkin, iSections, "Overlay", fOverlayFont);
    // The optional stays empty unless a skin names a background. PaintOverlay chooses by it
    // between text on a filled box and outlined text.
    const std::string overlayBackground = skin.ReadStringEx(kSkin, iSections, "OverlayBackgroundColor", "");
    if (!overlayBackground.empty()) fOverlayBackground = readColor("OverlayBackgroundColor", 0);
    fOverlayOutlineWidth = readInt("OverlayOutlineWidth", fOverlayOutlineWidth);
    fOverlayOutlineColor = readColor("OverlayOutlineColor", fOverlayOutlineColor);
    fOverlayPosition = skin.ReadStringEx(kSkin, iSections, "OverlayPosition", fOverlayPosition);
    fOverlayPaddingX = readInt("OverlayPaddingX", fOverlayPaddingX);
    fOverlayPaddingY = readInt("OverlayPaddingY", fOverlayPaddingY);

    fRules.AddLines(skin.ReadSectionValuesEx(kSkin, iSections),
                    [this](const std::string& iKey, const std::string& iValue) { SkinError(iKey, iValue); });
}

void TPlaybackViewLook::ApplyColumnLayout(IConfiguration& iConfig,
                                          const std::vector<std::string>& iSections) {
    // The layout is applied in three steps: widths, then hidden columns, then moves. Hiding comes
    // after the widths because a positive width shows its column again, so a column named in both
    // ends up hidden.
    const TPlaybackColumnLayout layout = ParseColumnLayout(
        iConfig.ReadStringEx(kSkin, iSections, "ColWidths", ""),
        iConfig.ReadStringEx(kSkin, iSections, "HideColumns", ""),
        iConfig.ReadStringEx(kSkin, iSections, "ColumnOrder", ""), pcCount,
        [this](const std::string& iKey, const std::string& iValue) { SkinError(iKey, iValue); });
    // The resize modes are set before the sizes, since Qt does not let resizeSection change a
    // stretched section. fColWidthsSet stays true from here on and keeps SizeTimeColumn from
    // overriding the skin.
    if (layout.WidthsSet) {
        fColWidthsSet = true;
        for (int column = 0; column < pcCount; ++column)
            fView.header()->setSectionResizeMode(
                column, column == layout.AutoSizeColumn ? QHeaderView::Stretch : QHeaderView::Interactive);
        for (int column = 0; column < pcCount; ++column) {
            // A column without a stated width keeps its size and visibility. A width of 0 hides
            // the column, and a positive one shows and sizes it.
            if (!layout.Widths[column]) continue;
            fView.setColumnHidden(column, *layout.Widths[column] == 0);
            if (*layout.Widths[column] > 0) fView.header()->resizeSection(column, *layout.Widths[column]);
        }
    }
    for (int column = 0; column < pcCount; ++column)
        if (layout.Hidden[column]) fView.setColumnHidden(column, true);
    // moveSection takes visual positions, and each move shifts other columns, so the column's
    // present position is looked up anew for every move.
    for (const auto& [column, position] : layout.Moves)
        fView.header()->moveSection(fView.header()->visualIndex(column), position);
}

void TPlaybackViewLook::SizeTimeColumn() {
    if (fColWidthsSet) return;
    // Call this after LoadSkin: the style rules decide the font, and MainColumn decides whether
    // the tree's branches share this column. If the sample text measures 70 pixels, the column
    // gets 78, or 102 with the tree in it.
    const QFontMetrics metrics(ToQFont(GetDefaultFont(nullptr, 0, plfcDuration, psEmpty)));
    int width = metrics.horizontalAdvance(QStringLiteral("@@0:00:00")) + 8;
    if (fView.treePosition() == pcTime) width += 24;
    fView.header()->resizeSection(pcTime, width);
}

// ---- Row caches ----------------------------------------------------------------

void TPlaybackViewLook::InitializeRow(TListTreeNode* iNode) {
    TPlaybackNodeData& data = DataOf(iNode);
    if (iNode->Kind == kListNodeKind) {
        const bool hasComment = !data.Copy.Comment.empty();
        // A comment that has just appeared takes its open or closed state from the option. A row
        // that already had one keeps its state, so re-initialising does not undo what
        // SetCommentChecked set.
        if (!data.HasCommentButton && hasComment) {
            data.HasCommentButton = true;
            data.CommentChecked = fView.GUIOptions().Contains(plgoExpandComments);
        } else if (data.HasCommentButton && !hasComment) {
            data.HasCommentButton = false;
            data.CommentChecked = false;
        }
    }
    // Colour and fonts depend on the row's state, its odd or even place and its level, so a change
    // to one of these needs a new call here. OwnIcon and its keys stay, which lets LoadItemIcon
    // reuse an unchanged picture. A height of -1 means not measured.
    data.ColorValid = false;
    data.IconValid = false;
    data.Fonts = {};
    data.Height = -1;
}

void TPlaybackViewLook::ReinitializeAll() {
    // A std::function, because the lambda has to call itself by name. The root gets no
    // initialisation of its own, just its descendants.
    std::function<void(TListTreeNode*)> walk = [&](TListTreeNode* iParent) {
        for (const auto& child : iParent->Children) {
            InitializeRow(child.get());
            walk(child.get());
        }
    };
    walk(fView.Model().Root());
}

// ---- State, colour and fonts -------------------------------------------------

TPlayerState TPlaybackViewLook::GetNodeState(TListTreeNode* iNode) {
    // The kind is tested first, because region and underrun rows have fixed states. A row inside a
    // container has no player state of its own: it is psHistory when its top-level row has been
    // played, and psEmpty otherwise.
    if (iNode->Kind == kPlaybackUnderrunKind) return psUnderrun;
    if (iNode->Kind == kPlaybackRegionKind) return psRegion;
    if (iNode->Parent && iNode->Parent != fView.Model().Root())
        return DataOf(TopLevelAncestor(iNode)).Copy.ItemState == pisHistory ? psHistory : psEmpty;
    return DataOf(iNode).State;
}

int TPlaybackViewLook::GetNodePlayerIndex(TListTreeNode* iNode) {
    // Gives -1 for rows other than top-level item rows. Callers pass the index on to PlayerCopy
    // and test the pointer they get back.
    if (iNode->Kind != kListNodeKind || (iNode->Parent && iNode->Parent != fView.Model().Root())) return -1;
    return DataOf(iNode).PlayerIndex;
}

TColor TPlaybackViewLook::GetNodeColor(TListTreeNode* iNode) {
    TPlaybackNodeData& data = DataOf(iNode);
    // Region and underrun rows are resolved on each call and bypass the cache. They give the rules
    // just a state and a base colour.
    if (iNode->Kind == kPlaybackRegionKind || iNode->Kind == kPlaybackUnderrunKind) {
        const bool region = iNode->Kind == kPlaybackRegionKind;
        TPlaybackStyleInputs inputs;
        inputs.State = region ? psRegion : psUnderrun;
        return ResolveRowColor(fRules, region ? 0xFFFFFF : 0x0000C0, inputs);
    }
    if (data.ColorValid) return data.Color;
    const TPlaybackRowCopy& copy = data.Copy;
    TColor color = copy.Colored ? copy.Color : 0xFFFFFF;
    // An item's own colour is final when plgoFixedItemColors is set. Without that option it is the
    // base that the rules work on, as white is for an item without a colour.
    if (!(copy.Colored && fView.GUIOptions().Contains(plgoFixedItemColors))) {
        TPlaybackStyleInputs inputs;
        inputs.State = GetNodeState(iNode);
        inputs.Odd = data.Odd;
        inputs.Level = NodeLevel(iNode);
        inputs.FontCategory = plfcTitle;
        inputs.Category = copy.Category;
        inputs.ItemType = copy.ItemType;
        color = ResolveRowColor(fRules, color, inputs);
    }
    data.Color = color;
    data.ColorValid = true;
    return color;
}

TPlaybackFont TPlaybackViewLook::GetDefaultFont(const TRef<IPlaylistItem>& iItem, int iLevel,
                                                TPlaylistFontCategory iCategory, TPlayerState iState) {
    bool odd = false;
    const TRef<IPlaybackControl> control = fView.GetPlaybackControl();
    // The bracket is held for the index lookup alone. An item that is not in the playlist has a
    // negative index and counts as even; index 3 counts as odd.
    if (iItem && control) {
        TReadBracket read(*control);
        const int index = control->IndexOf(iItem);
        odd = index >= 0 && index % 2 == 1;
    }
    return DefaultFont(CategoryOf(iItem), iItem ? iItem->GetItemType() : pitUnknown, odd, iLevel, iCategory,
                       iState);
}

TPlaybackFont TPlaybackViewLook::DefaultFont(TPlaylistItemCategory iItemCategory, TPlaylistItemType iItemType,
                                             bool iOdd, int iLevel, TPlaylistFontCategory iCategory,
                                             TPlayerState iState) {
    TPlaybackStyleInputs inputs;
    inputs.Odd = iOdd;
    inputs.State = iState;
    inputs.Level = iLevel;
    inputs.FontCategory = iCategory;
    inputs.Category = iItemCategory;
    inputs.ItemType = iItemType;
    return ResolveDefaultFont(fRules, inputs);
}

// Without a node this gives the default font of an empty row, which UsualRowHeight relies on. Item
// rows resolve each font category once and keep it until InitializeRow empties the cache.
TPlaybackFont TPlaybackViewLook::GetNodeFont(TListTreeNode* iNode, TPlaylistFontCategory iCategory,
                                             bool iApplySelection) {
    TPlaybackFont font;
    if (!iNode) {
        font = GetDefaultFont(nullptr, 0, iCategory, psEmpty);
    } else if (iNode->Kind == kPlaybackRegionKind || iNode->Kind == kPlaybackUnderrunKind) {
        font = DefaultFont(picOther, pitUnknown, false, 0, iCategory,
                           iNode->Kind == kPlaybackRegionKind ? psRegion : psUnderrun);
    } else {
        const TPlayerState state = GetNodeState(iNode);
        TPlaybackNodeData& data = DataOf(iNode);
        if (!data.Fonts[iCategory])
            data.Fonts[iCategory] =
                DefaultFont(data.Copy.Category, data.Copy.ItemType, data.Odd, NodeLevel(iNode), iCategory, state);
        font = *data.Fonts[iCategory];
    }
    // The selection colour goes onto the local copy, after the cache was filled, so the cached
    // font stays right once the row is deselected or the view loses focus.
    if (iApplySelection && iNode && fView.hasFocus() && fView.selectionModel() &&
        fView.selectionModel()->isRowSelected(iNode->Row, fView.Model().IndexOf(iNode->Parent)))
        font.Color = fSelectedFontColor;
    return font;
}

// Measured without the selection colour, which has no effect on the height.
int TPlaybackViewLook::GetNodeFontHeight(TListTreeNode* iNode, TPlaylistFontCategory iCategory) {
    return QFontMetrics(ToQFont(GetNodeFont(iNode, iCategory, false))).height();
}

// ---- Texts -----------------------------------------------------------------

TDateTime TPlaybackViewLook::GetDisplayStartTime(TListTreeNode* iNode) {
    if (!iNode || !iNode->Parent) return kDisplayTimeUnknown;
    // For an item inside a container, Copy.Start is an offset from the container's start, so the
    // times add up on the way down. Times are in days: a container at 0.5 (12:00) and an offset of
    // 60/86400 give 12:01.
    if (iNode->Parent != fView.Model().Root()) {
        TDateTime time = GetDisplayStartTime(iNode->Parent);
        // A negative parent time is a marker and is passed down unchanged, so the items of an
        // overflowing container show "-" too. Adding an offset to it would turn the marker into a
        // false time.
        if (time >= 0 && iNode->Kind == kListNodeKind) {
            const TDateTime offset = MetadataOf(iNode) ? DataOf(iNode).Copy.Start : kDisplayTimeUnknown;
            time = offset >= 0 ? time + offset : kDisplayTimeUnknown;
        }
        return time;
    }
    if (!MetadataOf(iNode)) return kDisplayTimeUnknown;
    const TPlaybackRowCopy& copy = DataOf(iNode).Copy;
    // Tested before the start itself, so an overflowing row shows its marker whatever its copied
    // start holds.
    if (copy.Flags.Contains(pisfOverflow)) return kDisplayTimeOverflow;
    const TDateTime start = copy.Start;
    return start >= 0 ? start : kDisplayTimeUnknown;
}

QString TPlaybackViewLook::DisplayStartTimeText(TListTreeNode* iNode) {
    const TDateTime time = GetDisplayStartTime(iNode);
    // This test has to come before the next one, since the overflow marker is -2 and also below
    // zero.
    if (time == kDisplayTimeOverflow) return QStringLiteral("-");
    if (time < 0) return QStringLiteral("?");
    return Text(FormatDateTime(fClockFormat, time));
}

QString TPlaybackViewLook::StateWord(TListTreeNode* iNode) {
    // Breaks and commands get their word from the category, before a player is looked up, so they
    // show it without one. Other rows without a player have no word.
    const TPlaylistItemCategory category = DataOf(iNode).Copy.Category;
    if (category == picBreak) return QStringLiteral("BREAK");
    if (category == picCommand) return QStringLiteral("COMMAND");
    const TPlaybackPlayerCopy* player = fCopies.PlayerCopy(GetNodePlayerIndex(iNode));
    if (!player) return {};
    QString word;
    switch (player->State) {
    case psEmpty:
        word = QStringLiteral("EMPTY");
        break;
    case psLoading:
        word = QStringLiteral("LOAD");
        break;
    // The first match wins: a player that is in PFL and also next shows "PFL". The last case
    // returns the caption directly, because falling through to the plgoPlayerName step would add
    // the same caption a second time.
    case psLoaded:
        if (player->PFL)
            word = QStringLiteral("PFL");
        else if (player->IsNext)
            word = QStringLiteral("NEXT");
        else if (fCopies.Automation())
            word = QStringLiteral("AUTO");
        else
            return Text(player->Caption);
        break;
    case psPlaying:
        word = QStringLiteral("ON AIR");
        break;
    case psFading:
        word = QStringLiteral("FADE");
        break;
    case psEOF:
        word = QStringLiteral("EOF");
        break;
    case psError:
        word = QStringLiteral("ERROR");
        break;
    case psPaused:
        word = QStringLiteral("PAUSE");
        break;
    case psStopped:
        word = QStringLiteral("STOP");
        break;
    default:
        word = QStringLiteral("???");
        break;
    }
    if (fView.GUIOptions().Contains(plgoPlayerName)) word += QStringLiteral(" - ") + Text(player->Caption);
    return word;
}

// iSpan is in days while FormatTimeValue takes seconds, hence the factor: 90/86400 is formatted as
// 90 seconds.
QString TPlaybackViewLook::FormatDuration(TDateTime iSpan) const {
    return Text(FormatTimeValue(fTimeFormatDuration, fView.GUIOptions().Contains(plgoTruncateTime), iSpan * 86400.0));
}

QString TPlaybackViewLook::DurationText(TListTreeNode* iNode, bool& oBold) {
    oBold = false;
    const TRef<IPlaylistItem> item = ItemOf(iNode);
    if (!item) return {};
    const TPlaybackRowCopy& copy = DataOf(iNode).Copy;
    const bool truncate = fView.GUIOptions().Contains(plgoTruncateTime);
    // A break shows the time since the last break in place of a duration of its own, and this is
    // the one case that sets oBold.
    if (copy.Category == picBreak) {
        if (!fView.GUIOptions().Contains(plgoBreakDuration) || !MetadataOf(iNode)) return {};
        oBold = true;
        return FormatDuration(copy.SinceLastBreak);
    }
    // Shows the time left while a player holds this very item: a DisplayEnd of 200 and a Position
    // of 185 give 15 seconds. The pointers are compared because the row's player may hold a
    // different item, whose position would be wrong here.
    const TPlaybackPlayerCopy* player = fCopies.PlayerCopy(GetNodePlayerIndex(iNode));
    if (fView.GUIOptions().Contains(plgoShowPosition) && player && player->SourceCueable &&
        player->Item.Get() == item.Get())
        return Text(FormatTimeValue(fTimeFormatDuration, truncate, player->DisplayEnd - player->Position));
    // A duration of zero or less leaves the cell empty unless plgoAlwaysShowDuration is set, and
    // is then shown as 0.
    const TTimeValue duration = copy.DisplayDuration;
    if (duration > 0) return Text(FormatTimeValue(fTimeFormatDuration, truncate, duration));
    if (fView.GUIOptions().Contains(plgoAlwaysShowDuration))
        return Text(FormatTimeValue(fTimeFormatDuration, truncate, 0));
    return {};
}

QString TPlaybackViewLook::RampText(TListTreeNode* iNode) {
    const TRef<IPlaylistItem> item = ItemOf(iNode);
    if (!item) return {};
    // With plgoShowPosition off the player is passed as null, which leaves RampSource the ramps of
    // the row's copy to work from.
    const TPlaybackPlayerCopy* player =
        fView.GUIOptions().Contains(plgoShowPosition) ? fCopies.PlayerCopy(GetNodePlayerIndex(iNode)) : nullptr;
    return Text(FormatPlayerRampTime(
        RampSource(player, item.Get(), DataOf(iNode).Copy.Ramps), fTimeFormatRamp, fRampSeparator, fView.GUIOptions().Contains(plgoAlwaysShowRamp),
        fView.GUIOptions().Contains(plgoTruncateTime), fView.GUIOptions().Contains(plgoNearestRamp)));
}

// The result refers to fScratch, which the next call overwrites, so copy it before asking for
// another row. Underrun is in seconds and is divided into days because FormatDuration multiplies
// it back.
const std::string& TPlaybackViewLook::UnderrunDurationText(TListTreeNode* iNode) {
    fScratch = MetadataOf(iNode) ? FormatDuration(DataOf(iNode).Copy.Underrun / 86400.0).toStdString() : "";
    return fScratch;
}

QString TPlaybackViewLook::RegionName(TListTreeNode* iNode) {
    // Number is unsigned, so the upper bound is the one to check. A region beyond the list of
    // names gives an empty text.
    if (!fRegionNames || iNode->Number >= static_cast<uint32_t>(fRegionNames->GetCount())) return {};
    return Text(fRegionNames->GetItem(static_cast<int>(iNode->Number)));
}

QString TPlaybackViewLook::NodeText(TListTreeNode* iNode, int iColumn) {
    switch (iNode->Kind) {
    case kPlaybackUnderrunKind: {
        if (iColumn == pcTitle) return Text(_("Underrun"));
        if (!MetadataOf(iNode)) return {};
        const TPlaybackRowCopy& copy = DataOf(iNode).Copy;
        if (iColumn == pcDuration) return Text(UnderrunDurationText(iNode));
        if (iColumn == pcTime) {
            TDateTime start = copy.Start;
            // With pisfFixedStartWait the gap lies before the item's start, so the row shows when
            // the gap begins: a start of 12:00:00 with 30 seconds of underrun gives 11:59:30.
            if (copy.Flags.Contains(pisfFixedStartWait)) start -= copy.Underrun / 86400.0;
            return Text(FormatDateTime("tt", start));
        }
        return {};
    }
    case kPlaybackRegionKind:
        return iColumn == pcTitle ? RegionName(iNode) : QString();
    case kListNodeKind: {
        if (!ItemOf(iNode)) return {};
        const TPlaybackRowCopy& copy = DataOf(iNode).Copy;
        switch (iColumn) {
        // The state word stands above the time. The line break is added just when both are there,
        // so a single text does not leave an empty line.
        case pcTime: {
            const QString word = StateWord(iNode);
            const QString time = fView.GUIOptions().Contains(plgoBacktiming) ? DisplayStartTimeText(iNode) : QString();
            if (word.isEmpty()) return time;
            if (time.isEmpty()) return word;
            return word + QLatin1Char('\n') + time;
        }
        case pcTitle: {
            QString first = Text(copy.Title);
            QString second = Text(copy.Artists);
            if (fView.GUIOptions().Contains(plgoSwapArtistTitle)) std::swap(first, second);
            return second.isEmpty() ? first : first + QLatin1Char('\n') + second;
        }
        case pcDuration: {
            bool bold = false;
            return DurationText(iNode, bold);
        }
        case pcRamp:
            return RampText(iNode);
        case pcEnd:
            return Text(copy.EndType);
        default:
            return {};
        }
    }
    default:
        return {};
    }
}


// ---- Painting --------------------------------------------------------------

void TPlaybackViewLook::PaintOverlay(QPainter& iPainter, const QString& iText) {
    // Changes the painter's render hint and pen, and its font or brush, without restoring them, so
    // a caller that goes on painting has to save them first.
    QFont font(Text(fOverlayFont.Name));
    // At least 1, because Qt does not accept a point size of zero or less.
    font.setPointSize(std::max(1, fOverlayFont.Size));
    font.setBold((fOverlayFont.Style & kStyleBold) != 0);
    font.setItalic((fOverlayFont.Style & kStyleItalic) != 0);
    const QFontMetrics metrics(font);
    const QRect area = fView.viewport()->rect();
    const int width = metrics.horizontalAdvance(iText);
    const int height = metrics.height();
    const QString position = Text(fOverlayPosition);
    // Each axis is set by its own letter, and an axis without one is centred and ignores its
    // padding. In a view 800 wide, a text 200 wide with padding 10 starts at 590 for "E" and at
    // 300 for "C". W wins over E, and N over S.
    const int x = position.contains(QLatin1Char('W'))   ? fOverlayPaddingX
                  : position.contains(QLatin1Char('E')) ? area.width() - width - fOverlayPaddingX
                                                        : (area.width() - width) / 2;
    const int y = position.contains(QLatin1Char('N'))   ? fOverlayPaddingY
                  : position.contains(QLatin1Char('S')) ? area.height() - height - fOverlayPaddingY
                                                        : (area.height() - height) / 2;
    iPainter.setRenderHint(QPainter::Antialiasing);
    if (fOverlayBackground) {
        iPainter.fillRect(QRect(x, y, width, height), ToQColor(*fOverlayBackground));
        iPainter.setFont(font);
        iPainter.setPen(ToQColor(fOverlayFont.Color));
        iPainter.drawText(QRect(x, y, width, height), Qt::AlignLeft | Qt::AlignTop, iText);
        return;
    }
    // addText places text by its baseline, so the ascent is added to the top edge to match the
    // position used in the box case. The pen then draws the outline and the brush fills the
    // letters.
    QPainterPath path;
    path.addText(x, y + metrics.ascent(), font, iText);
    iPainter.setPen(QPen(ToQColor(fOverlayOutlineColor), fOverlayOutlineWidth));
    iPainter.setBrush(ToQColor(fOverlayFont.Color));
    iPainter.drawPath(path);
}

void TPlaybackViewLook::LoadItemIcon(TListTreeNode* iNode, int iSize) {
    TPlaybackNodeData& data = DataOf(iNode);
    // The flag is set before the work, so a picture that fails to load is not tried again at every
    // call. A different iSize is likewise noticed after the next InitializeRow.
    if (data.IconValid) return;
    data.IconValid = true;
    const TPlaybackRowCopy& copy = data.Copy;
    if (iSize <= 0 || !ItemOf(iNode) || copy.IconFilename.empty()) {
        data.OwnIcon = {};
        return;
    }
    // A re-initialised row whose file name, data hash and size are unchanged keeps the picture it
    // has, which saves decoding and scaling it again.
    if (copy.IconFilename == data.IconFilename && copy.IconDataHash == data.IconDataHash &&
        iSize == data.IconCachedSize)
        return;
    QImage image;
    const QByteArray format = QFileInfo(Text(copy.IconFilename)).suffix().toLower().toLatin1();
    std::string error;
    // Picture data carried by the item takes precedence over the file, and the file name's suffix
    // then tells Qt which format to decode.
    if (copy.IconData.isEmpty())
        image = ReadPictureFile(copy.IconFilename, error);
    const bool loaded =
        copy.IconData.isEmpty() ? !image.isNull() : image.loadFromData(copy.IconData, format.constData());
    if (!loaded || image.isNull()) {
        image = {};
    } else if (image.height() != iSize) {
        // The width follows from the height, so Qt is told to ignore the aspect ratio: a picture
        // of 200 by 128 at size 64 becomes 100 by 64.
        image = image.scaled(
            static_cast<int>(std::trunc(static_cast<double>(iSize) / image.height() * image.width())), iSize,
            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    data.OwnIcon = image;
    data.IconFilename = copy.IconFilename;
    data.IconDataHash = copy.IconDataHash;
    data.IconCachedSize = iSize;
}

int TPlaybackViewLook::MeasureRow(TListTreeNode* iNode) {
    TPlaybackNodeData& cached = DataOf(iNode);
    if (cached.Height < 0) cached.Height = MeasureRowNow(iNode);
    return cached.Height;
}

int TPlaybackViewLook::UsualRowHeight() {
    // The same formula as in MeasureRowNow, so change both together. Fonts 16 and 14 high give 40
    // in extended mode, where title and artist are stacked, and 24 otherwise.
    const int titleHeight = GetNodeFontHeight(nullptr, plfcTitle);
    const int artistHeight = GetNodeFontHeight(nullptr, plfcArtist);
    return fView.GUIOptions().Contains(plgoExtended) ? titleHeight + artistHeight + 10 : std::max(titleHeight, artistHeight) + 8;
}

int TPlaybackViewLook::MeasureRowNow(TListTreeNode* iNode) {
    const int titleHeight = GetNodeFontHeight(iNode, plfcTitle);
    if (iNode->Kind != kListNodeKind) return titleHeight + 8;
    const int artistHeight = GetNodeFontHeight(iNode, plfcArtist);
    int height = fView.GUIOptions().Contains(plgoExtended) ? titleHeight + artistHeight + 10
                                                 : std::max(titleHeight, artistHeight) + 8;
    TPlaybackNodeData& data = DataOf(iNode);
    // Taken before the progress bar and comment are added, so these do not enlarge the icon.
    // Without a skin size the height is rounded down to a multiple of 8 and capped at 64: 46 gives
    // 40, and 90 gives 64. The comment width below needs this value.
    data.IconSize = fIconSize > 0 ? fIconSize : std::min(height / 8 * 8, 64);
    if (fView.ProgressBarOptions().Contains(pboEnabled)) {
        if (const TPlaybackPlayerCopy* player = fCopies.PlayerCopy(GetNodePlayerIndex(iNode))) {
            // The bar takes room just while the row's player holds this same item and is in PFL,
            // on air, fading or at its end. With the default height of 28 the row grows by 32.
            if (player->Item.Get() == static_cast<IInterface*>(iNode->Item.Get()) &&
                (player->PFL || player->State == psPlaying || player->State == psFading ||
                 player->State == psEOF))
                height += fProgressBarHeight + 4;
        }
    }
    if (data.HasCommentButton && data.CommentChecked) {
        // The comment wraps in what the title column has left. A column of 300 with indentation
        // 20, level 0, an icon of 40 and all three options leaves 300 - 9 - 20 - 20 - 48 = 203.
        // The cached height therefore depends on the column's width.
        int width = fView.columnWidth(pcTitle) - 9;
        if (fView.GUIOptions().Contains(plgoExpandContainers)) width -= fView.indentation() * (NodeLevel(iNode) + 1);
        if (fView.GUIOptions().Contains(plgoCommentButtons)) width -= fView.indentation();
        if (fView.GUIOptions().Contains(plgoIcons)) width -= data.IconSize + 8;
        const QFontMetrics metrics(ToQFont(GetNodeFont(iNode, plfcComment, false)));
        // The width is kept at 1 or more because a narrow column can bring it below zero, and the
        // great height lets the text wrap without a limit.
        height += metrics
                      .boundingRect(QRect(0, 0, std::max(width, 1), 100000), Qt::TextWordWrap,
                                    Text(data.Copy.Comment))
                      .height() +
                  4;
    }
    // The row makes room for its own underrun line just when plgoUnderruns is off.
    if (MetadataOf(iNode) && data.Copy.Underrun > 0 && !fView.GUIOptions().Contains(plgoUnderruns))
        height += GetNodeFontHeight(iNode, plfcWarning) + 8;
    return height;
}

void TPlaybackViewLook::SetCommentChecked(TListTreeNode* iNode, bool iChecked) {
    TPlaybackNodeData& data = DataOf(iNode);
    // Does nothing for a row without a comment button or when the state is already right, which
    // saves a repaint. Otherwise the height is dropped before the repaint, so that the next
    // MeasureRow counts the comment in or out.
    if (!data.HasCommentButton || data.CommentChecked == iChecked) return;
    data.CommentChecked = iChecked;
    data.Height = -1;
    fView.RepaintRow(iNode);
}

} // namespace korvandi
