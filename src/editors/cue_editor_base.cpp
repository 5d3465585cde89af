/*
 * Runs the cue editor window: rows of markers with their buttons, the list of further cue points,
 * and a transport for listening to the item. A row button selects its row and then runs an
 * operation on the selected row, which writes to the item; a message from the item makes the view
 * copy its values again and repaint. The views know nothing of playback and reach it through three
 * callbacks the form sets. The form obtains a source control when an action first needs one, and
 * messages from that control refresh the transport buttons and start or stop the clock. Remote
 * commands arrive through the form's queue and use the same operations as the buttons.
 */
#include "editors/cue_editor_base.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <regex>

#include <QDrag>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/base/main_thread.h"
#include "core/base/translate.h"
#include "core/config/enum_config.h"
#include "core/config/remote_controller.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/message_queue.h"
#include "editors/cue_data_page.h"
#include "gui/colors.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

constexpr const char* kGuiSection = "gui";
constexpr const char* kCueEditorSection = "CueEditor";
constexpr const char* kFavoriteMarkersKey = "FavoriteMarkers";

// The colours of the marker rows and their buttons.
constexpr TColor kGridLineColor = 10789024;
constexpr TColor kHotButtonColor = 15780518;
constexpr TColor kDisabledCaptionColor = 12632256;
constexpr TColor kButtonBorderColor = 8421504;

// Where a row's buttons stand: from the left, or from the view's right edge.
struct TButtonPlace {
    // Left counts only while FromRight is 0. FromRight is the distance from the viewport's right
    // edge to the button's left edge, so it includes the button's own width.
    int Left;
    int FromRight;
    int Width;
    const char* Caption;
};
// Indexed by TCueButtonKind, as is the glyph list of the view; a new kind needs an entry in both.
// The left group ends at 374 + 100 = 474 and SET starts at width - 244, so below a width of 718
// AUTO and SET overlap. The painted time sits in the gap from 184 to 310, between the minus
// button's end at 180 and the plus button at 322.
constexpr TButtonPlace kButtonPlaces[kCueButtonKindCount] = {
    {150, 0, 30, nullptr}, {322, 0, 30, nullptr}, {374, 0, 100, "AUTO"},
    {0, 244, 90, "SET"},   {0, 152, 30, nullptr}, {0, 120, 90, "TEST"},
};

// The PFL seconds after the end monitor's start.
constexpr TTimeValue kEndMonDuration = 10.0;
// TEST on the cue-out point starts this long before it.
constexpr TTimeValue kCueOutTestLead = 2.0;

// Sized in pixels because the rows, text boxes and buttons have fixed pixel sizes; a point size
// would grow with the screen's resolution and be cut off.
QFont TahomaPixels(int iPixels) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(iPixels);
    return font;
}

// Paints a marker row: the colour square of the cue type's category, its
// name and, with an item, the cue point.
class TCueMarkerDelegate final : public QStyledItemDelegate {
public:
    explicit TCueMarkerDelegate(TCueMarkerTreeView& iView) : QStyledItemDelegate(&iView), fView(iView) {}

    // The width stays with the style, while the height is fixed so that the painted square and the
    // 30 pixel buttons fit every row.
    QSize sizeHint(const QStyleOptionViewItem& iOption, const QModelIndex& iIndex) const override {
        return {QStyledItemDelegate::sizeHint(iOption, iIndex).width(), TCueMarkerTreeView::kRowHeight};
    }
    // Paints the base item first, which leaves the selection background under everything drawn
    // here. The time comes from the view's copy, so painting does not call into the item.
    void paint(QPainter* iPainter, const QStyleOptionViewItem& iOption, const QModelIndex& iIndex) const override {
        QStyleOptionViewItem option = iOption;
        initStyleOption(&option, iIndex);
        option.text.clear();
        QStyledItemDelegate::paint(iPainter, option, iIndex);
        const auto type = static_cast<TCuePositionType>(iIndex.data(Qt::UserRole).toInt());
        const QRect row = iOption.rect;
        iPainter->save();
        const QRect square(row.left() + 2, row.top() + 2, 30, 30);
        iPainter->fillRect(square, ToQColor(GetCuePositionColor(GetCuePositionCategory(type))));
        iPainter->setPen(Qt::black);
        // Qt draws an outline one pixel larger than the rectangle to the right and below, so it is
        // shrunk by one to lie on the edge of the filled square.
        iPainter->drawRect(square.adjusted(0, 0, -1, -1));
        iPainter->setFont(TahomaPixels(16));
        iPainter->drawText(QRect(row.left() + 40, row.top() + 4, 105, 28), Qt::AlignLeft | Qt::AlignVCenter,
                           Text(CuePositionTypeToDisplayName(type)));
        const TTimeValue position = fView.ShownPosition(type);
        // A position of 0 means the point is not set, so the row shows no time for it.
        if (fView.Item() && position > 0)
            iPainter->drawText(QRect(row.left() + 184, row.top() + 4, 310 - 184, 28),
                               Qt::AlignRight | Qt::AlignVCenter, Text(FormatCueTime(position, true)));
        iPainter->setPen(ToQColor(kGridLineColor));
        iPainter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
        iPainter->restore();
    }

private:
    TCueMarkerTreeView& fView;
};

// Looks only at the registered classes and creates no engine. No factory counts as no engine.
bool HasAutoCueEngine(IInstanceData& iInstance) {
    IFactory* factory = iInstance.GetFactory();
    return factory && !factory->GetClasses(IAutoCueEngine::IID).empty();
}

} // namespace

// ---- TCueButton ---------------------------------------------------------------

TCueButton::TCueButton(TCueMarkerTreeView& iView, TCuePositionType iRow, TCueButtonKind iColumn)
    : TALGraphicButton(iView.viewport()), fView(iView), fRow(iRow), fColumn(iColumn) {
    // The button is a child of the viewport, so PlaceButtons can use the rows' rectangles as they
    // are. The row and kind in the object name make it unique within a view.
    setObjectName(QStringLiteral("btnCue%1_%2").arg(int(iRow)).arg(int(iColumn)));
    // A click leaves the keyboard focus where it was; wheelEvent behaves differently once the view
    // has the focus.
    setFocusPolicy(Qt::NoFocus);
    setFont(TahomaPixels(14));
    if (const char* caption = kButtonPlaces[iColumn].Caption) setText(QString::fromLatin1(caption));
    connect(this, &TALGraphicButton::SkinStateChanged, this, [this] { ApplyLook(); });
    // Called once by hand, as no state change has been signalled yet.
    ApplyLook();
}

// The modifiers are stored before the base class runs, because it emits the pressed signal from
// inside this call. The handlers read the stored value, so the step size follows the keys held at
// the press, even if they are released before the mouse button.
void TCueButton::mousePressEvent(QMouseEvent* iEvent) {
    fView.SetPressModifiers(iEvent->modifiers());
    TALGraphicButton::mousePressEvent(iEvent);
}

void TCueButton::ApplyLook() {
    SetColor(isEnabled() && IsMouseOver() ? ToQColor(kHotButtonColor) : palette().color(QPalette::Button));
    SetFontColor(isEnabled() ? QColor(Qt::black) : ToQColor(kDisabledCaptionColor));
    SetBorderColor(ToQColor(kButtonBorderColor));
}

// ---- TCueMarkerTreeView -------------------------------------------------------

TCueMarkerTreeView::TCueMarkerTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance, TCuePositionTypes iShown)
    : QTreeWidget(iOwner), fInstance(std::move(iInstance)), fShown(iShown) {
    setColumnCount(1);
    header()->setVisible(false);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new TCueMarkerDelegate(*this));
    // Looked up once here; UpdateButtonStates combines it with the ability of the current item.
    fAutoCueAvailable = fInstance && HasAutoCueEngine(*fInstance);
    fQueue = std::make_unique<TVCLMessageQueue>(fInstance, "TCueMarkerTreeView");
    // Any message from the item counts as a change, whatever its type: all values are copied again
    // and the rows repainted.
    fQueue->SetOnMessage([this](const TRef<IBaseMessage>&) {
        CopyItem();
        viewport()->update();
    });

    fGlyphs = CreatePNGImageList(22, nullptr,
                                 {"nuvola__22x22__actions__1leftarrow", "nuvola__22x22__actions__1rightarrow",
                                  "nuvola__22x22__actions__wizard", "nuvola__22x22__actions__dock",
                                  "nuvola__22x22__actions__cancel", "nuvola__22x22__actions__kmixdocked"});
    // Every cue type gets a row, and those not wanted are hidden instead of left out. The row
    // index therefore equals the type's number, which SelectPositionType and PlaceButtons rely on;
    // skipping or sorting rows would break both.
    for (int t = 0; t < EnumCount<TCuePositionType>; ++t) {
        const auto type = static_cast<TCuePositionType>(t);
        auto* row = new QTreeWidgetItem(this);
        row->setData(0, Qt::UserRole, t);
        row->setHidden(!fShown.Contains(type));
        for (int k = 0; k < kCueButtonKindCount; ++k) {
            const auto kind = static_cast<TCueButtonKind>(k);
            // Only cue-in, fade-out and cue-out get an AUTO button. The slot of the other types
            // stays null, so loops over the buttons must test for it.
            if (kind == cbkAuto && type != ptCueIn && type != ptFadeOut && type != ptCueOut) continue;
            auto* button = new TCueButton(*this, type, kind);
            button->SetGlyphs(&fGlyphs);
            button->SetImageIndex(k);
            button->resize(kButtonPlaces[k].Width, 30);
            if (kind == cbkSet) {
                // SET takes the position at the press.
                connect(button, &QAbstractButton::pressed, this,
                        GuardedSlot([this, type] { RunButton(cbkSet, type, fPressModifiers); }));
            } else {
                // The other buttons act on release, so moving the mouse off the button cancels
                // them. SET cannot wait: with playback running, holding the button for 0.2 seconds
                // would set the point 0.2 seconds late.
                connect(button, &QAbstractButton::clicked, this,
                        GuardedSlot([this, type, kind](bool) { RunButton(kind, type, fPressModifiers); }));
            }
            fButtons[t][k] = button;
        }
    }
    UpdateButtonStates();
}

// The queue's handler captures this view, so the subscription and then the queue go before the
// members they use.
TCueMarkerTreeView::~TCueMarkerTreeView() {
    if (fItem) fQueue->Unsubscribe(fItem.Get());
    fQueue.reset();
}

// The old item is unsubscribed while it is still held; afterwards its messages would refresh a
// view that shows another item. Null leaves an empty view with disabled buttons.
void TCueMarkerTreeView::SetItem(const TRef<IPlaylistItem>& iItem) {
    if (fItem) fQueue->Unsubscribe(fItem.Get());
    fItem = iItem;
    if (fItem) fQueue->Subscribe(fItem.Get());
    CopyItem();
    viewport()->update();
}

// Everything is cleared first, so no item, or one that is not cueable, shows no times instead of
// those of its predecessor.
void TCueMarkerTreeView::CopyItem() {
    fPositions.fill(0);
    fDuration = 0;
    fCanAutoCue = false;
    if (fItem) {
        fDuration = fItem->GetDuration();
        fCanAutoCue = fItem->GetCapabilities().Contains(picAutoCue);
        if (fItem->IsCueable())
            for (int t = 0; t < EnumCount<TCuePositionType>; ++t)
                fPositions[t] = fItem->GetCuePosition(static_cast<TCuePositionType>(t));
    }
    UpdateButtonStates();
}

// AUTO needs an item that supports the search and an installed engine; the other buttons need just
// an item.
void TCueMarkerTreeView::UpdateButtonStates() {
    const bool bound = fItem != nullptr;
    for (auto& row : fButtons)
        for (int k = 0; k < kCueButtonKindCount; ++k)
            if (row[k]) row[k]->setEnabled(bound && (k != cbkAuto || (fCanAutoCue && fAutoCueAvailable)));
}

// Null for AUTO on a row that has no such button.
TCueButton* TCueMarkerTreeView::Button(TCuePositionType iType, TCueButtonKind iKind) const {
    return fButtons[iType][iKind];
}

// Returns false without touching oType when no row is current. The operations below test this
// before they use the type.
bool TCueMarkerTreeView::GetSelectedPositionType(TCuePositionType& oType) {
    const QTreeWidgetItem* row = currentItem();
    if (!row) return false;
    oType = static_cast<TCuePositionType>(row->data(0, Qt::UserRole).toInt());
    return true;
}

void TCueMarkerTreeView::SelectPositionType(TCuePositionType iType) {
    setCurrentItem(topLevelItem(iType));
}

// Control wins when both keys are held: 1 second, against 0.1 with Shift and 0.01 with neither.
TTimeValue TCueMarkerTreeView::StepOf(Qt::KeyboardModifiers iModifiers) {
    if (iModifiers & Qt::ControlModifier) return 1.0;
    if (iModifiers & Qt::ShiftModifier) return 0.1;
    return 0.01;
}

void TCueMarkerTreeView::Step(Qt::KeyboardModifiers iModifiers, int iDirection) {
    TCuePositionType type;
    if (!fItem || !GetSelectedPositionType(type)) return;
    // A negative duration is raised to 0, because clamp requires its lower bound not to exceed the
    // upper one.
    const TTimeValue duration = std::max<TTimeValue>(fItem->GetDuration(), 0);
    const TTimeValue moved = fItem->GetCuePosition(type) + iDirection * StepOf(iModifiers);
    const TTimeValue limited = std::clamp<TTimeValue>(moved, 0, duration);
    fItem->SetCuePosition(type, limited);
    // The stutter loop plays where the point now is, never before the start
    // or past the end of the audio.
    if (OnPositionChanged) OnPositionChanged(limited);
}

void TCueMarkerTreeView::Minus(Qt::KeyboardModifiers iModifiers) {
    Step(iModifiers, -1);
}

void TCueMarkerTreeView::Plus(Qt::KeyboardModifiers iModifiers) {
    Step(iModifiers, 1);
}

void TCueMarkerTreeView::AutoSearch() {
    TCuePositionType type;
    if (fItem && GetSelectedPositionType(type)) fItem->AutoSearchPosition(type);
}

// The position comes from the form's callback: the running source or, without one, the stored
// position. Without a callback nothing is set.
void TCueMarkerTreeView::SetToCurrent() {
    TCuePositionType type;
    if (!fItem || !OnGetPosition || !GetSelectedPositionType(type)) return;
    // A negative position means none is known yet: nothing to set.
    const TTimeValue position = OnGetPosition();
    if (position >= 0) fItem->SetCuePosition(type, position);
}

void TCueMarkerTreeView::DeletePosition() {
    TCuePositionType type;
    // Writing 0 is how a point is removed; the row then shows no time.
    if (fItem && GetSelectedPositionType(type)) fItem->SetCuePosition(type, 0);
}

// A cue-out point at 200 is played from 198, so that the audio leading up to it is heard; one at
// 1.5 is played from 0. The other points play from where they are.
void TCueMarkerTreeView::Test() {
    TCuePositionType type;
    if (!fItem || !OnTest || !GetSelectedPositionType(type)) return;
    const TTimeValue position = fItem->GetCuePosition(type);
    OnTest(type == ptCueOut ? std::max<TTimeValue>(position - kCueOutTestLead, 0) : position);
}

// The row is selected first because the operations take no type and work on the selected row. It
// stays selected, so a later turn of the wheel moves the same point.
void TCueMarkerTreeView::RunButton(TCueButtonKind iKind, TCuePositionType iType, Qt::KeyboardModifiers iModifiers) {
    SelectPositionType(iType);
    switch (iKind) {
    case cbkMinus:
        Minus(iModifiers);
        break;
    case cbkPlus:
        Plus(iModifiers);
        break;
    case cbkAuto:
        AutoSearch();
        break;
    case cbkSet:
        SetToCurrent();
        break;
    case cbkDelete:
        DeletePosition();
        break;
    case cbkTest:
        Test();
        break;
    }
}

// Qt does not lay these buttons out with the rows, so each change of geometry must end here.
// Positions are computed from scratch, which makes repeated calls harmless. Buttons of hidden rows
// are hidden too, otherwise they would stay at their last place.
void TCueMarkerTreeView::PlaceButtons() {
    const int width = viewport()->width();
    for (int t = 0; t < EnumCount<TCuePositionType>; ++t) {
        QTreeWidgetItem* row = topLevelItem(t);
        const QRect rect = row ? visualItemRect(row) : QRect();
        const bool shown = row && !row->isHidden() && rect.isValid();
        for (int k = 0; k < kCueButtonKindCount; ++k) {
            TCueButton* button = fButtons[t][k];
            if (!button) continue;
            if (!shown) {
                button->hide();
                continue;
            }
            const TButtonPlace& place = kButtonPlaces[k];
            // In a viewport 742 wide, SET stands at 742 - 244 = 498, while a left button keeps its
            // offset from the row.
            const int x = place.FromRight ? width - place.FromRight : rect.left() + place.Left;
            button->move(x, rect.top() + 2);
            button->show();
        }
    }
}

void TCueMarkerTreeView::resizeEvent(QResizeEvent* iEvent) {
    QTreeWidget::resizeEvent(iEvent);
    PlaceButtons();
}

void TCueMarkerTreeView::scrollContentsBy(int iDx, int iDy) {
    // The base class scrolls first, so the rows' rectangles are already the new ones when the
    // buttons are placed.
    QTreeWidget::scrollContentsBy(iDx, iDy);
    PlaceButtons();
}

void TCueMarkerTreeView::updateGeometries() {
    QTreeWidget::updateGeometries();
    PlaceButtons();
}

// With the focus the wheel scrolls as usual. Without it the wheel moves the selected point by one
// step per event, with the same modifiers as the buttons.
void TCueMarkerTreeView::wheelEvent(QWheelEvent* iEvent) {
    if (hasFocus()) {
        QTreeWidget::wheelEvent(iEvent);
        return;
    }
    const int delta = iEvent->angleDelta().y();
    if (delta > 0) {
        // Guarded because Qt does not support exceptions that leave an event handler.
        GuardGuiCall([&] { Plus(iEvent->modifiers()); });
    } else if (delta < 0) {
        GuardGuiCall([&] { Minus(iEvent->modifiers()); });
    }
    // Accepted even when nothing moved, so the event does not go on to a parent widget.
    iEvent->accept();
}

// Takes the row under the mouse, so a double click on empty space tests nothing.
void TCueMarkerTreeView::mouseDoubleClickEvent(QMouseEvent* iEvent) {
    QTreeWidget::mouseDoubleClickEvent(iEvent);
    if (QTreeWidgetItem* row = itemAt(iEvent->position().toPoint())) {
        setCurrentItem(row);
        GuardGuiCall([this] { Test(); });
    }
}

// Replaces Qt's own row data with the number of the cue type under a private MIME type. The
// position is not included, so a receiver has to ask the item for it. The drag takes ownership of
// the data.
void TCueMarkerTreeView::startDrag(Qt::DropActions) {
    TCuePositionType type;
    if (!fItem || !GetSelectedPositionType(type)) return;
    auto* data = new QMimeData();
    data->setData(kCuePositionTypeMimeType, QByteArray::number(int(type)));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

// ---- TBaseCueEditorForm -------------------------------------------------------

TBaseCueEditorForm::TBaseCueEditorForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(iClass, iOwner, iInstance) {
    setObjectName(QString::fromStdString(iClass.GetClassName()));
    setWindowFlags(Qt::Tool);
    setWindowTitle(Translated("Cue Editor"));
    setFixedWidth(750);
    setMinimumHeight(481);
    setSizeGripEnabled(false);

    // Without a configuration the options and favourites keep their defaults.
    if (TRef<IConfiguration> config = iInstance->GetConfig()) {
        fOptions = ReadCueEditorOptions(*config, kGuiSection, kCueEditorSection, "", {});
        fFavoriteMarkers = ReadCuePositionTypes(*config, kGuiSection, kCueEditorSection, {}, kFavoriteMarkersKey);
    }
    fButtonSkin = std::make_unique<TALButtonSkin>();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    fTopPanel = new QWidget(this);
    fTopPanel->setObjectName("pnlTop");
    auto* top = new QHBoxLayout(fTopPanel);
    top->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fTopPanel);

    fPages = new QTabWidget(this);
    fPages->setObjectName("pcMain");
    layout->addWidget(fPages, 1);
    // Both views show the same item and hold a row for each type; they differ in which rows are
    // visible.
    fFavoriteView = new TCueMarkerTreeView(fPages, iInstance, fFavoriteMarkers);
    fFavoriteView->setObjectName("tvFavorites");
    fAllView = new TCueMarkerTreeView(fPages, iInstance, TCuePositionTypes::All());
    fAllView->setObjectName("tvAll");
    // The callbacks capture the form. The views are its descendants in Qt's ownership, so they do
    // not outlive it as widgets.
    for (TCueMarkerTreeView* view : {fFavoriteView, fAllView}) {
        view->OnGetPosition = [this] { return GetPosition(); };
        view->OnPositionChanged = [this](TTimeValue iPosition) { Stutter(iPosition); };
        view->OnTest = [this](TTimeValue iPosition) { TestAt(iPosition); };
    }
    fPages->addTab(fFavoriteView, Translated("Favorites"));
    fPages->addTab(fAllView, Translated("All"));
    fCueDataPage = new TEditCueDataForm(fPages, iInstance, true);
    fPages->addTab(fCueDataPage, Translated("Other"));
    // With no favourites the first tab would be empty. It is hidden and not removed, so the
    // indexes of the other tabs stay the same.
    if (fFavoriteMarkers.Empty()) {
        fPages->setTabVisible(0, false);
        fPages->setTabText(1, Translated("Markers"));
        fPages->setCurrentIndex(1);
    }

    fToolbar = new QWidget(this);
    fToolbar->setObjectName("pnlToolbar");
    auto* bar = new QHBoxLayout(fToolbar);
    bar->setContentsMargins(0, 0, 0, 0);
    // Holds three images for the first three buttons; END MON, the fourth, carries a caption
    // instead. Names, hints and images are all indexed by the button number, so their order must
    // agree.
    fTransportImages = CreatePNGImageList(32, nullptr, {"button_pause", "button_start", "button_previous"});
    constexpr const char* kHints[] = {"Pause playback", "Start playback", "Play from beginning", "END MON"};
    constexpr const char* kNames[] = {"btnPause", "btnPlay", "btnPlayFromBeginning", "btnEndMon"};
    for (int b = 0; b < 4; ++b) {
        auto* button = new TALGraphicButton(fToolbar);
        button->setObjectName(kNames[b]);
        button->setToolTip(Translated(kHints[b]));
        button->setFixedSize(b == tbEndMon ? 110 : 48, 40);
        button->SetGlyphs(&fTransportImages);
        if (b == tbEndMon)
            button->setText(Translated("END MON"));
        else
            button->SetImageIndex(b);
        // Disabled until SetItem binds an item.
        button->setEnabled(false);
        connect(button, &TALGraphicButton::SkinStateChanged, this, [this] { ApplyTransportLook(); });
        bar->addWidget(button);
        fTransport[b] = button;
    }
    connect(fTransport[tbPause], &QAbstractButton::clicked, this, GuardedSlot([this](bool) { PausePlayback(); }));
    connect(fTransport[tbStart], &QAbstractButton::clicked, this, GuardedSlot([this](bool) { StartPlayback(); }));
    connect(fTransport[tbFromBeginning], &QAbstractButton::clicked, this,
            GuardedSlot([this](bool) { PlayFromBeginning(); }));
    connect(fTransport[tbEndMon], &QAbstractButton::clicked, this, GuardedSlot([this](bool) { EndMon(); }));
    bar->addStretch(1);
    const auto addTime = [&](const char* iCaption, const char* iName) {
        auto* caption = new QLabel(Translated(iCaption), fToolbar);
        auto* value = new QLabel(fToolbar);
        value->setObjectName(iName);
        value->setMinimumWidth(110);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont font = value->font();
        font.setPixelSize(18);
        font.setBold(true);
        value->setFont(font);
        bar->addWidget(caption);
        bar->addWidget(value);
        return value;
    };
    fElapsed = addTime("Elapsed Time", "lblElapsed");
    fRemaining = addTime("Remaining Time", "lblRemaining");
    layout->addWidget(fToolbar);

    if (TRef<IRemoteController> remote = iInstance->GetRemoteController()) {
        Queue().Subscribe(remote.Get());
        // Remembered so that the destructor unsubscribes only what was subscribed here.
        fSubscribedRemote = true;
    }
    UpdateButtons();
}

// The timer goes first, as its tick reads the source and writes the labels. The remote controller
// is fetched again and may be gone by now.
TBaseCueEditorForm::~TBaseCueEditorForm() {
    fTimer.reset();
    if (fSourceControl) Queue().Unsubscribe(fSourceControl.Get());
    if (fSubscribedRemote)
        if (TRef<IRemoteController> remote = Instance()->GetRemoteController()) Queue().Unsubscribe(remote.Get());
}

// Drops the source control along with the old item, since it plays that item; the next action that
// needs one asks again. An item that is not cueable leaves the list page without a list.
void TBaseCueEditorForm::SetItem(const TRef<IPlaylistItem>& iItem) {
    if (fSourceControl) Queue().Unsubscribe(fSourceControl.Get());
    fSourceControl = nullptr;
    fSource = nullptr;
    fItem = iItem;
    fFavoriteView->SetItem(iItem);
    fAllView->SetItem(iItem);
    fCueDataPage->SetCueData(iItem && iItem->IsCueable() ? iItem->GetCueData() : nullptr);
    // Enables all four, after which UpdateButtons switches Pause off again, because no source
    // control is bound at this point. The order matters.
    for (TALGraphicButton* button : fTransport)
        button->setEnabled(iItem != nullptr);
    UpdateButtons();
    PositionChanged();
}

void TBaseCueEditorForm::UpdateButtons() {
    fTransport[tbPause]->setEnabled(fItem && fSourceControl);
    ApplyTransportLook();
    UpdateTimer();
}

// Derived from the control's state alone. Without a control Pause looks pressed and Start does
// not; the end of the file counts as paused, and fading as playing. The other two buttons trigger
// an action and have no lasting state.
bool TBaseCueEditorForm::TransportPressed(TTransportButton iButton) {
    const TSourceControlState state = fSourceControl ? fSourceControl->GetState() : scsStopped;
    switch (iButton) {
    case tbPause:
        return !fSourceControl || state == scsPaused || state == scsEOF;
    case tbStart:
        return fSourceControl && (state == scsPlaying || state == scsFading);
    default:
        return false;
    }
}

void TBaseCueEditorForm::ApplyTransportLook() {
    for (int b = 0; b < 4; ++b) {
        TALGraphicButton* button = fTransport[b];
        // A slot can still be null when a skin change arrives while the constructor is creating
        // the row.
        if (!button) continue;
        const bool pressed = TransportPressed(static_cast<TTransportButton>(b));
        fButtonSkin->ApplyToButton(*button, pressed, &fTransportImages, nullptr);
        button->setCheckable(true);
        // Checking follows the playback state, which replaces whatever toggle a click on the
        // checkable button has made.
        button->setChecked(pressed);
        button->update();
    }
}

// The one place that binds a control: it moves the subscription and keeps fSource in step with
// fSourceControl. Null releases both.
void TBaseCueEditorForm::SetSourceControl(const TRef<ISourceControl>& iControl) {
    if (fSourceControl) Queue().Unsubscribe(fSourceControl.Get());
    fSourceControl = iControl;
    if (fSourceControl) Queue().Subscribe(fSourceControl.Get());
    fSource = fSourceControl ? fSourceControl->GetSource() : nullptr;
    UpdateButtons();
}

void TBaseCueEditorForm::BindPFL(const TRef<IPlaylistItem>& iItem, const TRef<ISourceControl>& iControl) {
    // The item must come first, as SetItem clears the source control that the next call binds.
    SetItem(iItem);
    SetSourceControl(iControl);
}

// Asks the owner for a control on first use and keeps it. It either returns a bound control or
// throws, so callers need no test, but they must expect the exception.
ISourceControl& TBaseCueEditorForm::GetSourceControl() {
    if (!fSourceControl) {
        if (!OnWantSourceControl) throw Exception(kNoPFLSourceControl);
        TRef<ISourceControl> answer;
        OnWantSourceControl(*this, answer);
        // The callback may hand the control back or bind it itself, for instance through BindPFL.
        // The comparison avoids binding the same one twice.
        if (answer && answer != fSourceControl) SetSourceControl(answer);
        UpdateButtons();
        if (!fSourceControl) throw Exception(kNoPFLSourceControl);
    }
    return *fSourceControl;
}

TTimeValue TBaseCueEditorForm::GetPosition() {
    return fSource ? fSource->GetPosition() : fStoredPosition;
}

// Without a source the position is only remembered; StartPlayback applies it once a control is
// there.
void TBaseCueEditorForm::SetPosition(TTimeValue iSeconds) {
    if (fSource)
        fSource->SetPosition(iSeconds);
    else
        fStoredPosition = iSeconds;
    PositionChanged();
}

void TBaseCueEditorForm::PositionChanged() {
    if (!fItem) {
        fElapsed->clear();
        fRemaining->clear();
        return;
    }
    // No position yet counts as the start.
    const TTimeValue position = std::max<TTimeValue>(GetPosition(), 0);
    fElapsed->setText(Text(FormatCueTime(position)));
    // A position past the end gives a negative rest: 181 in an item of 180 seconds shows
    // -00:00:01.000.
    fRemaining->setText(Text(FormatCueTime(fItem->GetDuration() - position)));
}

void TBaseCueEditorForm::TimerTick() {
    PositionChanged();
}

// Keeps a timer exactly while an item plays or fades. An existing timer is left alone, so further
// messages during playback do not restart its interval.
void TBaseCueEditorForm::UpdateTimer() {
    const TSourceControlState state = fSourceControl ? fSourceControl->GetState() : scsStopped;
    const bool moving = fItem && (state == scsPlaying || state == scsFading);
    if (moving && !fTimer) {
        fTimer =
            MainThreadLoop().CreateWindow([this] { GuardBackgroundGuiCall([this] { TimerTick(); }); }, 100);
    } else if (!moving && fTimer) {
        fTimer.reset();
        // The last position the output reached.
        TimerTick();
    }
}

// Does not ask for a source control: moving a marker while nothing is bound changes the marker and
// starts no playback.
void TBaseCueEditorForm::Stutter(TTimeValue iPosition) {
    if (fOptions.Contains(ceoStutter) && fSource) fSource->CueModeOn(iPosition);
}

void TBaseCueEditorForm::TestAt(TTimeValue iPosition) {
    // Fetched before the position is set, because this binds fSource; otherwise the position would
    // go into fStoredPosition and playback would start elsewhere.
    ISourceControl& control = GetSourceControl();
    SetPosition(iPosition);
    // Ends a stutter loop, which would otherwise go on around the old point.
    if (fSource) fSource->CueModeOff();
    control.Play();
}

void TBaseCueEditorForm::StartPlayback() {
    if (!fItem) return;
    // Read before GetSourceControl, which may bind a control and so change the answer. With a
    // stored position of 42.5 and no control, the new one starts at 42.5; with a control already
    // bound, -1 skips the seek and playback goes on from where it is.
    const TTimeValue start = fSourceControl ? -1.0 : fStoredPosition;
    ISourceControl& control = GetSourceControl();
    // Groups the seek and the start into one update of the control.
    TUpdateBracket bracket(control);
    if (TRef<IAudioSource> source = control.GetSource()) source->CueModeOff();
    if (start >= 0) control.SetPosition(start);
    control.Play();
}

void TBaseCueEditorForm::PausePlayback() {
    GetSourceControl().Pause();
}

// Sets no position itself; the start comes from stopping before playing.
void TBaseCueEditorForm::PlayFromBeginning() {
    ISourceControl& control = GetSourceControl();
    control.Stop();
    control.Play();
}

void TBaseCueEditorForm::EndMon() {
    ISourceControl& control = GetSourceControl();
    // Ends a stutter loop before the monitor takes over the playback. GetSourceControl has run by
    // now, so fSource belongs to the control in use.
    if (fSource) fSource->CueModeOff();
    control.EndMon(kEndMonDuration);
}

// Messages from the bound control are told apart by the sender's ID and just refresh the buttons
// and the timer. Anything else must be an execute message with at least one value, which is tested
// before the first value is read.
void TBaseCueEditorForm::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    if (fSourceControl && iMessage->GetSender() == fSourceControl->GetObjectID()) {
        UpdateButtons();
        return;
    }
    if (iMessage->GetMessageType() != kMsgExecute || iMessage->GetDataCount() < 1) return;
    const std::string command = iMessage->GetData(0).AsString();
    // Guarded because a command can throw, for example when GetSourceControl gets no control.
    GuardBackgroundGuiCall([&] { ExecuteCommand(command); });
}

// Takes "PFL " followed by PLAY, PAUSE, 0, END MON, a marker name with an action, or JUMP with
// milliseconds. The comparison is case-sensitive, and unknown text is ignored.
void TBaseCueEditorForm::ExecuteCommand(const std::string& iCommand) {
    if (iCommand.rfind("PFL ", 0) != 0) return;
    const std::string rest = iCommand.substr(4);
    if (rest == "PLAY") {
        GetSourceControl().Play();
        return;
    }
    if (rest == "PAUSE") {
        GetSourceControl().Pause();
        return;
    }
    if (rest == "0") {
        // Called for its effect: it binds fSource, which the next line needs.
        GetSourceControl();
        if (fSource) fSource->Reset(false);
        return;
    }
    if (rest == "END MON") {
        EndMon();
        return;
    }
    const size_t blank = rest.find(' ');
    // Without a blank the word is the whole rest and the action is empty, so a marker name alone
    // just selects its row.
    const std::string word = rest.substr(0, blank);
    const std::string action = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
    for (int t = 0; t < EnumCount<TCuePositionType>; ++t) {
        const auto type = static_cast<TCuePositionType>(t);
        if (CuePositionTypeToUpperStr(type) != word) continue;
        // Both views select the row, so the visible one shows it. The action runs in one of them
        // only; both edit the same item, and running it twice would move a point by two steps.
        fFavoriteView->SelectPositionType(type);
        fAllView->SelectPositionType(type);
        if (action == "SET") {
            fAllView->SetToCurrent();
        } else if (action == "PLUS") {
            // No modifiers, so a remote step is always 0.01 seconds.
            fAllView->Plus({});
        } else if (action == "MINUS") {
            fAllView->Minus({});
        } else if (action == "TEST") {
            fAllView->Test();
        } else if (action == "DELETE") {
            fAllView->DeletePosition();
        }
        return;
    }
    // The whole text must match: an optional minus and digits. A plus sign or a fraction is
    // ignored.
    static const std::regex kJump("JUMP ((-?)\\d+)");
    std::smatch match;
    if (!std::regex_match(rest, match, kJump)) return;
    // A number beyond what milliseconds can hold jumps nowhere.
    int64_t milliseconds = 0;
    // A named copy, because from_chars works on pointers that a temporary string would leave
    // dangling. It reports overflow as an error code instead of throwing.
    const std::string number = match[1].str();
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), milliseconds);
    if (error != std::errc() || end != number.data() + number.size()) return;
    // Taken before the position is read, so that both GetPosition and SetPosition work on the
    // control's source.
    ISourceControl& control = GetSourceControl();
    if (!control.IsCueable()) return;
    // The jump stays inside the audio.
    const TTimeValue duration = std::max<TTimeValue>(control.GetDuration(), 0);
    // At 5 seconds, "PFL JUMP -8000" aims at -3 and lands on 0; a jump past the end lands on the
    // duration.
    const TTimeValue target = std::clamp<TTimeValue>(GetPosition() + double(milliseconds) / 1000.0, 0, duration);
    SetPosition(target);
    control.Play();
}

} // namespace korvandi
