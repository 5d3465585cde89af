/*
 * Shows the audio outputs of the playlists, the cartwall, the PFL player and error checking as a
 * tree, and lets a device be chosen for each. Rebuild makes the rows from the engine's counts and
 * the region list; each row carries a TDeviceNode, the key under which the instance's device
 * mapping is read and written. Selecting an output row opens a combo box from the delegate, and a
 * choice goes straight to the mapping through AssignDevice, with no separate save step here.
 * Choice 0 is the default and choice n is device n - 1, a shift that DeviceChoices, ChoiceOf and
 * the delegate must share.
 */
#include "config_gui/device_config_tree.h"

#include <fmt/printf.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <algorithm>

#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/contracts/playout_contracts.h"
#include "core/instance/audio_device_config.h"
#include "core/instance/audio_device_list.h"
#include "platform/exception.h"

namespace korvandi {

namespace {

constexpr int kPlayerColumn = 0;
constexpr int kDeviceColumn = 1;
// Qt leaves type numbers from UserType up to the program; NodeOf relies on this one to recognise
// its items.
constexpr int kNodeItemType = QTreeWidgetItem::UserType + 6;
// Region numbers are a byte: region 255 is the last a row can name.
constexpr int kMaxRegion = 255;

class TDeviceNodeItem final : public QTreeWidgetItem {
public:
    TDeviceNodeItem(const TDeviceNode& iNode, const QString& iCaption)
        : QTreeWidgetItem(kNodeItemType), Node(iNode) {
        setText(kPlayerColumn, iCaption);
        // editItem opens nothing on an item without this flag, so group rows stay closed.
        if (iNode.Kind == dnkOutput) setFlags(flags() | Qt::ItemIsEditable);
    }
    const TDeviceNode Node;
};

// The order of the tests matters. A region row takes the region's name whatever its player type,
// and the PFL player's node also has its PFL flag set, so testing the flag first would caption it
// "PFL".
std::string OutputCaption(const TDeviceNode& iNode, IStrings& iRegions) {
    if (iNode.Region != 0) return iRegions.GetItem(iNode.Region);
    if (iNode.PlayerType == ptPFLPlayer) return _("PFL Player");
    if (iNode.PlayerType == ptErrorCheck) return _("Error Checking");
    return iNode.PFL ? _("PFL") : _("Playback");
}

} // namespace

// The chooser over a "Device" cell: a drop-down list of "(default)" and the
// devices; an entry chosen is assigned at once, ending the edit only hides it.
class TDeviceConfigEditLink final : public QStyledItemDelegate {
public:
    explicit TDeviceConfigEditLink(TDeviceConfigTreeView& iTree)
        : QStyledItemDelegate(&iTree), fTree(iTree) {}

    QWidget* createEditor(QWidget* iParent, const QStyleOptionViewItem&,
                          const QModelIndex& iIndex) const override {
        QTreeWidgetItem* item = fTree.itemFromIndex(iIndex);
        const TDeviceNode* node = TDeviceConfigTreeView::NodeOf(item);
        if (!node || node->Kind != dnkOutput || iIndex.column() != kDeviceColumn) return nullptr;
        auto* box = new QComboBox(iParent);
        box->setObjectName("cbDevice");
        const QStringList choices = fTree.DeviceChoices();
        box->addItems(choices);
        int widest = 0;
        const QFontMetrics metrics(box->font());
        for (const QString& choice : choices)
            widest = std::max(widest, metrics.horizontalAdvance(choice));
        box->view()->setMinimumWidth(widest + 8);
        // Set before the signal is connected, so showing the present device does not assign it
        // again.
        box->setCurrentIndex(fTree.ChoiceOf(item));
        // Follows the cell if rows move and turns invalid if Rebuild deletes it, where a plain
        // index would be left dangling.
        const QPersistentModelIndex cell(iIndex);
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [this, cell](int iChoice) {
            if (iChoice < 0 || !cell.isValid()) return;
            // Choice 0, "(default)", becomes -1 and clears the device; choice 3 becomes device 2.
            fTree.AssignDevice(fTree.itemFromIndex(cell), iChoice - 1);
        });
        return box;
    }
    // Empty because createEditor has already set the choice. The view also calls this when the
    // cell's text changes, as it does in AssignDevice while the box is open.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    // AssignDevice writes the cell's text itself, so nothing is left to commit when the box
    // closes.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

private:
    TDeviceConfigTreeView& fTree;
};

TDeviceConfigTreeView::TDeviceConfigTreeView(QWidget* iOwner, const TRef<IInstanceData>& iInstance)
    : QTreeWidget(iOwner), fInstance(iInstance) {
    setObjectName("DeviceTree");
    setColumnCount(2);
    setHeaderLabels({QString::fromStdString(_("Player")), QString::fromStdString(_("Device"))});
    header()->setVisible(true);
    header()->setStretchLastSection(true);
    setColumnWidth(kPlayerColumn, 150);
    setColumnWidth(kDeviceColumn, 200);
    setUniformRowHeights(true);
    setAlternatingRowColors(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegateForColumn(kDeviceColumn, new TDeviceConfigEditLink(*this));
    // Grid lines between the cells; a style sheet on the items takes over
    // their whole painting, so the selection's colours are named too.
    setStyleSheet("QTreeView::item { border-right: 1px solid palette(midlight); border-bottom: 1px solid "
                  "palette(midlight); }"
                  "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }");
    // Choosing a row opens its chooser once the selection has settled.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* iItem) {
        if (!iItem) return;
        // The chooser belongs to the Device column whichever cell was clicked. The row may be gone
        // by the time the queued call runs, hence the persistent index and the check below.
        const QPersistentModelIndex cell(indexFromItem(iItem, kDeviceColumn));
        QMetaObject::invokeMethod(
            this,
            [this, cell] {
                if (cell.isValid()) OpenChooser(itemFromIndex(cell));
            },
            Qt::QueuedConnection);
    });
}

const TDeviceNode* TDeviceConfigTreeView::NodeOf(const QTreeWidgetItem* iItem) {
    if (!iItem || iItem->type() != kNodeItemType) return nullptr;
    return &static_cast<const TDeviceNodeItem*>(iItem)->Node;
}

// Deletes all items and makes new ones, so item and node pointers held from before are no longer
// valid. Without an engine only the PFL player and error checking remain.
void TDeviceConfigTreeView::Rebuild() {
    setUpdatesEnabled(false);
    clear();
    const TRef<IEngineInfo> engine = fInstance->GetEngineInfo();
    TRef<IStrings> regions = fInstance->GetRegions();
    if (!regions) regions = TStringsAdapter::CreateEmpty();
    // Entry 0 of the list gets no row of its own, since region 0 stands for the output itself.
    // Three entries give regions 1 and 2; an empty list gives -1 and the loop does not run. The
    // upper limit keeps the uint8_t cast from wrapping 256 to 0.
    const int regionCount = std::min(regions->GetCount() - 1, kMaxRegion);

    QList<QTreeWidgetItem*> top;
    const auto add = [&](QTreeWidgetItem* iParent, const TDeviceNode& iNode, const QString& iCaption) {
        auto* item = new TDeviceNodeItem(iNode, iCaption);
        if (iNode.Kind == dnkOutput) item->setText(kDeviceColumn, DeviceCaption(iNode));
        if (iParent)
            iParent->addChild(item);
        else
            top.append(item);
        return item;
    };
    // An output and one child per region.
    const auto addOutput = [&](QTreeWidgetItem* iParent, TDeviceNode iNode, bool iWithRegions) {
        // The node is a copy, reused as the pattern for the region rows: only Region changes
        // between them.
        iNode.Kind = dnkOutput;
        iNode.Region = 0;
        QTreeWidgetItem* output = add(iParent, iNode, QString::fromStdString(OutputCaption(iNode, *regions)));
        if (!iWithRegions) return;
        for (int r = 1; r <= regionCount; ++r) {
            iNode.Region = static_cast<uint8_t>(r);
            add(output, iNode, QString::fromStdString(OutputCaption(iNode, *regions)));
        }
    };
    const auto addPlaybackAndPFL = [&](QTreeWidgetItem* iParent, TPlayerType iType, int iParent_,
                                       int iIndex) {
        // The two outputs differ only in the PFL flag. With two regions each has two children, so
        // a player gets six rows.
        addOutput(iParent, {dnkOutput, iType, iIndex, iParent_, 0, false}, true);
        addOutput(iParent, {dnkOutput, iType, iIndex, iParent_, 0, true}, true);
    };

    const int playlists = engine ? engine->GetPlaybackControlCount() : 0;
    for (int p = 0; p < playlists; ++p) {
        QTreeWidgetItem* playlist = add(nullptr, {dnkPlaylist, ptOrdinaryPlayer, -1, p, 0, false},
                                        QString::fromStdString(fmt::sprintf(_("Playlist %d"), p + 1)));
        const int players = engine->GetPlayerCount(p);
        for (int i = 0; i < players; ++i) {
            QTreeWidgetItem* player = add(playlist, {dnkPlayer, ptOrdinaryPlayer, i, p, 0, false},
                                          QString::fromStdString(fmt::sprintf(_("Player %d"), i + 1)));
            addPlaybackAndPFL(player, ptOrdinaryPlayer, p, i);
        }
    }
    const int cartPlayers = engine ? engine->GetCartPlayerCount() : 0;
    if (cartPlayers > 0) {
        QTreeWidgetItem* cartwall = add(nullptr, {dnkCartwall, ptCartPlayer, -1, -1, 0, false},
                                        QString::fromStdString(_("Cartwall")));
        // The cartwall's own outputs have -1 as their index, which keeps their keys apart from
        // those of the first cart player, index 0.
        addPlaybackAndPFL(cartwall, ptCartPlayer, -1, -1);
        for (int k = 0; k < cartPlayers; ++k) {
            QTreeWidgetItem* cart = add(cartwall, {dnkCartPlayer, ptCartPlayer, k, -1, 0, false},
                                        QString::fromStdString(fmt::sprintf(_("Player %d"), k + 1)));
            addPlaybackAndPFL(cart, ptCartPlayer, -1, k);
        }
    }
    addOutput(nullptr, {dnkOutput, ptPFLPlayer, -1, -1, 0, true}, true);
    addOutput(nullptr, {dnkOutput, ptErrorCheck, -1, -1, 0, false}, false);
    // The finished branches go in together; until then the top items belong to no tree.
    addTopLevelItems(top);
    expandAll();
    setUpdatesEnabled(true);
}

// Null means the default device, or that the instance has no mapping. Rows that are not outputs
// raise an exception, so callers check the kind first.
TRef<IAudioDevice> TDeviceConfigTreeView::GetDevice(const QTreeWidgetItem* iItem) {
    const TDeviceNode* node = NodeOf(iItem);
    if (!node || node->Kind != dnkOutput) throw Exception(kGetDeviceNotOutput);
    const TRef<IAudioDeviceConfig> mapping = fInstance->GetDeviceConfig();
    if (!mapping) return {};
    return mapping->GetDevice(node->PlayerType, node->ParentIndex, node->Index, node->Region, node->PFL);
}

void TDeviceConfigTreeView::AssignDevice(QTreeWidgetItem* iItem, int iDeviceIndex) {
    const TDeviceNode* node = NodeOf(iItem);
    if (!node || node->Kind != dnkOutput) throw Exception(kGetDeviceNotOutput);
    const TRef<IAudioDeviceConfig> mapping = fInstance->GetDeviceConfig();
    if (!mapping) return;
    TRef<IAudioDevice> device;
    const TRef<IAudioDeviceList> devices = fInstance->GetAudioDevices();
    // Any index outside the list, -1 included, leaves the device null, and storing null is how an
    // output goes back to the default.
    if (devices && iDeviceIndex >= 0 && iDeviceIndex < devices->GetCount())
        device = devices->GetItem(iDeviceIndex);
    mapping->SetDevice(node->PlayerType, node->ParentIndex, node->Index, node->Region, node->PFL, device);
    // Read back from the mapping, so the cell shows what is stored there.
    iItem->setText(kDeviceColumn, DeviceCaption(*node));
}

QStringList TDeviceConfigTreeView::DeviceChoices() const {
    QStringList choices{QString::fromStdString(_(kDefaultDeviceCaption))};
    if (const TRef<IAudioDeviceList> devices = fInstance->GetAudioDevices())
        for (int i = 0; i < devices->GetCount(); ++i) {
            const TRef<IAudioDevice> device = devices->GetItem(i);
            // A missing device still takes an entry; skipping it would shift the later choices
            // onto the wrong devices.
            choices.append(device ? QString::fromStdString(device->GetDisplayName()) : QString());
        }
    return choices;
}

int TDeviceConfigTreeView::ChoiceOf(const QTreeWidgetItem* iItem) {
    const TRef<IAudioDevice> device = GetDevice(iItem);
    const TRef<IAudioDeviceList> devices = fInstance->GetAudioDevices();
    if (!device || !devices) return 0;
    // Device 2 gives choice 3. An IndexOf result of -1 would give 0, the default entry.
    return devices->IndexOf(device) + 1;
}

void TDeviceConfigTreeView::OpenChooser(QTreeWidgetItem* iItem) {
    const TDeviceNode* node = NodeOf(iItem);
    // Any selected row comes through here, so group rows are passed over quietly, not refused with
    // an exception as in GetDevice.
    if (!node || node->Kind != dnkOutput) return;
    editItem(iItem, kDeviceColumn);
}

QString TDeviceConfigTreeView::DeviceCaption(const TDeviceNode& iNode) {
    const TRef<IAudioDeviceConfig> mapping = fInstance->GetDeviceConfig();
    const TRef<IAudioDevice> device = mapping ? mapping->GetDevice(iNode.PlayerType, iNode.ParentIndex,
                                                                   iNode.Index, iNode.Region, iNode.PFL)
                                              : TRef<IAudioDevice>();
    return QString::fromStdString(device ? device->GetDisplayName() : _(kDefaultDeviceCaption));
}

} // namespace korvandi
