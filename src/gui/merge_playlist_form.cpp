/*
 * Builds a modal dialog that compares two playlists and lists the outcome in a tree view, with an
 * icon for the kind of change. The form's constructor does the work in order: window and panels,
 * then the comparer, then the view that takes the comparer as its list. For each title cell the
 * view reads the node's change kind and uses that number as an index into one shared icon list.
 */
#include "gui/merge_playlist_form.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "gui/image_store.h"

namespace korvandi {

namespace {

constexpr int kClientWidth = 659;
constexpr int kClientHeight = 435;
constexpr int kBottomPanelHeight = 73;

} // namespace

const std::vector<QImage>& ChangeKindIcons() {
    // The list is made on the first call, not while the program loads. A name's position is the
    // change kind's number, so the order of the names matters.
    static const std::vector<QImage> icons =
        CreatePNGImageList(16, nullptr,
                           {"other__transparent16", "nuvola__16x16__actions__edit_add",
                            "nuvola__16x16__actions__cancel", "nuvola__16x16__actions__reload"});
    return icons;
}

// ---------------------------------------------------------------------------
// TPlaylistComparerTreeView

TPlaylistComparerTreeView::TPlaylistComparerTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance)
    : TTextPlaylistTreeView(iOwner, std::move(iInstance)) {
    SetVisibleColumns((1u << tpcTitle) | (1u << tpcArtist) | (1u << tpcDuration));
}

QVariant TPlaylistComparerTreeView::GetNodeImage(TListTreeNode* iNode, int iColumn) {
    if (iColumn != tpcTitle || !IsListNode(iNode)) return {};
    // Rows whose metadata does not offer the comparer interface get an empty QVariant, which means
    // no picture.
    const auto row = Supports<IPlaylistComparerItemMetadata>(iNode->Metadata);
    if (!row) return {};
    const auto& icons = ChangeKindIcons();
    const size_t index = row->GetChangeKind();
    // With four icons loaded, kind 3 gets the last one and kind 4 gets none.
    return index < icons.size() ? QVariant(icons[index]) : QVariant();
}

// ---------------------------------------------------------------------------
// TMergePlaylistForm

const TBaseInstanceForm::TClass TMergePlaylistForm::Class("TMergePlaylistForm");

TMergePlaylistForm::TMergePlaylistForm(QWidget* iOwner, const TRef<IPlaylist>& iOld,
                                       const TRef<IPlaylist>& iNew, const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(Class, iOwner, iInstance) {
    setWindowTitle(QString::fromStdString(_("Merge Playlist")));
    setModal(true);
    setSizeGripEnabled(false);
    resize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect bounds = geometry();
        bounds.moveCenter(screen->availableGeometry().center());
        move(bounds.topLeft());
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fMainPanel = new QWidget(this);
    fMainPanel->setObjectName("pnlMain");
    auto* mainLayout = new QVBoxLayout(fMainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives this panel the height the bottom one leaves: 435 - 73 = 362 at the
    // initial size.
    layout->addWidget(fMainPanel, 1);
    fBottomPanel = new QWidget(this);
    fBottomPanel->setObjectName("pnlBottom");
    fBottomPanel->setFixedHeight(kBottomPanelHeight);
    layout->addWidget(fBottomPanel);

    TRef<TPlaylistComparer> comparer = CreateObject<TPlaylistComparer>(iInstance);
    comparer->Compare(iOld, iNew);
    fComparer = comparer;
    fView = new TPlaylistComparerTreeView(fMainPanel, iInstance);
    // The dialog shows the comparison; nothing in it edits.
    fView->SetReadOnly(true);
    fView->SetList(comparer);
    mainLayout->addWidget(fView);
}

TMergePlaylistForm::~TMergePlaylistForm() {
    // Left to Qt, the view would go as a child in the base destructor, after the fComparer member.
    // Deleting it here lets it go while the form still holds the comparer.
    delete fView;
    fView = nullptr;
    fComparer.Reset();
}

} // namespace korvandi
