#include "playout/gui/playback_tree_view.h"

#include <QByteArray>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "core/base/text.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/config/remote_controller.h"
#include "core/object/factory.h"
#include "core/object/message_queue.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"
#include "playlist/items/inline_data.h"
#include "playlist/items/playlist_item.h"
#include "playlist/playlist.h"

namespace korvandi {

namespace {

constexpr const char* kSkin = "skin";
constexpr const char* kGuiCategory = "gui";
constexpr const char* kGeneralSection = "General";
constexpr int kMaxRegions = 256;

std::string PlaylistSection(int iIndex) {
    return "Playlist" + std::to_string(iIndex);
}

TRef<IPlaylistItem> ItemOf(TListTreeNode* iNode) {
    return iNode ? Supports<IPlaylistItem>(iNode->Item) : nullptr;
}

TRef<IPlaylistItemMetadata> MetadataOf(TListTreeNode* iNode) {
    return iNode ? Supports<IPlaylistItemMetadata>(iNode->Metadata) : nullptr;
}

TPlaylistItemCategory CategoryOf(const TRef<IPlaylistItem>& iItem) {
    if (!iItem) return picOther;
    if (Supports<IFilePlaylistItem>(iItem)) return picFile;
    if (Supports<IStreamPlaylistItem>(iItem)) return picStream;
    if (Supports<IBreakPlaylistItem>(iItem)) return picBreak;
    if (Supports<ICommandPlaylistItem>(iItem)) return picCommand;
    if (Supports<IContainerPlaylistItem>(iItem)) return picContainer;
    if (Supports<IDummyPlaylistItem>(iItem)) return picDummy;
    return picOther;
}

TRampTimeSource RampSource(const TPlaybackPlayerCopy* iPlayer, const TRef<IPlaylistItem>& iItem) {
    TRampTimeSource result;
    if (iPlayer && iPlayer->Item.Get() == iItem.Get()) {
        result.Cueable = iPlayer->ItemCueable;
        result.CuePositions = iPlayer->CuePositions;
        result.EffectiveDisplayEnd = iPlayer->DisplayEnd;
        if (iPlayer->SourceCueable) result.SourcePosition = iPlayer->Position;
        return result;
    }
    result.Cueable = iItem->IsCueable();
    if (result.Cueable)
        for (int type = 0; type < EnumCount<TCuePositionType>; ++type)
            result.CuePositions[type] = iItem->GetCuePosition(static_cast<TCuePositionType>(type));
    result.EffectiveDisplayEnd = iItem->GetEffectiveDisplayEnd();
    return result;
}

// The text with its first "%d" or "%s" replaced by iArgument.
std::string Fill(std::string iText, const std::string& iArgument) {
    size_t at = iText.find("%d");
    if (at == std::string::npos) at = iText.find("%s");
    if (at != std::string::npos) iText.replace(at, 2, iArgument);
    return iText;
}

std::string Fill(std::string iText, const std::string& iFirst, const std::string& iSecond) {
    return Fill(Fill(std::move(iText), iFirst), iSecond);
}

// An enumeration value's name without its lower-case prefix, if it has one.
std::string WithoutPrefix(const std::string& iName) {
    size_t start = 0;
    while (start < iName.size() && iName[start] >= 'a' && iName[start] <= 'z')
        ++start;
    return start < iName.size() ? iName.substr(start) : iName;
}


bool ParseInt(const std::string& iText, int& oValue) {
    int32_t value = 0;
    if (!TryStrToInt(iText, value)) return false;
    oValue = value;
    return true;
}

class TTreeBracket {
public:
    explicit TTreeBracket(IListTreeAdapter& iAdapter) : fAdapter(iAdapter) { fAdapter.BeginTreeUpdate(); }
    ~TTreeBracket() { fAdapter.EndTreeUpdate(); }
    TTreeBracket(const TTreeBracket&) = delete;
    TTreeBracket& operator=(const TTreeBracket&) = delete;

private:
    IListTreeAdapter& fAdapter;
};

} // namespace

QFont ToQFont(const TPlaybackFont& iFont) {
    QFont font(Text(iFont.Name));
    font.setPointSize(std::max(1, iFont.Size));
    font.setBold((iFont.Style & kStyleBold) != 0);
    font.setItalic((iFont.Style & kStyleItalic) != 0);
    font.setUnderline((iFont.Style & kStyleUnderline) != 0);
    font.setStrikeOut((iFont.Style & kStyleStrikeOut) != 0);
    return font;
}

// ---------------------------------------------------------------------------
// TPlaybackTreeView

TPlaybackTreeView::TPlaybackTreeView(QWidget* iOwner, const TRef<IPlaybackControl>& iControl,
                                     TRef<IInstanceData> iInstance)
    : TBaseListTreeView(iOwner, std::move(iInstance)), fControl(iControl),
      fOptions(kDefaultPlaylistGUIOptions) {
    SetListChangeType(kMsgPlaylistChange);
    if (TRef<IInstanceData> instance = GetInstance()) fRegionNames = instance->GetRegions();
    fProgressBarColors = DefaultOnAirProgressBarColors();

    const int index = fControl ? fControl->GetIndex() : 0;
    setAccessibleName(Text(Fill(_("Playlist %d"), std::to_string(index + 1))));
    setUniformRowHeights(false);
    setItemDelegate(new TPlaybackItemDelegate(*this));
    setAllColumnsShowFocus(true);
    setMouseTracking(false);
    setTreePosition(pcTitle);
    setIndentation(16);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(8);
    Model().SetColumns({Text(_("Time")), Text(_("Title/Artist")), Text(_("Duration")), Text(_("Ramp")),
                        Text(_("End")), Text(_("Link"))});

    connect(header(), &QHeaderView::sectionResized, this, [this](int iColumn) {
        if (iColumn != pcTitle) return;
        std::function<void(TListTreeNode*)> walk = [&](TListTreeNode* iParent) {
            for (const auto& child : iParent->Children) {
                TPlaybackNodeData& data = DataOf(child.get());
                if (data.CommentChecked) data.Height = -1;
                walk(child.get());
            }
        };
        walk(Model().Root());
    });
    // A column dragged elsewhere re-initialises every row.
    connect(header(), &QHeaderView::sectionMoved, this, [this] {
        ReinitializeAll();
        viewport()->update();
    });
    const auto invalidate = [this] { fNodeByIDValid = false; };
    connect(&Model(), &QAbstractItemModel::rowsInserted, this, invalidate);
    connect(&Model(), &QAbstractItemModel::rowsRemoved, this, invalidate);
    connect(&Model(), &QAbstractItemModel::rowsMoved, this, invalidate);
    connect(&Model(), &QAbstractItemModel::modelReset, this, invalidate);
    fPlayerQueue = std::make_unique<TVCLMessageQueue>(GetInstance(), "TPlaybackTreeView");
    fPlayerQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleListMessage(iMessage); });

    // What the window's creation reads and applies.
    ReadOptionsAndTexts();
    header()->setSectionResizeMode(pcTitle, QHeaderView::Stretch);
    const QFontMetrics duration(ToQFont(GetDefaultFont(nullptr, 0, plfcDuration, psEmpty)));
    const QFontMetrics ramp(ToQFont(GetDefaultFont(nullptr, 0, plfcRamp, psEmpty)));
    header()->resizeSection(pcDuration, duration.horizontalAdvance(QStringLiteral("0:00:00")) + 16);
    header()->resizeSection(pcRamp, ramp.horizontalAdvance(QStringLiteral("0:00")) + 16);
    header()->resizeSection(pcEnd, ramp.horizontalAdvance(QStringLiteral("CF")) + 8);
    header()->resizeSection(pcLink, 32);
    SetGUIOptions(fOptions);
    LoadAppearance({"Playlist", PlaylistSection(index)});

    if (fControl) {
        if (TRef<IInstanceData> instance = GetInstance()) {
            if (TRef<IRemoteController> remote = instance->GetRemoteController()) {
                if (TRef<IObservable> observable = Supports<IObservable>(remote)) {
                    fObservedRemote = observable;
                    fPlayerQueue->Subscribe(observable.Get());
                }
            }
        }
        {
            TReadBracket read(*fControl);
            for (int player = 0; player < fControl->GetPlayerCount(); ++player)
                fObservedPlayers.push_back(fControl->GetPlayer(player));
        }
        for (const auto& player : fObservedPlayers)
            fPlayerQueue->Subscribe(player.Get());
        // Subscribes the playback control and builds the rows.
        SetList(fControl);
        if (fOptions.Contains(plgoExpandContainers)) expandAll();
        ApplyHidePlayedItems();
        CopyPlayers();
    }
    BuildInput();
    fTimer.setInterval(50);
    connect(&fTimer, &QTimer::timeout, this, [this] { GuardGuiCall([this] { TimerTick(); }); });
    TimerTick();
}

TPlaybackTreeView::~TPlaybackTreeView() {
    fTimer.stop();
    if (fObservedRemote) fPlayerQueue->Unsubscribe(fObservedRemote.Get());
    for (const auto& player : fObservedPlayers)
        fPlayerQueue->Unsubscribe(player.Get());
    fPlayerQueue.reset();
    SetList(nullptr);
}

void TPlaybackTreeView::ReadOptionsAndTexts() {
    TRef<IInstanceData> instance = GetInstance();
    TRef<IConfiguration> config = instance ? instance->GetConfig() : nullptr;
    if (!config || !fControl) return;
    const std::string section = PlaylistSection(fControl->GetIndex());
    fOptions = ReadPlaylistGUIOptions(*config, kGuiCategory, section, fOptions);
    fProgressBarOptions = ReadOptionSet(*config, kGuiCategory, section, "ProgressBar", fProgressBarOptions);
    fTimeFormatDuration = config->ReadString(kGuiCategory, section, "TimeFormatDuration", "nn:ss");
    fTimeFormatRamp = config->ReadString(kGuiCategory, section, "TimeFormatRamp", "ss");
    fTimeFormatRampOverlay =
        config->ReadString(kGuiCategory, section, "TimeFormatRampOverlay", fTimeFormatRamp);
    fTimeFormatEOFWarningOverlay =
        config->ReadString(kGuiCategory, section, "TimeFormatEOFWarningOverlay", fTimeFormatDuration);
    fClockFormat = config->ReadString(kGuiCategory, kGeneralSection, "ClockFormat", "tt");
    fRampSeparator = config->ReadString(kGuiCategory, kGeneralSection, "RampSeparator", "/");
}

void TPlaybackTreeView::SkinError(const std::string& iKey, const std::string& iValue) {
    SystemLogError(Fill(kPlaybackBadSkinValue, iKey, iValue));
}

void TPlaybackTreeView::LoadAppearance(const std::vector<std::string>& iSections) {
    TRef<IInstanceData> instance = GetInstance();
    TRef<IConfiguration> config = instance ? instance->GetConfig() : nullptr;
    if (!config) return;
    IConfiguration& skin = *config;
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

    try {
        fProgressBarColors = ReadProgressBarColors(skin, kSkin, iSections, fProgressBarColors);
    } catch (const Exception& e) {
        SkinError("ProgressBar", e.what());
    }
    const std::string background = skin.ReadStringEx(kSkin, iSections, "BackgroundColor", "");
    if (!background.empty()) {
        QPalette colors = palette();
        colors.setColor(QPalette::Base, ToQColor(readColor("BackgroundColor", 0xFFFFFF)));
        setPalette(colors);
    }
    fSelectedFontColor = readColor("SelectedFontColor", fSelectedFontColor);
    TTreeColors treeColors = GetTreeColors();
    try {
        ApplyTreeColors(skin, iSections, treeColors);
        SetTreeColors(treeColors);
    } catch (const Exception& e) {
        SkinError("Tree colours", e.what());
    }
    const int mainColumn = readInt("MainColumn", -2);
    if (mainColumn >= -1 && mainColumn < pcCount) setTreePosition(mainColumn);
    fGridSolid =
        skin.ReadStringEx(kSkin, iSections, "GridLineStyle", fGridSolid ? "solid" : "dotted") == "solid";
    fGridLines = skin.ReadOnOffEx(kSkin, iSections, "GridLines", fGridLines);
    fVertGridLines = skin.ReadOnOffEx(kSkin, iSections, "VertGridLines", fVertGridLines);
    fProgressBarHeight = readInt("ProgressBarHeight", fProgressBarHeight);
    fHideSelection = skin.ReadOnOffEx(kSkin, iSections, "HideSelection", fHideSelection);
    ApplyColumnLayout(skin, iSections);
    fTitlePercentage = std::clamp(readInt("TitlePercentage", fTitlePercentage), 0, 100);
    fIconSize = readInt("IconSize", fIconSize);
    skin.ReadFontEx(kSkin, iSections, "Overlay", fOverlayFont);
    const std::string overlayBackground = skin.ReadStringEx(kSkin, iSections, "OverlayBackgroundColor", "");
    if (!overlayBackground.empty()) fOverlayBackground = readColor("OverlayBackgroundColor", 0);
    fOverlayOutlineWidth = readInt("OverlayOutlineWidth", fOverlayOutlineWidth);
    fOverlayOutlineColor = readColor("OverlayOutlineColor", fOverlayOutlineColor);
    fOverlayPosition = skin.ReadStringEx(kSkin, iSections, "OverlayPosition", fOverlayPosition);
    fOverlayPaddingX = readInt("OverlayPaddingX", fOverlayPaddingX);
    fOverlayPaddingY = readInt("OverlayPaddingY", fOverlayPaddingY);

    fRules.AddLines(skin.ReadSectionValuesEx(kSkin, iSections),
                    [this](const std::string& iKey, const std::string& iValue) { SkinError(iKey, iValue); });
    ReinitializeAll();
}

void TPlaybackTreeView::ApplyColumnLayout(IConfiguration& iConfig,
                                          const std::vector<std::string>& iSections) {
    const TPlaybackColumnLayout layout = ParseColumnLayout(
        iConfig.ReadStringEx(kSkin, iSections, "ColWidths", ""),
        iConfig.ReadStringEx(kSkin, iSections, "HideColumns", ""),
        iConfig.ReadStringEx(kSkin, iSections, "ColumnOrder", ""), pcCount,
        [this](const std::string& iKey, const std::string& iValue) { SkinError(iKey, iValue); });
    if (layout.WidthsSet) {
        fColWidthsSet = true;
        for (int column = 0; column < pcCount; ++column)
            header()->setSectionResizeMode(
                column, column == layout.AutoSizeColumn ? QHeaderView::Stretch : QHeaderView::Interactive);
        for (int column = 0; column < pcCount; ++column) {
            if (!layout.Widths[column]) continue;
            setColumnHidden(column, *layout.Widths[column] == 0);
            if (*layout.Widths[column] > 0) header()->resizeSection(column, *layout.Widths[column]);
        }
    }
    for (int column = 0; column < pcCount; ++column)
        if (layout.Hidden[column]) setColumnHidden(column, true);
    for (const auto& [column, position] : layout.Moves)
        header()->moveSection(header()->visualIndex(column), position);
}

void TPlaybackTreeView::TimeColumnWidth() {
    if (fColWidthsSet) return;
    const QFontMetrics metrics(ToQFont(GetDefaultFont(nullptr, 0, plfcDuration, psEmpty)));
    int width = metrics.horizontalAdvance(QStringLiteral("@@0:00:00")) + 8;
    if (treePosition() == pcTime) width += 24;
    header()->resizeSection(pcTime, width);
}

// ---- Options ---------------------------------------------------------------

void TPlaybackTreeView::SetGUIOptions(TPlaylistGUIOptions iOptions) {
    const bool treeChanged =
        iOptions.Contains(plgoExpandContainers) != fOptions.Contains(plgoExpandContainers);
    fOptions = iOptions;
    if (treeChanged) {
        if (fOptions.Contains(plgoExpandContainers)) {
            RebuildRows();
        } else {
            TTreeBracket bracket(*this);
            for (const auto& child : Model().Root()->Children)
                Model().RemoveNodes(child.get(), 0, static_cast<int>(child->Children.size()));
        }
    }
    ApplyGUIOptions();
    UnderrunPass();
    if (fOnGUIOptionsChange) fOnGUIOptionsChange(*this);
}

void TPlaybackTreeView::SetProgressBarOptions(TProgressBarOptions iOptions) {
    fProgressBarOptions = iOptions;
    ApplyGUIOptions();
}

void TPlaybackTreeView::ApplyGUIOptions() {
    header()->setVisible(fOptions.Contains(plgoColumnHeaders));
    TimeColumnWidth();
    const bool tree = fOptions.Contains(plgoExpandContainers);
    setRootIsDecorated(tree);
    setItemsExpandable(tree);
    ReinitializeAll();
    for (const auto& child : Model().Root()->Children) {
        TPlaybackNodeData& data = DataOf(child.get());
        if (data.HasCommentButton) data.CommentChecked = fOptions.Contains(plgoExpandComments);
    }

    if (tree) expandAll();
    ApplyHidePlayedItems();
    if (!Model().Root()->Children.empty())
        Model().RowsChanged(Model().Root(), 0, static_cast<int>(Model().Root()->Children.size()) - 1);
    viewport()->update();
}

// ---- Rows ------------------------------------------------------------------

TPlaybackNodeData& TPlaybackTreeView::DataOf(TListTreeNode* iNode) {
    if (!iNode->Data) iNode->Data = std::make_unique<TPlaybackNodeData>();
    return static_cast<TPlaybackNodeData&>(*iNode->Data);
}

int TPlaybackTreeView::NodeLevel(TListTreeNode* iNode) const {
    int level = -1;
    for (const TListTreeNode* node = iNode; node && node->Parent; node = node->Parent)
        ++level;
    return std::max(level, 0);
}

TListTreeNode* TPlaybackTreeView::TopLevelAncestor(TListTreeNode* iNode) const {
    TListTreeNode* node = iNode;
    while (node && node->Parent && node->Parent->Parent)
        node = node->Parent;
    return node;
}

void TPlaybackTreeView::SetNodeData(TListTreeNode* iNode, const TRef<IInterface>& iItem,
                                    const TRef<IInterface>& iMetadata) {
    if (!iMetadata) throw Exception(kPlaybackNodeWithoutMetadata);
    TBaseListTreeView::SetNodeData(iNode, iItem, iMetadata);
    iNode->Data = std::make_unique<TPlaybackNodeData>();
    InitializeRow(iNode);
}

TRef<IBaseList> TPlaybackTreeView::GetNodeList(TListTreeNode* iNode) {
    return GetNodeParentPlaylist(iNode);
}

void TPlaybackTreeView::BeginTreeUpdate() {
    ++fTreeUpdateLevel;
    TBaseListTreeView::BeginTreeUpdate();
}

void TPlaybackTreeView::EndTreeUpdate() {
    if (fTreeUpdateLevel == 1) {
        try {
            UnderrunPass();
        } catch (...) {
            --fTreeUpdateLevel;
            TBaseListTreeView::EndTreeUpdate();
            throw;
        }
    }
    --fTreeUpdateLevel;
    TBaseListTreeView::EndTreeUpdate();
}

void TPlaybackTreeView::RebuildNodes() {
    // SetList builds the rows through here, inside the control's read bracket.
    if (!fControl) return;
    TTreeBracket bracket(*this);
    SyncTreeChildren(Model(), selectionModel(), *this, Model().Root(), *fControl);
    if (fOptions.Contains(plgoExpandContainers)) ContainerPass(Model().Root());
}

void TPlaybackTreeView::RebuildRows() {
    if (!fControl) return;
    {
        TReadBracket read(*fControl);
        RebuildNodes();
    }
    if (fOptions.Contains(plgoExpandContainers)) expandAll();
}

void TPlaybackTreeView::ContainerPass(TListTreeNode* iParent) {
    const int regionCount = fRegionNames ? fRegionNames->GetCount() : 1;
    for (size_t i = 0; i < iParent->Children.size(); ++i) {
        TListTreeNode* node = iParent->Children[i].get();
        if (node->Kind != kListNodeKind) continue;
        const TRef<IPlaylistItem> item = ItemOf(node);
        if (TRef<IContainerPlaylistItem> container = Supports<IContainerPlaylistItem>(item)) {
            if (TRef<IPlaylist> inner = container->GetPlaylist()) {
                TReadBracket read(*inner);
                SyncTreeChildren(Model(), selectionModel(), *this, node, *inner);
            }
            ContainerPass(node);
        } else if (TRef<IRegionContainerPlaylistItem> regions =
                       Supports<IRegionContainerPlaylistItem>(item)) {
            if (regionCount < 1 || regionCount > kMaxRegions)
                throw Exception(Fill(kPlaybackBadRegionCount, std::to_string(regionCount)));
            if (node->Children.empty() && regionCount > 1) {
                TListTreeNode* first = Model().InsertNodes(node, 0, regionCount - 1);
                (void)first;
                for (int r = 1; r < regionCount; ++r) {
                    TListTreeNode* row = node->Children[r - 1].get();
                    row->Kind = kPlaybackRegionKind;
                    row->Item = node->Item;
                    row->Metadata = node->Metadata;
                    row->Number = static_cast<uint32_t>(r);
                    row->Data = std::make_unique<TPlaybackNodeData>();
                }
            }
            for (const auto& child : node->Children) {
                if (child->Kind != kPlaybackRegionKind) continue;
                const auto region = static_cast<TRegion>(child->Number);
                if (regions->HasContent(region)) {
                    if (TRef<IPlaylist> content = regions->GetContent(region)) {
                        TReadBracket read(*content);
                        SyncTreeChildren(Model(), selectionModel(), *this, child.get(), *content);
                    }
                } else if (!child->Children.empty()) {
                    Model().RemoveNodes(child.get(), 0, static_cast<int>(child->Children.size()));
                }
            }
        }
    }
}

void TPlaybackTreeView::UnderrunPass() {
    TListTreeNode* root = Model().Root();
    for (const auto& child : root->Children)
        if (child->Kind == kPlaybackUnderrunKind) DataOf(child.get()).PendingDelete = true;
    if (fOptions.Contains(plgoUnderruns)) {
        for (size_t i = 0; i < root->Children.size(); ++i) {
            TListTreeNode* node = root->Children[i].get();
            if (node->Kind != kListNodeKind) continue;
            const TRef<IPlaylistItemMetadata> metadata = MetadataOf(node);
            if (!metadata || metadata->GetCalculatedDuration(cdtUnderrun) <= 0) continue;
            TListTreeNode* above = i > 0 ? root->Children[i - 1].get() : nullptr;
            if (!above || above->Kind != kPlaybackUnderrunKind) {
                above = Model().InsertNodes(root, static_cast<int>(i), 1);
                above->Kind = kPlaybackUnderrunKind;
                above->Data = std::make_unique<TPlaybackNodeData>();
                ++i;
            }
            above->Item = node->Item;
            above->Metadata = node->Metadata;
            TPlaybackNodeData& data = DataOf(above);
            data.PendingDelete = false;
            data.ColorValid = false;
            data.Fonts = {};
            RepaintRow(above);
        }
    }
    for (int i = static_cast<int>(root->Children.size()) - 1; i >= 0; --i) {
        TListTreeNode* node = root->Children[i].get();
        if (node->Kind == kPlaybackUnderrunKind && DataOf(node).PendingDelete)
            Model().RemoveNodes(root, i, 1);
    }
}

void TPlaybackTreeView::ApplyHidePlayedItems() {
    TListTreeNode* root = Model().Root();
    const bool hide = fOptions.Contains(plgoHidePlayedItems);
    const bool onlyTop = fOptions.Contains(plgoHidePlayedItemsTop);
    bool keepShowing = false;
    for (const auto& child : root->Children) {
        bool visible = true;
        if (hide) {
            const TRef<IPlaylistItemMetadata> metadata = MetadataOf(child.get());
            visible = keepShowing || !metadata || metadata->GetState() != pisHistory;
            if (visible && onlyTop) keepShowing = true;
        }
        if (isRowHidden(child->Row, QModelIndex()) == visible)
            setRowHidden(child->Row, QModelIndex(), !visible);
    }
}

void TPlaybackTreeView::InitializeRow(TListTreeNode* iNode) {
    TPlaybackNodeData& data = DataOf(iNode);
    if (iNode->Kind == kListNodeKind) {
        data.StateValid = false;
        const TRef<IPlaylistItem> item = ItemOf(iNode);
        const bool hasComment = item && !item->GetComment().empty();
        if (!data.HasCommentButton && hasComment) {
            data.HasCommentButton = true;
            data.CommentChecked = fOptions.Contains(plgoExpandComments);
        } else if (data.HasCommentButton && !hasComment) {
            data.HasCommentButton = false;
            data.CommentChecked = false;
        }
    }
    data.ColorValid = false;
    data.IconValid = false;
    data.Fonts = {};
    data.Height = -1;
}

void TPlaybackTreeView::ReinitializeAll() {
    std::function<void(TListTreeNode*)> walk = [&](TListTreeNode* iParent) {
        for (const auto& child : iParent->Children) {
            InitializeRow(child.get());
            walk(child.get());
        }
    };
    walk(Model().Root());
}

void TPlaybackTreeView::ReinitializeRow(TListTreeNode* iNode) {
    InitializeRow(iNode);
    RepaintRow(iNode);
}

void TPlaybackTreeView::RepaintRow(TListTreeNode* iNode) {
    if (iNode && iNode->Parent) Model().RowsChanged(iNode->Parent, iNode->Row, iNode->Row);
}

void TPlaybackTreeView::RepaintCell(TListTreeNode* iNode, int iColumn) {
    if (!iNode || !iNode->Parent) return;
    viewport()->update(visualRect(Model().IndexOf(iNode, iColumn)));
}

void TPlaybackTreeView::RepaintColumn(int iColumn) {
    const int x = columnViewportPosition(iColumn);
    viewport()->update(QRect(x, 0, columnWidth(iColumn), viewport()->height()));
}

void TPlaybackTreeView::Refresh() {
    RebuildRows();
    ApplyHidePlayedItems();
}

// ---- State -----------------------------------------------------------------

void TPlaybackTreeView::UpdateNodeState(TListTreeNode* iNode) {
    TPlaybackNodeData& data = DataOf(iNode);
    if (data.StateValid) return;
    if (iNode->Kind == kPlaybackUnderrunKind) {
        data.State = psUnderrun;
    } else if (iNode->Kind == kPlaybackRegionKind) {
        data.State = psRegion;
    } else if (iNode->Parent != Model().Root()) {
        const TRef<IPlaylistItemMetadata> top = MetadataOf(TopLevelAncestor(iNode));
        data.State = top && top->GetState() == pisHistory ? psHistory : psEmpty;
        data.PlayerIndex = -1;
    } else if (fControl) {
        const TRef<IPlaylistItem> item = ItemOf(iNode);
        const TRef<IPlaylistItemMetadata> metadata = MetadataOf(iNode);
        TReadBracket read(*fControl);
        const int index = fControl->IndexOf(item);
        data.Odd = index >= 0 && index % 2 == 1;
        if (index < 0) {
            data.State = psEmpty;
            data.PlayerIndex = -1;
        } else {
            data.PlayerIndex = fControl->GetPlayerOfItem(item);
            TRef<IPlaylistPlayerControl> player =
                data.PlayerIndex >= 0 && data.PlayerIndex < fControl->GetPlayerCount()
                    ? fControl->GetPlayer(data.PlayerIndex)
                    : nullptr;
            if (metadata && metadata->GetState() == pisHistory) {
                data.State = psHistory;
            } else if (!player) {
                const TPlaylistItemStatusFlags flags =
                    metadata ? metadata->GetStatusFlags() : TPlaylistItemStatusFlags{};
                data.State = flags.Contains(pisfError) || flags.Contains(pisfPrebufferError) ? psError
                             : flags.Contains(pisfOverflow)                                  ? psOverflow
                                                                                             : psEmpty;
            } else {
                data.State = player->GetState();
                if (player->GetIsNext()) data.State = psNext;
                if (player->GetPFL()) data.State = psPFL;
            }
        }
    }
    data.StateValid = true;
}

TPlayerState TPlaybackTreeView::GetNodeState(TListTreeNode* iNode) {
    UpdateNodeState(iNode);
    return DataOf(iNode).State;
}

int TPlaybackTreeView::GetNodePlayerIndex(TListTreeNode* iNode) {
    UpdateNodeState(iNode);
    return DataOf(iNode).PlayerIndex;
}

TColor TPlaybackTreeView::GetNodeColor(TListTreeNode* iNode) {
    TPlaybackNodeData& data = DataOf(iNode);
    if (iNode->Kind == kPlaybackRegionKind || iNode->Kind == kPlaybackUnderrunKind) {
        const bool region = iNode->Kind == kPlaybackRegionKind;
        TPlaybackStyleInputs inputs;
        inputs.State = region ? psRegion : psUnderrun;
        return ResolveRowColor(fRules, region ? 0xFFFFFF : 0x0000C0, inputs);
    }
    if (data.ColorValid) return data.Color;
    const TRef<IPlaylistItem> item = ItemOf(iNode);
    const bool colored = item && item->GetColored();
    TColor color = colored ? item->GetColor() : 0xFFFFFF;
    if (!(colored && fOptions.Contains(plgoFixedItemColors))) {
        TPlaybackStyleInputs inputs;
        inputs.State = GetNodeState(iNode);
        inputs.Odd = data.Odd;
        inputs.Level = NodeLevel(iNode);
        inputs.FontCategory = plfcTitle;
        inputs.Category = CategoryOf(item);
        inputs.ItemType = item ? item->GetItemType() : pitUnknown;
        color = ResolveRowColor(fRules, color, inputs);
    }
    data.Color = color;
    data.ColorValid = true;
    return color;
}

TPlaybackFont TPlaybackTreeView::GetDefaultFont(const TRef<IPlaylistItem>& iItem, int iLevel,
                                                TPlaylistFontCategory iCategory, TPlayerState iState) {
    bool odd = false;
    if (iItem && fControl) {
        TReadBracket read(*fControl);
        const int index = fControl->IndexOf(iItem);
        odd = index >= 0 && index % 2 == 1;
    }
    return DefaultFont(iItem, odd, iLevel, iCategory, iState);
}

TPlaybackFont TPlaybackTreeView::DefaultFont(const TRef<IPlaylistItem>& iItem, bool iOdd, int iLevel,
                                             TPlaylistFontCategory iCategory, TPlayerState iState) {
    TPlaybackStyleInputs inputs;
    inputs.Odd = iOdd;
    inputs.State = iState;
    inputs.Level = iLevel;
    inputs.FontCategory = iCategory;
    inputs.Category = CategoryOf(iItem);
    inputs.ItemType = iItem ? iItem->GetItemType() : pitUnknown;
    return ResolveDefaultFont(fRules, inputs);
}

TPlaybackFont TPlaybackTreeView::GetNodeFont(TListTreeNode* iNode, TPlaylistFontCategory iCategory,
                                             bool iApplySelection) {
    TPlaybackFont font;
    if (!iNode) {
        font = GetDefaultFont(nullptr, 0, iCategory, psEmpty);
    } else if (iNode->Kind == kPlaybackRegionKind || iNode->Kind == kPlaybackUnderrunKind) {
        font = DefaultFont(nullptr, false, 0, iCategory,
                           iNode->Kind == kPlaybackRegionKind ? psRegion : psUnderrun);
    } else {
        const TPlayerState state = GetNodeState(iNode);
        TPlaybackNodeData& data = DataOf(iNode);
        if (!data.Fonts[iCategory])
            data.Fonts[iCategory] = DefaultFont(ItemOf(iNode), data.Odd, NodeLevel(iNode), iCategory, state);
        font = *data.Fonts[iCategory];
    }
    if (iApplySelection && iNode && hasFocus() && selectionModel() &&
        selectionModel()->isRowSelected(iNode->Row, Model().IndexOf(iNode->Parent)))
        font.Color = fSelectedFontColor;
    return font;
}

int TPlaybackTreeView::GetNodeFontHeight(TListTreeNode* iNode, TPlaylistFontCategory iCategory) {
    return QFontMetrics(ToQFont(GetNodeFont(iNode, iCategory, false))).height();
}

// ---- Texts -----------------------------------------------------------------

TDateTime TPlaybackTreeView::GetDisplayStartTime(TListTreeNode* iNode) {
    if (!iNode || !iNode->Parent) return kDisplayTimeUnknown;
    if (iNode->Parent != Model().Root()) {
        TDateTime time = GetDisplayStartTime(iNode->Parent);
        if (time >= 0 && iNode->Kind == kListNodeKind) {
            const TRef<IPlaylistItemMetadata> metadata = MetadataOf(iNode);
            const TDateTime offset = metadata ? metadata->GetStartTime(sttCalculated) : kDisplayTimeUnknown;
            time = offset >= 0 ? time + offset : kDisplayTimeUnknown;
        }
        return time;
    }
    const TRef<IPlaylistItemMetadata> metadata = MetadataOf(iNode);
    if (!metadata) return kDisplayTimeUnknown;
    if (metadata->GetStatusFlags().Contains(pisfOverflow)) return kDisplayTimeOverflow;
    const TDateTime start = metadata->GetStartTime(sttCalculated);
    return start >= 0 ? start : kDisplayTimeUnknown;
}

QString TPlaybackTreeView::DisplayStartTimeText(TListTreeNode* iNode) {
    const TDateTime time = GetDisplayStartTime(iNode);
    if (time == kDisplayTimeOverflow) return QStringLiteral("-");
    if (time < 0) return QStringLiteral("?");
    return Text(FormatDateTime(fClockFormat, time));
}

const TPlaybackPlayerCopy* TPlaybackTreeView::PlayerCopy(int iIndex) const {
    return iIndex >= 0 && iIndex < static_cast<int>(fPlayers.size()) ? &fPlayers[iIndex] : nullptr;
}

QString TPlaybackTreeView::StateWord(TListTreeNode* iNode) {
    const TRef<IPlaylistItem> item = ItemOf(iNode);
    if (Supports<IBreakPlaylistItem>(item)) return QStringLiteral("BREAK");
    if (Supports<ICommandPlaylistItem>(item)) return QStringLiteral("COMMAND");
    const TPlaybackPlayerCopy* player = PlayerCopy(GetNodePlayerIndex(iNode));
    if (!player) return {};
    QString word;
    switch (player->State) {
    case psEmpty:
        word = QStringLiteral("EMPTY");
        break;
    case psLoading:
        word = QStringLiteral("LOAD");
        break;
    case psLoaded:
        if (player->PFL)
            word = QStringLiteral("PFL");
        else if (player->IsNext)
            word = QStringLiteral("NEXT");
        else if (fAutomation)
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
    if (fOptions.Contains(plgoPlayerName)) word += QStringLiteral(" - ") + Text(player->Caption);
    return word;
}

QString TPlaybackTreeView::FormatDuration(TDateTime iSpan) const {
    return Text(FormatTimeValue(fTimeFormatDuration, fOptions.Contains(plgoTruncateTime), iSpan * 86400.0));
}

QString TPlaybackTreeView::DurationText(TListTreeNode* iNode, bool& oBold) {
    oBold = false;
    const TRef<IPlaylistItem> item = ItemOf(iNode);
    if (!item) return {};
    const bool truncate = fOptions.Contains(plgoTruncateTime);
    if (Supports<IBreakPlaylistItem>(item)) {
        if (!fOptions.Contains(plgoBreakDuration)) return {};
        const TRef<IPlaylistItemMetadata> metadata = MetadataOf(iNode);
        if (!metadata) return {};
        oBold = true;
        return FormatDuration(metadata->GetStartTime(sttSinceLastBreak));
    }
    const TPlaybackPlayerCopy* player = PlayerCopy(GetNodePlayerIndex(iNode));
    if (fOptions.Contains(plgoShowPosition) && player && player->SourceCueable &&
        player->Item.Get() == item.Get())
        return Text(FormatTimeValue(fTimeFormatDuration, truncate, player->DisplayEnd - player->Position));
    const TTimeValue duration = item->GetEffectiveDisplayDuration();
    if (duration > 0) return Text(FormatTimeValue(fTimeFormatDuration, truncate, duration));
    if (fOptions.Contains(plgoAlwaysShowDuration))
        return Text(FormatTimeValue(fTimeFormatDuration, truncate, 0));
    return {};
}

QString TPlaybackTreeView::RampText(TListTreeNode* iNode) {
    const TRef<IPlaylistItem> item = ItemOf(iNode);
    if (!item) return {};
    const TPlaybackPlayerCopy* player =
        fOptions.Contains(plgoShowPosition) ? PlayerCopy(GetNodePlayerIndex(iNode)) : nullptr;
    return Text(FormatPlayerRampTime(
        RampSource(player, item), fTimeFormatRamp, fRampSeparator, fOptions.Contains(plgoAlwaysShowRamp),
        fOptions.Contains(plgoTruncateTime), fOptions.Contains(plgoNearestRamp)));
}

const std::string& TPlaybackTreeView::UnderrunDurationText(TListTreeNode* iNode) {
    const TRef<IPlaylistItemMetadata> metadata = MetadataOf(iNode);
    fScratch =
        metadata ? FormatDuration(metadata->GetCalculatedDuration(cdtUnderrun) / 86400.0).toStdString() : "";
    return fScratch;
}

QString TPlaybackTreeView::RegionName(TListTreeNode* iNode) {
    if (!fRegionNames || iNode->Number >= static_cast<uint32_t>(fRegionNames->GetCount())) return {};
    return Text(fRegionNames->GetItem(static_cast<int>(iNode->Number)));
}

QString TPlaybackTreeView::GetNodeText(TListTreeNode* iNode, int iColumn) {
    switch (iNode->Kind) {
    case kPlaybackUnderrunKind: {
        if (iColumn == pcTitle) return Text(_("Underrun"));
        const TRef<IPlaylistItemMetadata> metadata = MetadataOf(iNode);
        if (!metadata) return {};
        const TTimeValue underrun = metadata->GetCalculatedDuration(cdtUnderrun);
        if (iColumn == pcDuration) return Text(UnderrunDurationText(iNode));
        if (iColumn == pcTime) {
            TDateTime start = metadata->GetStartTime(sttCalculated);
            if (metadata->GetStatusFlags().Contains(pisfFixedStartWait)) start -= underrun / 86400.0;
            return Text(FormatDateTime("tt", start));
        }
        return {};
    }
    case kPlaybackRegionKind:
        return iColumn == pcTitle ? RegionName(iNode) : QString();
    case kListNodeKind: {
        const TRef<IPlaylistItem> item = ItemOf(iNode);
        if (!item) return {};
        switch (iColumn) {
        case pcTime: {
            const QString word = StateWord(iNode);
            const QString time = fOptions.Contains(plgoBacktiming) ? DisplayStartTimeText(iNode) : QString();
            if (word.isEmpty()) return time;
            if (time.isEmpty()) return word;
            return word + QLatin1Char('\n') + time;
        }
        case pcTitle: {
            QString first = Text(item->GetTitle());
            QString second = Text(item->GetArtistsString());
            if (fOptions.Contains(plgoSwapArtistTitle)) std::swap(first, second);
            return second.isEmpty() ? first : first + QLatin1Char('\n') + second;
        }
        case pcDuration: {
            bool bold = false;
            return DurationText(iNode, bold);
        }
        case pcRamp:
            return RampText(iNode);
        case pcEnd:
            return Text(item->GetEndType());
        default:
            return {};
        }
    }
    default:
        return {};
    }
}

// ---- Selection and positions ---------------------------------------------

TRef<IPlaylistItem> TPlaybackTreeView::GetFocusedPlaylistItem() {
    TListTreeNode* node = GetFocusedNode();
    return node && node->Kind == kListNodeKind ? ItemOf(node) : nullptr;
}

TRef<IPlaylist> TPlaybackTreeView::GetPlaylistSelection() {
    TRef<IPlaylist> result = GetInstance()->GetFactory()->CreatePlaylist();
    if (!selectionModel()) return result;
    TUpdateBracket update(*result);
    std::function<void(TListTreeNode*)> walk = [&](TListTreeNode* iParent) {
        const QModelIndex parent = Model().IndexOf(iParent);
        for (const auto& child : iParent->Children) {
            if (child->Kind == kListNodeKind && selectionModel()->isRowSelected(child->Row, parent))
                result->AddWithMetadata(child->Item, child->Metadata);
            walk(child.get());
        }
    };
    walk(Model().Root());
    return result;
}

TRef<IPlaylist> TPlaybackTreeView::GetNodeParentPlaylist(TListTreeNode* iNode) {
    if (!iNode || !iNode->Parent || iNode->Kind != kListNodeKind) return nullptr;
    TListTreeNode* parent = iNode->Parent;
    if (parent == Model().Root()) return fControl;
    if (parent->Kind == kListNodeKind) {
        TRef<IContainerPlaylistItem> container = Supports<IContainerPlaylistItem>(parent->Item);
        return container ? container->GetPlaylist() : nullptr;
    }
    if (parent->Kind == kPlaybackRegionKind) {
        TRef<IRegionContainerPlaylistItem> regions = Supports<IRegionContainerPlaylistItem>(parent->Item);
        return regions ? regions->GetContent(static_cast<TRegion>(parent->Number)) : nullptr;
    }
    throw Exception(kPlaybackInvalidParent);
}

TRef<IPlaylist> TPlaybackTreeView::GetSelectionParentPlaylist() {
    const std::vector<TListTreeNode*> nodes = SelectedNodes();
    return nodes.empty() ? nullptr : GetNodeParentPlaylist(nodes.front());
}

void TPlaybackTreeView::DeletePlaylistSelection(TRef<IPlaylist>& oRemoved) {
    oRemoved = GetInstance()->GetFactory()->CreateTemporaryPlaylist();
    const std::vector<TListTreeNode*> nodes = SelectedNodes();
    TRef<IPlaylist> owner;
    for (TListTreeNode* node : nodes)
        if ((owner = GetNodeParentPlaylist(node))) break;
    if (!owner) return;
    // The selection is read whole before the owner's bracket: it was filled
    // from the owner, so reading it under the owner's lock would take the two
    // lists' locks the other way round.
    const TRef<IPlaylist> selection = GetPlaylistSelection();
    std::vector<std::pair<TRef<IPlaylistItem>, TRef<IPlaylistItemMetadata>>> entries;
    for (int i = 0, count = selection->GetCount(); i < count; ++i)
        entries.emplace_back(selection->GetItem(i), selection->GetMetadata(i));
    std::vector<std::pair<TRef<IPlaylistItem>, TRef<IPlaylistItemMetadata>>> removed;
    {
        TUpdateBracket update(*owner);
        for (const auto& [item, metadata] : entries) {
            const int index = owner->IndexOf(item);
            if (index >= 0 && owner->Delete(index)) removed.emplace_back(item, metadata);
        }
    }
    TUpdateBracket bracket(*oRemoved);
    for (const auto& [item, metadata] : removed)
        oRemoved->AddWithMetadata(item, metadata);
}

namespace {

TRef<IPlaylist> Pair(TPlaybackTreeView& iView, TListTreeNode* iFocused, int iStep) {
    TRef<IPlaylist> result = iView.GetInstance()->GetFactory()->CreatePlaylist();
    if (!iFocused || iFocused->Kind != kListNodeKind) return result;
    const auto& siblings = iFocused->Parent->Children;
    for (int row = iFocused->Row + iStep; row >= 0 && row < static_cast<int>(siblings.size()); row += iStep) {
        TListTreeNode* other = siblings[row].get();
        if (other->Kind != kListNodeKind) continue;
        TListTreeNode* first = iStep < 0 ? other : iFocused;
        TListTreeNode* second = iStep < 0 ? iFocused : other;
        TUpdateBracket update(*result);
        result->AddWithMetadata(first->Item, first->Metadata);
        result->AddWithMetadata(second->Item, second->Metadata);
        break;
    }
    return result;
}

} // namespace

TRef<IPlaylist> TPlaybackTreeView::GetThisAndPrevious() {
    return Pair(*this, GetFocusedNode(), -1);
}

TRef<IPlaylist> TPlaybackTreeView::GetThisAndNext() {
    return Pair(*this, GetFocusedNode(), 1);
}

TListTreeNode* TPlaybackTreeView::FindNodeOfItem(const TRef<IPlaylistItem>& iItem) {
    for (const auto& child : Model().Root()->Children)
        if (child->Kind == kListNodeKind && child->Item.Get() == static_cast<IInterface*>(iItem.Get()))
            return child.get();
    return nullptr;
}

TListTreeNode* TPlaybackTreeView::FindNodeOfItemID(TObjectID iID) {
    if (!fNodeByIDValid) {
        fNodeByID.clear();
        // In reverse, so the first row of an item that stands twice wins.
        const auto& children = Model().Root()->Children;
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if ((*child)->Kind != kListNodeKind) continue;
            if (const TRef<IPlaylistItem> item = ItemOf(child->get()))
                fNodeByID[item->GetObjectID()] = child->get();
        }
        fNodeByIDValid = true;
    }
    const auto found = fNodeByID.find(iID);
    return found == fNodeByID.end() ? nullptr : found->second;
}

void TPlaybackTreeView::ScheduleRowPass() {
    if (fRowPassPending) return;
    fRowPassPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            GuardGuiCall([this] {
                fRowPassPending = false;
                // Only rows whose height changed are laid out again; the
                // others are repainted with the view.
                TListTreeNode* root = Model().Root();
                const int last = std::min(fDirtyLast, static_cast<int>(root->Children.size()) - 1);
                for (int row = std::max(fDirtyFirst, 0); fDirtyFirst >= 0 && row <= last; ++row) {
                    TListTreeNode* node = root->Children[row].get();
                    const int laidOut = DataOf(node).LaidOutHeight;
                    if (laidOut >= 0 && MeasureRow(node) != laidOut) Model().RowsChanged(root, row, row);
                }
                fDirtyFirst = fDirtyLast = -1;
                viewport()->update();
                ApplyHidePlayedItems();
                UnderrunPass();
            });
        },
        Qt::QueuedConnection);
}

// ---- Messages --------------------------------------------------------------

void TPlaybackTreeView::HandleListMessage(const TRef<IBaseMessage>& iMessage) {
    if (!fControl) return;
    const std::string type = iMessage->GetMessageType();
    if (type == kMsgExecute) {
        // A failing command ends there; the queue goes on with the next message.
        if (iMessage->GetDataCount() > 0)
            GuardGuiCall([&] { ExecuteCommand(iMessage->GetData(0).AsString()); });
        return;
    }
    const auto dataInt = [&](int iIndex) -> int64_t {
        if (iMessage->GetDataCount() <= iIndex) return -1;
        try {
            return iMessage->GetData(iIndex).AsInteger();
        } catch (const std::exception&) {
            return -1;
        }
    };
    if (type == kMsgPlaylistChange) {
        const int64_t flags = dataInt(0);
        if (flags == static_cast<int64_t>(cdPLBacktiming)) {
            RepaintColumn(pcTime);
            return;
        }
        if (flags >= 0 && (flags & cdBLContent) != 0) RebuildRows();
        RepaintColumn(pcTime);
        ApplyHidePlayedItems();
        UnderrunPass();
        TimerTick();
    } else if (type == kMsgPlayerControlChange) {
        const int64_t player = dataInt(2);
        TRef<IPlaylistItem> current;
        if (player >= 0 && player < static_cast<int64_t>(fObservedPlayers.size()))
            current = fObservedPlayers[player]->GetItem();
        CopyPlayers();
        for (const auto& child : Model().Root()->Children) {
            if (child->Kind != kListNodeKind) continue;
            TPlaybackNodeData& data = DataOf(child.get());
            if ((data.StateValid && data.PlayerIndex == player) ||
                (current && child->Item.Get() == static_cast<IInterface*>(current.Get())))
                ReinitializeRow(child.get());
        }
        // A start, stop, pause or end: the moving cells and the overlay
        // follow at once, and the pass runs on while something plays.
        TimerTick();
    } else if (type == kMsgPlayerControlStart) {
        if (fOptions.Contains(plgoScrollIntoView)) {
            for (const auto& player : fObservedPlayers) {
                if (player->GetObjectID() != iMessage->GetSender()) continue;
                if (TListTreeNode* node = FindNodeOfItem(player->GetItem()))
                    scrollTo(Model().IndexOf(node), QAbstractItemView::PositionAtCenter);
            }
            TimerTick();
        }
    } else if (type == kMsgPlaylistListItemChange) {
        const int64_t id = dataInt(0);
        const int64_t flags = dataInt(1);
        TListTreeNode* node = FindNodeOfItemID(id);
        if (!node) return;
        if (flags >= 0 && (flags & (cdPIComment | cdPIColor | cdPIMetadata | cdPIIcon)) != 0)
            InitializeRow(node);
        RepaintRow(node);
        const TRef<IPlaylistItem> item = ItemOf(node);
        if (Supports<IContainerPlaylistItem>(item) || Supports<IRegionContainerPlaylistItem>(item))
            RebuildRows();
    } else if (type == kMsgPlaylistMetadataChange) {
        if (TListTreeNode* node = FindNodeOfItemID(dataInt(0))) {
            InitializeRow(node);
            fDirtyFirst = fDirtyFirst < 0 ? node->Row : std::min(fDirtyFirst, node->Row);
            fDirtyLast = std::max(fDirtyLast, node->Row);
        }
        ScheduleRowPass();
    }
}

// ---- The 50 ms pass ------------------------------------------------------

void TPlaybackTreeView::CopyPlayers() {
    if (!fControl) return;
    TReadBracket read(*fControl);
    fAutomation = fControl->GetAutomation();
    const int count = fControl->GetPlayerCount();
    fPlayers.resize(count);
    for (int index = 0; index < count; ++index) {
        TPlaybackPlayerCopy& copy = fPlayers[index];
        const TRef<IPlaylistPlayerControl> player = fControl->GetPlayer(index);
        copy.State = player->GetState();
        copy.IsNext = player->GetIsNext();
        copy.PFL = player->GetPFL();
        copy.HookMode = player->GetHookMode();
        copy.Caption = player->GetCaption();
        copy.Color = player->GetColor();
        copy.EOFWarning = player->GetEOFWarning();
        copy.Source = player->GetSource();
        copy.PFLSource = copy.PFL ? player->GetPFLSource() : nullptr;
        TRef<IPlaylistItem> item = player->GetItem();
        if (item.Get() != copy.Item.Get()) {
            copy.Item = item;
            copy.ItemCueable = item && item->IsCueable();
            copy.CuePositions = {};
            if (copy.ItemCueable)
                for (int type = 0; type < EnumCount<TCuePositionType>; ++type)
                    copy.CuePositions[type] = item->GetCuePosition(static_cast<TCuePositionType>(type));
        }
        copy.DisplayEnd = item ? item->GetEffectiveDisplayEnd() : 0;
        copy.SourceCueable = copy.Source && copy.Source->IsCueable();
        copy.Position = copy.SourceCueable ? copy.Source->GetPosition() : 0;
    }
}

void TPlaybackTreeView::TimerTick() {
    if (!fControl) return;
    CopyPlayers();
    QStringList parts;
    const bool truncate = fOptions.Contains(plgoTruncateTime);
    const bool enabled = fProgressBarOptions.Contains(pboEnabled);
    if (enabled || fOptions.Contains(plgoShowPosition) || fOptions.Contains(plgoRampOverlay) ||
        fOptions.Contains(plgoEOFWarningOverlay)) {
        for (const TPlaybackPlayerCopy& player : fPlayers) {
            TListTreeNode* node = player.Item ? FindNodeOfItem(player.Item) : nullptr;
            if (fOptions.Contains(plgoEOFWarningOverlay) && player.State == psEOF) {
                parts << QStringLiteral("EOF");
            } else if (player.State == psPlaying || player.State == psFading) {
                if (fOptions.Contains(plgoRampOverlay) && player.SourceCueable && player.Item) {
                    const std::string ramp = FormatPlayerRampTime(
                        RampSource(&player, player.Item), fTimeFormatRampOverlay, fRampSeparator, false,
                        truncate, fOptions.Contains(plgoNearestRamp));
                    if (!ramp.empty()) parts << Text(ramp);
                }
                if (fOptions.Contains(plgoEOFWarningOverlay) && player.EOFWarning > 0 &&
                    player.SourceCueable && player.Position > player.DisplayEnd - player.EOFWarning) {
                    if (player.Position <= player.DisplayEnd)
                        parts << QStringLiteral("-") +
                                     Text(FormatTimeValue(fTimeFormatEOFWarningOverlay, truncate,
                                                          player.DisplayEnd - player.Position));
                    else
                        parts << QStringLiteral("EOF");
                }
                if (fOptions.Contains(plgoShowPosition) && player.ItemCueable && node) {
                    RepaintCell(node, pcDuration);
                    if (player.CuePositions[ptRamp1] > 0) RepaintCell(node, pcRamp);
                }
            }
            if (enabled && node && (player.PFL || player.State == psPlaying || player.State == psFading))
                RepaintCell(node, pcTitle);
        }
    }
    const QString overlay = parts.join(QStringLiteral(" / "));
    if (overlay != fOverlayText) {
        fOverlayText = overlay;
        viewport()->update();
    }
    // Positions move only while a player plays, fades or pre-listens; a
    // change of that comes as a player change message.
    const bool moving = std::any_of(fPlayers.begin(), fPlayers.end(), [](const TPlaybackPlayerCopy& iPlayer) {
        return iPlayer.PFL || iPlayer.State == psPlaying || iPlayer.State == psFading;
    });
    if (moving && !fTimer.isActive())
        fTimer.start();
    else if (!moving && fTimer.isActive())
        fTimer.stop();
}

// ---- Painting --------------------------------------------------------------

void TPlaybackTreeView::paintEvent(QPaintEvent* iEvent) {
    TBaseListTreeView::paintEvent(iEvent);
    if (fOverlayText.isEmpty() && !HasDropMark()) return;
    QPainter painter(viewport());
    PaintDropMark(painter);
    if (!fOverlayText.isEmpty()) PaintOverlay(painter);
}

void TPlaybackTreeView::scrollContentsBy(int iDx, int iDy) {
    TBaseListTreeView::scrollContentsBy(iDx, iDy);
    if (!fOverlayText.isEmpty()) viewport()->update();
}

void TPlaybackTreeView::drawBranches(QPainter* iPainter, const QRect& iRect,
                                     const QModelIndex& iIndex) const {
    if (TListTreeNode* node = const_cast<TPlaybackTreeView*>(this)->Model().NodeOf(iIndex)) {
        auto& self = const_cast<TPlaybackTreeView&>(*this);
        iPainter->fillRect(iRect, ToQColor(self.GetNodeColor(node)));
    }
    TBaseListTreeView::drawBranches(iPainter, iRect, iIndex);
}

void TPlaybackTreeView::PaintOverlay(QPainter& iPainter) {
    QFont font(Text(fOverlayFont.Name));
    font.setPointSize(std::max(1, fOverlayFont.Size));
    font.setBold((fOverlayFont.Style & kStyleBold) != 0);
    font.setItalic((fOverlayFont.Style & kStyleItalic) != 0);
    const QFontMetrics metrics(font);
    const QRect area = viewport()->rect();
    const int width = metrics.horizontalAdvance(fOverlayText);
    const int height = metrics.height();
    const QString position = Text(fOverlayPosition);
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
        iPainter.drawText(QRect(x, y, width, height), Qt::AlignLeft | Qt::AlignTop, fOverlayText);
        return;
    }
    QPainterPath path;
    path.addText(x, y + metrics.ascent(), font, fOverlayText);
    iPainter.setPen(QPen(ToQColor(fOverlayOutlineColor), fOverlayOutlineWidth));
    iPainter.setBrush(ToQColor(fOverlayFont.Color));
    iPainter.drawPath(path);
}

void TPlaybackTreeView::LoadItemIcon(TListTreeNode* iNode, int iSize) {
    TPlaybackNodeData& data = DataOf(iNode);
    if (data.IconValid) return;
    data.IconValid = true;
    const TRef<IPlaylistItem> item = ItemOf(iNode);
    if (iSize <= 0 || !item) {
        data.OwnIcon = {};
        return;
    }
    std::string filename;
    std::string hash;
    QByteArray bytes;
    {
        TReadBracket read(*item);
        filename = item->GetIconFilename();
        if (TRef<IInlineData> inline_ = Supports<IInlineData>(item->GetIconData())) {
            hash = inline_->GetHash();
            if (inline_->HasData())
                bytes = QByteArray::fromBase64(QByteArray::fromStdString(inline_->GetBase64String()));
        }
    }
    if (filename.empty()) {
        data.OwnIcon = {};
        return;
    }
    if (filename == data.IconFilename && hash == data.IconDataHash && iSize == data.IconCachedSize) return;
    QImage image;
    const QByteArray format = QFileInfo(Text(filename)).suffix().toLower().toLatin1();
    const bool loaded =
        bytes.isEmpty() ? image.load(Text(filename)) : image.loadFromData(bytes, format.constData());
    if (!loaded || image.isNull()) {
        image = {};
    } else if (image.height() != iSize) {
        image = image.scaled(
            static_cast<int>(std::trunc(static_cast<double>(iSize) / image.height() * image.width())), iSize,
            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    data.OwnIcon = image;
    data.IconFilename = filename;
    data.IconDataHash = hash;
    data.IconCachedSize = iSize;
}

int TPlaybackTreeView::MeasureRow(TListTreeNode* iNode) {
    TPlaybackNodeData& cached = DataOf(iNode);
    if (cached.Height < 0) cached.Height = MeasureRowNow(iNode);
    return cached.Height;
}

int TPlaybackTreeView::MeasureRowNow(TListTreeNode* iNode) {
    const int titleHeight = GetNodeFontHeight(iNode, plfcTitle);
    if (iNode->Kind != kListNodeKind) return titleHeight + 8;
    const int artistHeight = GetNodeFontHeight(iNode, plfcArtist);
    int height = fOptions.Contains(plgoExtended) ? titleHeight + artistHeight + 10
                                                 : std::max(titleHeight, artistHeight) + 8;
    TPlaybackNodeData& data = DataOf(iNode);
    data.IconSize = fIconSize > 0 ? fIconSize : std::min(height / 8 * 8, 64);
    if (fProgressBarOptions.Contains(pboEnabled)) {
        if (const TPlaybackPlayerCopy* player = PlayerCopy(GetNodePlayerIndex(iNode))) {
            if (player->Item.Get() == static_cast<IInterface*>(iNode->Item.Get()) &&
                (player->PFL || player->State == psPlaying || player->State == psFading ||
                 player->State == psEOF))
                height += fProgressBarHeight + 4;
        }
    }
    if (data.HasCommentButton && data.CommentChecked) {
        const TRef<IPlaylistItem> item = ItemOf(iNode);
        int width = columnWidth(pcTitle) - 9;
        if (fOptions.Contains(plgoExpandContainers)) width -= indentation() * (NodeLevel(iNode) + 1);
        if (fOptions.Contains(plgoCommentButtons)) width -= indentation();
        if (fOptions.Contains(plgoIcons)) width -= data.IconSize + 8;
        const QFontMetrics metrics(ToQFont(GetNodeFont(iNode, plfcComment, false)));
        height += metrics
                      .boundingRect(QRect(0, 0, std::max(width, 1), 100000), Qt::TextWordWrap,
                                    Text(item ? item->GetComment() : std::string()))
                      .height() +
                  4;
    }
    const TRef<IPlaylistItemMetadata> metadata = MetadataOf(iNode);
    if (metadata && metadata->GetCalculatedDuration(cdtUnderrun) > 0 && !fOptions.Contains(plgoUnderruns))
        height += GetNodeFontHeight(iNode, plfcWarning) + 8;
    return height;
}

void TPlaybackTreeView::SetCommentChecked(TListTreeNode* iNode, bool iChecked) {
    TPlaybackNodeData& data = DataOf(iNode);
    if (!data.HasCommentButton || data.CommentChecked == iChecked) return;
    data.CommentChecked = iChecked;
    data.Height = -1;
    RepaintRow(iNode);
}

// ---------------------------------------------------------------------------
// TPlaybackItemDelegate

TPlaybackItemDelegate::TPlaybackItemDelegate(TPlaybackTreeView& iView)
    : QStyledItemDelegate(&iView), fView(iView) {}

QSize TPlaybackItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& iIndex) const {
    TListTreeNode* node = fView.Model().NodeOf(iIndex);
    if (!node) return {};
    const int height = fView.MeasureRow(node);
    fView.DataOf(node).LaidOutHeight = height;
    return QSize(fView.columnWidth(iIndex.column()), height);
}

bool TPlaybackItemDelegate::editorEvent(QEvent* iEvent, QAbstractItemModel*,
                                        const QStyleOptionViewItem& iOption, const QModelIndex& iIndex) {
    if (iEvent->type() != QEvent::MouseButtonRelease || iIndex.column() != pcTitle) return false;
    TListTreeNode* node = fView.Model().NodeOf(iIndex);
    if (!node || node->Kind != kListNodeKind || !fView.GUIOptions().Contains(plgoCommentButtons))
        return false;
    TPlaybackNodeData& data = fView.DataOf(node);
    if (!data.HasCommentButton) return false;
    const auto* mouse = static_cast<QMouseEvent*>(iEvent);
    if (mouse->position().x() >= iOption.rect.left() + 18) return false;
    fView.SetCommentChecked(node, !data.CommentChecked);
    return true;
}

void TPlaybackItemDelegate::paint(QPainter* iPainter, const QStyleOptionViewItem& iOption,
                                  const QModelIndex& iIndex) const {
    TListTreeNode* node = fView.Model().NodeOf(iIndex);
    if (!node) return;
    GuardGuiCall([&] {
        QPainter& painter = *iPainter;
        painter.save();
        const bool selected = (iOption.state & QStyle::State_Selected) != 0;
        const bool focused = fView.hasFocus();
        // The row colour; a selected row shows the selection unless the view
        // has no focus and the skin hides the selection.
        if (selected && (focused || !fView.HideSelectionSkin()))
            painter.fillRect(
                iOption.rect,
                iOption.palette.brush(focused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
        else
            painter.fillRect(iOption.rect, ToQColor(fView.GetNodeColor(node)));
        painter.setPen(QPen(fView.GetTreeColors().GridLineColor, 0,
                            fView.GridLinesSolid() ? Qt::SolidLine : Qt::DotLine));
        if (fView.GridLines()) painter.drawLine(iOption.rect.bottomLeft(), iOption.rect.bottomRight());
        if (fView.VertGridLines()) painter.drawLine(iOption.rect.topRight(), iOption.rect.bottomRight());
        const QRect rect = iOption.rect;
        const int column = iIndex.column();
        const auto setFont = [&](TPlaylistFontCategory iCategory, bool iApplySelection) {
            const TPlaybackFont font = fView.GetNodeFont(node, iCategory, iApplySelection);
            painter.setFont(ToQFont(font));
            painter.setPen(ToQColor(font.Color));
            return font;
        };
        if (node->Kind == kPlaybackUnderrunKind) {
            if (column == pcTime) {
                const TPlaybackFont font = setFont(plfcBacktiming, false);
                const QImage& icon = GetImage("timing_warning", QFontMetrics(ToQFont(font)).height());
                PaintStartBlock(painter, rect, fView.GetNodeText(node, pcTime), QStringLiteral("22:22:22"),
                                &icon, font, true);
            } else if (column == pcTitle) {
                setFont(plfcTitle, true);
                painter.drawText(rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                                 fView.GetNodeText(node, pcTitle));
            } else if (column == pcDuration) {
                setFont(plfcDuration, true);
                painter.drawText(rect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter,
                                 fView.GetNodeText(node, pcDuration));
            }
        } else if (node->Kind == kPlaybackRegionKind) {
            if (column == pcTitle) {
                setFont(plfcTitle, true);
                painter.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                                 fView.RegionName(node));
            }
        } else {
            switch (column) {
            case pcTime:
                PaintTime(painter, node, rect, selected);
                break;
            case pcTitle:
                PaintTitle(painter, node, rect, selected);
                break;
            case pcDuration: {
                setFont(plfcDuration, true);
                bool bold = false;
                const QString text = fView.DurationText(node, bold);
                if (bold) {
                    QFont font = painter.font();
                    font.setBold(true);
                    painter.setFont(font);
                }
                painter.drawText(rect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text);
                break;
            }
            case pcRamp:
                setFont(plfcRamp, true);
                painter.drawText(rect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter,
                                 fView.RampText(node));
                break;
            case pcEnd:
                setFont(plfcEnding, true);
                painter.drawText(rect, Qt::AlignCenter, fView.GetNodeText(node, pcEnd));
                break;
            case pcLink: {
                if (node->Parent != fView.Model().Root()) break;
                const TRef<IPlaylistItem> item = ItemOf(node);
                const TRef<IPlaylistItemMetadata> metadata = MetadataOf(node);
                const char* name = item && item->GetOptions().Contains(pioLinked) ? "icon_linked"
                                   : metadata && metadata->GetStatusFlags().Contains(pisfInLinkChain)
                                       ? "icon_endofchain"
                                       : "icon_notlinked";
                const int size = std::min(rect.height(), fView.columnWidth(pcLink));
                const QImage& image = GetImage(name, size);
                painter.drawImage(QPoint(rect.left() + (rect.width() - image.width()) / 2,
                                         rect.top() + (rect.height() - image.height()) / 2),
                                  image);
                break;
            }
            default:
                break;
            }
        }
        painter.restore();
    });
}

void TPlaybackItemDelegate::PaintStartBlock(QPainter& iPainter, QRect iRect, const QString& iText,
                                            const QString& iSample, const QImage* iIcon,
                                            const TPlaybackFont& iFont, bool iHasIcon) const {
    const QFontMetrics metrics(ToQFont(iFont));
    const int h = metrics.height();
    const int w = metrics.horizontalAdvance(iSample);
    const int blockWidth = h + 4 + w;
    const int left = iRect.left() + (iRect.width() - blockWidth) / 2;
    const int top = iRect.top() + (iRect.height() - h) / 2;
    iPainter.drawText(
        QPoint(left + h + 4 + (w - metrics.horizontalAdvance(iText)) / 2, top + metrics.ascent()), iText);
    if (iHasIcon && iIcon && !iIcon->isNull()) iPainter.drawImage(QRect(left, top, h, h), *iIcon);
}

void TPlaybackItemDelegate::PaintTime(QPainter& iPainter, TListTreeNode* iNode, const QRect& iRect,
                                      bool) const {
    const TPlaylistGUIOptions options = fView.GUIOptions();
    const TRef<IPlaylistItem> item = ItemOf(iNode);
    const TPlaybackFont nameFont =
        fView.GetNodeFont(iNode, plfcPlayerName, !options.Contains(plgoPlayerColors));
    iPainter.setFont(ToQFont(nameFont));
    iPainter.setPen(ToQColor(nameFont.Color));
    QRect work = iRect.adjusted(2, 2, -2, -2);
    const QString word = fView.StateWord(iNode);
    const int playerIndex = fView.GetNodePlayerIndex(iNode);
    const TPlaybackPlayerCopy* player = fView.PlayerCopy(playerIndex);
    const bool special = Supports<IBreakPlaylistItem>(item) || Supports<ICommandPlaylistItem>(item);
    if (player && !special && options.Contains(plgoPlayerColors)) {
        const bool filled = IsOneOf(player->State, {psLoaded, psPlaying, psFading, psPaused});
        iPainter.setRenderHint(QPainter::Antialiasing);
        iPainter.setBrush(filled ? ToQColor(player->Color) : ToQColor(fView.GetNodeColor(iNode)));
        iPainter.setPen(filled ? QColor(Qt::black) : ToQColor(player->Color));
        iPainter.drawRoundedRect(QRectF(iRect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        iPainter.setBrush(Qt::NoBrush);
        iPainter.setPen(filled ? ToQColor(nameFont.Color) : ToQColor(player->Color));
    }
    const QString time = options.Contains(plgoBacktiming) ? fView.DisplayStartTimeText(iNode) : QString();
    if (time.isEmpty()) {
        iPainter.drawText(work, Qt::AlignCenter, word);
        return;
    }
    if (options.Contains(plgoExtended) && !word.isEmpty()) {
        const QFontMetrics metrics(iPainter.font());
        iPainter.drawText(QRect(work.left(), work.top() + 2, work.width(), metrics.height()),
                          Qt::AlignHCenter, word);
        work.setTop(work.top() + metrics.height());
    }
    const TPlaybackFont timeFont =
        fView.GetNodeFont(iNode, plfcBacktiming, playerIndex < 0 || !options.Contains(plgoPlayerColors));
    iPainter.setFont(ToQFont(timeFont));
    iPainter.setPen(ToQColor(timeFont.Color));
    const bool topLevel = iNode->Parent == fView.Model().Root();
    const QImage* icon = nullptr;
    if (topLevel && item) {
        const TRef<IPlaylistItemMetadata> metadata = MetadataOf(iNode);
        const bool overflow = metadata && metadata->GetStatusFlags().Contains(pisfOverflow);
        std::string name = WithoutPrefix(EnumToStr(item->GetTiming()));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        icon = &GetImage("timing_" + name, QFontMetrics(ToQFont(timeFont)).height(), false, overflow);
    }
    PaintStartBlock(
        iPainter, work, time,
        Text(FormatDateTime(fView.ClockFormat(), fView.GetInstance() ? fView.GetInstance()->FakeNow() : 0.5)),
        icon, timeFont, topLevel);
}

void TPlaybackItemDelegate::PaintTitle(QPainter& iPainter, TListTreeNode* iNode, const QRect& iRect,
                                       bool) const {
    const TPlaylistGUIOptions options = fView.GUIOptions();
    const TRef<IPlaylistItem> item = ItemOf(iNode);
    const TRef<IPlaylistItemMetadata> metadata = MetadataOf(iNode);
    if (!item) return;
    TPlaybackNodeData& data = fView.DataOf(iNode);
    QRect content = iRect;
    if (options.Contains(plgoCommentButtons)) {
        if (data.HasCommentButton) {
            const QRect box(content.left() + 2, content.top() + 4, 12, 12);
            iPainter.setPen(QColor(Qt::darkGray));
            iPainter.setBrush(QColor(Qt::white));
            iPainter.drawRect(box);
            iPainter.drawLine(box.left() + 3, box.center().y(), box.right() - 3, box.center().y());
            if (!data.CommentChecked)
                iPainter.drawLine(box.center().x(), box.top() + 3, box.center().x(), box.bottom() - 3);
            iPainter.setBrush(Qt::NoBrush);
        }
        content.setLeft(content.left() + 18);
    }
    if (options.Contains(plgoIcons)) {
        fView.LoadItemIcon(iNode, data.IconSize);
        const QImage* icon = nullptr;
        if (metadata && metadata->GetState() == pisHistory)
            icon = &GetImage("icon_history", data.IconSize);
        else if (metadata && metadata->GetStatusFlags().Contains(pisfError))
            icon = &GetImage("icon_error", data.IconSize);
        else if (!data.OwnIcon.isNull())
            icon = &data.OwnIcon;
        else
            icon = &GetImage("itemtype_" + WithoutPrefix(EnumToStr(item->GetItemType())), data.IconSize);
        const QSize size = icon->isNull() ? QSize(data.IconSize, data.IconSize) : icon->size();
        const QRect iconRect(content.left() + 2, content.top() + (content.height() - size.height()) / 2,
                             size.width(), size.height());
        if (!icon->isNull()) iPainter.drawImage(iconRect.topLeft(), *icon);
        data.IconRect = iconRect.translated(0, -iRect.top());
        const int s = std::min(size.width(), size.height()) / 3;
        const char* badge = nullptr;
        if (metadata) {
            const TPlaylistItemStatusFlags flags = metadata->GetStatusFlags();
            if (metadata->GetState() == pisHistory && flags.Contains(pisfError))
                badge = "icon_error";
            else if (flags.Contains(pisfPrebufferError))
                badge = "prebuffer_error";
            else if (flags.Contains(pisfPrebuffering))
                badge = "prebuffer_running";
            else if (TRef<IActivePlaylistItemMetadata> active =
                         Supports<IActivePlaylistItemMetadata>(metadata);
                     active && active->GetSourceControl())
                badge = "prebuffer_ok";
        }
        if (badge && s > 0)
            iPainter.drawImage(QPoint(iconRect.right() - s + 1, iconRect.bottom() - s + 1),
                               GetImage(badge, s));
        content.setLeft(content.left() + size.width() + 8);
    }
    QRect work = content.adjusted(2, 2, -2, 0);
    if (metadata && metadata->GetCalculatedDuration(cdtUnderrun) > 0 && !options.Contains(plgoUnderruns)) {
        const TPlaybackFont font = fView.GetNodeFont(iNode, plfcWarning, true);
        iPainter.setFont(ToQFont(font));
        iPainter.setPen(ToQColor(font.Color));
        const int m = QFontMetrics(iPainter.font()).height();
        const QString text =
            Text(Fill(_("Underrun: %s"),
                      FormatTimeValue("hh:n!n:ss", true, metadata->GetCalculatedDuration(cdtUnderrun))));
        iPainter.drawText(QRect(work.left() + m + 4, work.top(), work.width() - m - 4, m), Qt::AlignLeft,
                          text);
        iPainter.drawImage(QRect(work.left(), work.top(), m, m), GetImage("timing_warning", m));
        work.setTop(work.top() + m + 8);
    }
    QString first = Text(item->GetTitle());
    QString second = Text(item->GetArtistsString());
    TPlaylistFontCategory firstCategory = plfcTitle;
    TPlaylistFontCategory secondCategory = plfcArtist;
    if (options.Contains(plgoSwapArtistTitle)) {
        std::swap(first, second);
        std::swap(firstCategory, secondCategory);
    }
    const TPlaybackFont firstFont = fView.GetNodeFont(iNode, firstCategory, true);
    const TPlaybackFont secondFont = fView.GetNodeFont(iNode, secondCategory, true);
    const QFontMetrics firstMetrics(ToQFont(firstFont));
    const QFontMetrics secondMetrics(ToQFont(secondFont));
    const auto draw = [&](const TPlaybackFont& iFont, const QRect& iArea, const QString& iText) {
        iPainter.setFont(ToQFont(iFont));
        iPainter.setPen(ToQColor(iFont.Color));
        const QFontMetrics metrics(iPainter.font());
        iPainter.drawText(iArea, Qt::AlignLeft | Qt::AlignTop,
                          metrics.elidedText(iText, Qt::ElideRight, iArea.width()));
    };
    if (options.Contains(plgoExtended)) {
        draw(firstFont, QRect(work.left(), work.top(), work.width(), firstMetrics.height()), first);
        work.setTop(work.top() + firstMetrics.height());
        draw(secondFont, QRect(work.left(), work.top(), work.width(), secondMetrics.height()), second);
        work.setTop(work.top() + secondMetrics.height());
    } else {
        const int height = std::max(firstMetrics.height(), secondMetrics.height());
        if (!second.isEmpty()) {
            const int split =
                static_cast<int>(std::trunc(work.width() * fView.TitlePercentage() / 100.0 + work.left()));
            draw(firstFont, QRect(work.left(), work.top(), split - 2 - work.left(), height), first);
            draw(secondFont, QRect(split + 2, work.top(), work.right() - split - 2, height), second);
        } else {
            draw(firstFont, QRect(work.left(), work.top(), work.width(), height), first);
        }
        work.setTop(work.top() + height);
    }
    if (data.HasCommentButton && data.CommentChecked) {
        const TPlaybackFont font = fView.GetNodeFont(iNode, plfcComment, true);
        iPainter.setFont(ToQFont(font));
        iPainter.setPen(ToQColor(font.Color));
        QRect area = work;
        area.setRight(content.right() - 3);
        iPainter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Text(item->GetComment()));
    }
    data.ProgressRect = QRect();
    const TPlaybackPlayerCopy* player = fView.PlayerCopy(fView.GetNodePlayerIndex(iNode));
    if (player && fView.ProgressBarOptions().Contains(pboEnabled) && player->Item.Get() == item.Get() &&
        (player->PFL || player->State == psPlaying || player->State == psFading || player->State == psEOF)) {
        const bool onAir = player->State == psPlaying || player->State == psFading || player->State == psEOF;
        // Right of the comment button and the icon, as the title lines.
        const QRect bar(content.left() + 3, iRect.bottom() + 1 - fView.ProgressBarHeight(),
                        content.width() - 6, fView.ProgressBarHeight() - 3);
        data.ProgressRect = bar.translated(0, -iRect.top());
        DrawProgressBar(item, fView.GetInstance().Get(), onAir ? player->Source : player->PFLSource, false,
                        player->HookMode, fView.ProgressBarOptions(), fView.ProgressBarColors(), bar,
                        iPainter);
    }
}

} // namespace korvandi
