#include "playout/gui/cart_stack_editor.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "core/object/message_queue.h"
#include "core/object/observable.h"
#include "gui/item_dialogs.h"
#include "gui/qt_text.h"
#include "playout/cart_player_control.h"

namespace korvandi {

namespace {

constexpr int kCartStackWidth = 317;
constexpr int kCartStackHeight = 483;
constexpr int kCartStackBottomPanel = 34;
constexpr int kNumberColumnWidth = 30;

IObservable* Observable(IInterface* iObject) {
    return dynamic_cast<IObservable*>(iObject);
}

// The stack view's delegate: the row of the cart's stack position in bold.
class TCartStackItemDelegate final : public TTextPlaylistItemDelegate {
public:
    explicit TCartStackItemDelegate(TCartStackTreeView& iView) : TTextPlaylistItemDelegate(iView), fView(iView) {}

protected:
    void initStyleOption(QStyleOptionViewItem* ioOption, const QModelIndex& iIndex) const override {
        TTextPlaylistItemDelegate::initStyleOption(ioOption, iIndex);
        if (!iIndex.parent().isValid() && iIndex.row() == fView.BoldRow()) ioOption->font.setBold(true);
    }

private:
    TCartStackTreeView& fView;
};

} // namespace

// ---- Stack view ---------------------------------------------------------------

TCartStackTreeView::TCartStackTreeView(QWidget* iOwner, const TRef<ICartPlayerControl>& iCart,
                                       const TRef<IInstanceData>& iInstance)
    : TTextPlaylistTreeView(iOwner, iInstance), fCart(iCart) {
    // The rows stay in list order: "#" sorts them, the header shows no glyph.
    SetOptions({tpvoDragSource, tpvoAcceptDrop, tpvoProperties});
    SetVisibleColumns((1u << tpcNumber) | (1u << tpcTitle) | (1u << tpcArtist) | (1u << tpcDuration));
    header()->resizeSection(tpcNumber, kNumberColumnWidth);
    setRootIsDecorated(false);
    setItemDelegate(new TCartStackItemDelegate(*this));
    SetList(fCart->GetStack());
    fBoldRow = fCart->GetStackIndex();
    // "Properties" and a double click open the item properties dialog, once
    // the editing windows are there to make it.
    if (ItemDialogsInstalled())
        SetShowPropertiesHook([this](const TRef<IPlaylistItem>& iItem, const TRef<IPlaylistItemMetadata>& iMetadata,
                                     bool iReadOnly) {
            ShowItemProperties(this, GetInstance(), iItem, iMetadata, iReadOnly);
        });

    fCartQueue = std::make_unique<TVCLMessageQueue>(iInstance, "TCartStackTreeView");
    fCartQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) {
        if (iMessage->GetMessageType() != kMsgPlayerControlChange) return;
        fBoldRow = fCart->GetStackIndex();
        viewport()->update();
    });
    fCartQueue->Subscribe(Observable(fCart.Get()));
}

TCartStackTreeView::~TCartStackTreeView() {
    fCartQueue->Unsubscribe(Observable(fCart.Get()));
}

// ---- Stack editor ---------------------------------------------------------------

const TBaseInstanceForm::TClass TEditCartStackForm::Class("TEditCartStackForm");

TEditCartStackForm::TEditCartStackForm(QWidget* iOwner, const TRef<ICartPlayerControl>& iCart,
                                       const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(Class, iOwner, iInstance) {
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setWindowTitle(Text(std::string(_(kCartStackCaption)) + " " + iCart->GetCaption()));
    resize(kCartStackWidth, kCartStackHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fView = new TCartStackTreeView(this, iCart, iInstance);
    fView->setObjectName("tvStack");
    layout->addWidget(fView, 1);
    auto* bottom = new QWidget(this);
    bottom->setObjectName("pnlBottom");
    bottom->setFixedHeight(kCartStackBottomPanel);
    layout->addWidget(bottom);
}

} // namespace korvandi

// Compiled here, not with the library's other moc output: the text playlist
// view's header and the main window's both name the "gui" category.
#include "moc_cart_stack_editor.cpp"
