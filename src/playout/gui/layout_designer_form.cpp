/*
 * Lets the user move and resize the controls of the main window while the program runs, and keeps
 * the result in the configuration or in an ini file. A mouse drag goes from a small handle widget
 * to the position object that owns it, which sets the control's geometry and then tells the
 * designer window, which refreshes its number boxes. Typing in a box goes the other way, from the
 * box to the control and then to its handles. The list rows and the sorted positions share one
 * index, which the selection code relies on. A single modified flag decides whether the question
 * about saving is asked.
 */
#include "playout/gui/layout_designer_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "core/base/translate.h"
#include "core/config/auto_save_mem_ini_file.h"
#include "core/config/configuration.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/playlist_dialogs.h"
#include "gui/window_helpers.h"
#include "playout/gui/layout_main_form.h"

namespace korvandi {

namespace {

constexpr int kHandleSize = 5;
constexpr int kMoveHandleSize = 8;
// The number of the centre handle, the last entry of kHandlePlaces. It equals the size above only
// by value, so either can change without the other.
constexpr int kMoveHandle = 8;

// Handle places as offsets: the multiple of the width (0, half, whole) and
// of the height; the handle's centre sits there.
struct THandlePlace {
    int WidthHalves, HeightHalves;
    Qt::CursorShape Cursor;
};
// The index is the handle's number: 0 to 7 run clockwise from the top left corner, and 8 is the
// centre. Drawing, cursor shape and dragging all look up the same row, so a reordered row changes
// all three together, but the centre must stay at kMoveHandle.
constexpr THandlePlace kHandlePlaces[kHandleCount] = {
    {0, 0, Qt::SizeFDiagCursor}, {1, 0, Qt::SizeVerCursor},   {2, 0, Qt::SizeBDiagCursor},
    {2, 1, Qt::SizeHorCursor},   {2, 2, Qt::SizeFDiagCursor}, {1, 2, Qt::SizeVerCursor},
    {0, 2, Qt::SizeBDiagCursor}, {0, 1, Qt::SizeHorCursor},   {1, 1, Qt::SizeAllCursor},
};

// For an extent of 101, the halves 0, 1 and 2 give 0, 50 and 101; the middle is rounded down.
int Offset(int iHalves, int iExtent) {
    return iHalves == 2 ? iExtent : iHalves == 1 ? iExtent / 2 : 0;
}

QSpinBox* ValueBox(QWidget* iParent, const char* iName) {
    auto* box = new QSpinBox(iParent);
    box->setObjectName(iName);
    // A spin box clamps what it is given: a control whose left edge is at -5 shows as 0 here.
    // ObjectsClick fills the boxes with their signals blocked, so the clamped number does not move
    // the control.
    box->setRange(0, kLayoutDesignerMaxValue);
    // The value goes to the control on Enter or when the box loses focus.
    box->setKeyboardTracking(false);
    return box;
}

QPushButton* Button(QWidget* iParent, const char* iName, const char* iCaption) {
    auto* button = new QPushButton(QString::fromStdString(_(iCaption)), iParent);
    button->setObjectName(iName);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// ---- TLayoutHandle -----------------------------------------------------------

TLayoutHandle::TLayoutHandle(QWidget* iParent, int iNumber) : QWidget(iParent), fNumber(iNumber) {
    setObjectName(QString("LayoutHandle%1").arg(iNumber));
    const int size = iNumber == kMoveHandle ? kMoveHandleSize : kHandleSize;
    resize(size, size);
    setCursor(kHandlePlaces[iNumber].Cursor);
    // A plain child widget does not paint its palette's window colour unless this is set; SetColor
    // would otherwise have no visible effect.
    setAutoFillBackground(true);
    SetColor(Qt::black);
}

void TLayoutHandle::SetColor(const QColor& iColor) {
    QPalette colors = palette();
    colors.setColor(QPalette::Window, iColor);
    setPalette(colors);
}

void TLayoutHandle::mousePressEvent(QMouseEvent* iEvent) {
    if (iEvent->button() != Qt::LeftButton) return;
    fDragging = true;
    // The handle is only a few pixels wide, so the pointer easily leaves it. The grab keeps the
    // moves coming here, with the handle's own cursor shape, until the release.
    grabMouse(cursor());
    // Global coordinates are used because the handle itself moves during the drag, which would
    // shift any position measured relative to it.
    if (OnPress) OnPress(*this, iEvent->globalPosition().toPoint());
    iEvent->accept();
}

void TLayoutHandle::mouseMoveEvent(QMouseEvent* iEvent) {
    if (fDragging && OnDrag) OnDrag(*this, iEvent->globalPosition().toPoint());
    iEvent->accept();
}

void TLayoutHandle::mouseReleaseEvent(QMouseEvent* iEvent) {
    // Only a drag begun by a left press holds the mouse grab, so there is nothing to give back for
    // other releases.
    if (!fDragging) return;
    releaseMouse();
    fDragging = false;
    iEvent->accept();
}

// ---- TControlPosition --------------------------------------------------------

TControlPosition::TControlPosition(std::string iName, QWidget* iMainWindow, QWidget* iControl)
    : fName(std::move(iName)), fMainWindow(iMainWindow), fControl(iControl) {
    for (int i = 0; i < kHandleCount; ++i) {
        // The handles are children of the main window and not of the control, so they can lie over
        // its edges and are not clipped by it. Their callbacks hold this object's address, so they
        // must not outlive it; the destructor sees to that.
        auto* handle = new TLayoutHandle(iMainWindow, i);
        handle->OnPress = [this](TLayoutHandle&, const QPoint& iGlobal) {
            // The first move is measured from here, so the press must record the cursor before any
            // drag arrives.
            fLastCursor = iGlobal;
            if (OnSelect) OnSelect(*this);
        };
        handle->OnDrag = [this](TLayoutHandle& iHandle, const QPoint& iGlobal) {
            GuardGuiCall([&] { Drag(iHandle, iGlobal); });
        };
        // A child made after its parent is already on screen stays hidden until it is shown
        // explicitly.
        handle->show();
        fHandles[i] = handle;
    }
    UpdateHandles();
}

// The main window may have deleted its children before this runs. The guarded pointers are then
// null, and deleting null does nothing.
TControlPosition::~TControlPosition() {
    for (QPointer<TLayoutHandle>& handle : fHandles)
        delete handle.data();
}

// For a control at (10, 20) sized 100 by 50, handle 4 gets (108, 68) at 5 by 5, since half of 5 is
// rounded down to 2. The centre handle gets (56, 41) at 8 by 8.
QRect TControlPosition::HandleRect(int iNumber, const QRect& iRect) {
    const THandlePlace& place = kHandlePlaces[iNumber];
    const int size = iNumber == kMoveHandle ? kMoveHandleSize : kHandleSize;
    const int half = iNumber == kMoveHandle ? kMoveHandleSize / 2 : kHandleSize / 2;
    return {iRect.left() + Offset(place.WidthHalves, iRect.width()) - half,
            iRect.top() + Offset(place.HeightHalves, iRect.height()) - half, size, size};
}

// iCursor must be in the coordinates of iRect, that is, of the control's parent; iMoved is the
// step since the last event and matters only to the centre handle. With (10, 20) sized 100 by 50,
// handle 3 and the cursor at x 130 give a width of 120 and leave the rest alone. The centre handle
// moved by (5, -3) gives (15, 17) at the same size.
QRect TControlPosition::DraggedRect(int iNumber, const QRect& iRect, const QPoint& iCursor,
                                    const QPoint& iMoved) {
    int left = iRect.left(), top = iRect.top();
    // These edges lie one past the last pixel. QRect::right() is left plus width minus 1, and
    // using it here would shrink the control by a pixel on each event.
    int right = left + iRect.width(), bottom = top + iRect.height();
    if (iNumber == kMoveHandle) {
        left += iMoved.x();
        right += iMoved.x();
        top += iMoved.y();
        bottom += iMoved.y();
    } else {
        const THandlePlace& place = kHandlePlaces[iNumber];
        // A place value of 1 matches neither test, so a handle in the middle of a side leaves the
        // other axis unchanged.
        if (place.WidthHalves == 0) left = iCursor.x();
        if (place.WidthHalves == 2) right = iCursor.x();
        if (place.HeightHalves == 0) top = iCursor.y();
        if (place.HeightHalves == 2) bottom = iCursor.y();
    }
    return {left, top, right - left, bottom - top};
}

void TControlPosition::UpdateHandles() {
    if (!fControl || !fMainWindow) return;
    QRect rect = fControl->geometry();
    QWidget* parent = fControl->parentWidget();
    // Geometry is relative to the control's parent, while the handles live in the main window. A
    // control at (5, 5) in a panel at (100, 40) needs its handles around (105, 45).
    if (parent && parent != fMainWindow) {
        // mapTo requires the target to be an ancestor of the widget. A control whose parent is
        // outside the main window's tree is therefore mapped by way of the screen.
        const QPoint topLeft = parent == fMainWindow || fMainWindow->isAncestorOf(parent)
                                   ? parent->mapTo(fMainWindow, rect.topLeft())
                                   : fMainWindow->mapFromGlobal(parent->mapToGlobal(rect.topLeft()));
        rect.moveTopLeft(topLeft);
    }
    for (int i = 0; i < kHandleCount; ++i)
        if (TLayoutHandle* handle = fHandles[i]) {
            handle->setGeometry(HandleRect(i, rect));
            // The handles share a parent with other widgets of the main window and would be hidden
            // beneath any that lie higher in the stacking order.
            handle->raise();
        }
}

void TControlPosition::SetHandlesVisible(bool iVisible) {
    for (QPointer<TLayoutHandle>& handle : fHandles)
        if (handle) handle->setVisible(iVisible);
}

void TControlPosition::SetSelected(bool iSelected) {
    for (QPointer<TLayoutHandle>& handle : fHandles)
        if (handle) handle->SetColor(iSelected ? Qt::red : Qt::black);
}

// The geometry is set first, because both the handles and the OnChange listener read it back from
// the control.
void TControlPosition::Drag(TLayoutHandle& iHandle, const QPoint& iGlobal) {
    if (!fControl) return;
    QWidget* parent = fControl->parentWidget();
    const QPoint cursor = parent ? parent->mapFromGlobal(iGlobal) : iGlobal;
    fControl->setGeometry(DraggedRect(iHandle.Number(), fControl->geometry(), cursor, iGlobal - fLastCursor));
    // Each step counts from the previous event. After a press at x 100, moves to 103 and 107 add 3
    // and 4; without this line they would add 3 and 7.
    fLastCursor = iGlobal;
    UpdateHandles();
    if (OnChange) OnChange(*this);
}

// ---- TLayoutDesignerForm -----------------------------------------------------

TLayoutDesignerForm::TLayoutDesignerForm(QWidget* iMainWindow, const TRef<IInstanceData>& iInstance)
    : QWidget(iMainWindow,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      fInstance(iInstance), fMainWindow(iMainWindow) {
    setObjectName("TLayoutDesignerForm");
    setWindowTitle(QString::fromStdString(_(kLayoutDesignerCaption)));
    resize(493, 336);

    auto* objects = new QGroupBox(QString::fromStdString(_("Objects")), this);
    fObjects = new QListWidget(objects);
    fObjects->setObjectName("lbObjects");
    (new QVBoxLayout(objects))->addWidget(fObjects);

    auto* position = new QGroupBox(QString::fromStdString(_("Position and Size")), this);
    fLeft = ValueBox(position, "edLeft");
    fTop = ValueBox(position, "edTop");
    fWidth = ValueBox(position, "edWidth");
    fHeight = ValueBox(position, "edHeight");
    fResizing = new QCheckBox(QString::fromStdString(_("Enable mouse resizing")), position);
    fResizing->setObjectName("cbResizing");
    auto* fields = new QFormLayout(position);
    fields->addRow(QString::fromStdString(_("Left:")), fLeft);
    fields->addRow(QString::fromStdString(_("Top:")), fTop);
    fields->addRow(QString::fromStdString(_("Width:")), fWidth);
    fields->addRow(QString::fromStdString(_("Height:")), fHeight);
    fields->addRow(fResizing);

    fSave = Button(this, "btnSave", "Save layout");
    fDiscard = Button(this, "btnDiscard", "Discard layout");
    fAutoLayout = Button(this, "btnAutoLayout", "Automatic layout");
    fExport = Button(this, "btnExport", "Export...");
    fImport = Button(this, "btnImport", "Import...");
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {fSave, fDiscard, fAutoLayout, fExport, fImport})
        buttons->addWidget(button);
    buttons->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addWidget(position);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(objects, 1);
    layout->addLayout(right);

    connect(fObjects, &QListWidget::currentRowChanged, this, GuardedSlot([this](int) { ObjectsClick(); }));
    // The order gives the field numbers that ValueChanged switches on: 0 left, 1 top, 2 width, 3
    // height.
    const QSpinBox* boxes[] = {fLeft, fTop, fWidth, fHeight};
    for (int field = 0; field < 4; ++field)
        connect(boxes[field], &QSpinBox::valueChanged, this,
                GuardedSlot([this, field](int iValue) { ValueChanged(field, iValue); }));
    connect(fResizing, &QCheckBox::toggled, this, GuardedSlot([this](bool) { ApplyResizing(); }));
    connect(fSave, &QPushButton::clicked, this, GuardedSlot([this](bool) { SaveClick(); }));
    connect(fDiscard, &QPushButton::clicked, this, GuardedSlot([this](bool) { DiscardClick(); }));
    connect(fAutoLayout, &QPushButton::clicked, this, GuardedSlot([this](bool) { AutoLayoutClick(); }));
    connect(fExport, &QPushButton::clicked, this, GuardedSlot([this](bool) { ExportClick(); }));
    connect(fImport, &QPushButton::clicked, this, GuardedSlot([this](bool) { ImportClick(); }));

    // The toggle is already connected, so restoring the stored state is kept quiet. No handles
    // exist yet, and AddControl reads the check box for each control it adds.
    const QSignalBlocker quiet(fResizing);
    fResizing->setChecked(fInstance->GetConfig()->ReadOnOff(kPreferencesCategory, kLayoutDesignerSection,
                                                            kMouseResizingKey, true));
}

// The mouse resizing choice is stored here and not at each toggle. The write is guarded because an
// exception must not leave a destructor.
TLayoutDesignerForm::~TLayoutDesignerForm() {
    GuardBackgroundGuiCall([this] {
        fInstance->GetConfig()->WriteOnOff(kPreferencesCategory, kLayoutDesignerSection, kMouseResizingKey,
                                           fResizing->isChecked());
    });
    fPositions.clear();
}

void TLayoutDesignerForm::closeEvent(QCloseEvent* iEvent) {
    // The close button has no effect: the window stays until code hides or deletes it.
    iEvent->ignore();
}

// Inserts in name order, at the same index in fPositions and in the list. With "Clock" and
// "Playlist" present, "Meter" goes to index 1 in both. A repeated name goes before the earlier
// one, so FindPosition then returns the newer.
void TLayoutDesignerForm::AddControl(const std::string& iName, QWidget* iControl) {
    auto position = std::make_unique<TControlPosition>(iName, fMainWindow, iControl);
    position->OnChange = [this](TControlPosition&) { PositionChanged(); };
    position->OnSelect = [this](TControlPosition& iPosition) {
        GuardGuiCall([&] { SelectPosition(iPosition); });
    };
    position->SetHandlesVisible(fResizing->isChecked());
    const auto at =
        std::find_if(fPositions.begin(), fPositions.end(),
                     [&](const std::unique_ptr<TControlPosition>& p) { return !(p->Name() < iName); });
    // Taken before the insertion, which invalidates the iterator.
    const int index = static_cast<int>(at - fPositions.begin());
    fPositions.insert(at, std::move(position));
    const QSignalBlocker quiet(fObjects);
    fObjects->insertItem(index, QString::fromStdString(iName));
}

TControlPosition* TLayoutDesignerForm::FindPosition(const std::string& iName) const {
    for (const std::unique_ptr<TControlPosition>& position : fPositions)
        if (position->Name() == iName) return position.get();
    return nullptr;
}

// Shows the current row's geometry in the boxes and marks its handles red. With no current row the
// boxes keep their numbers and all handles turn black.
void TLayoutDesignerForm::ObjectsClick() {
    const int selected = fObjects->currentRow();
    if (selected >= 0 && selected < static_cast<int>(fPositions.size()))
        if (QWidget* control = fPositions[selected]->Control()) {
            const QRect rect = control->geometry();
            // Unblocked, each setValue would run ValueChanged, which writes to the control and
            // sets the modified flag although the user changed nothing.
            const QSignalBlocker quietLeft(fLeft), quietTop(fTop), quietWidth(fWidth), quietHeight(fHeight);
            fLeft->setValue(rect.left());
            fTop->setValue(rect.top());
            fWidth->setValue(rect.width());
            fHeight->setValue(rect.height());
        }
    for (size_t i = 0; i < fPositions.size(); ++i)
        fPositions[i]->SetSelected(static_cast<int>(i) == selected);
}

void TLayoutDesignerForm::SelectPosition(TControlPosition& iPosition) {
    for (size_t i = 0; i < fPositions.size(); ++i)
        if (fPositions[i].get() == &iPosition) {
            // Blocked so that ObjectsClick runs exactly once, by the call below. That call is also
            // needed when the row is already current, since the list then sends no signal.
            const QSignalBlocker quiet(fObjects);
            fObjects->setCurrentRow(static_cast<int>(i));
        }
    ObjectsClick();
}

// Pressing a handle has already selected its control, so ObjectsClick reads the control being
// dragged.
void TLayoutDesignerForm::PositionChanged() {
    fModified = true;
    ObjectsClick();
}

void TLayoutDesignerForm::ValueChanged(int iField, int iValue) {
    const int selected = fObjects->currentRow();
    if (selected < 0 || selected >= static_cast<int>(fPositions.size())) return;
    TControlPosition& position = *fPositions[selected];
    QWidget* control = position.Control();
    if (!control) return;
    QRect rect = control->geometry();
    switch (iField) {
    case 0:
        // moveLeft and moveTop keep the size; setLeft and setTop would hold the opposite edge and
        // change the width or height instead.
        rect.moveLeft(iValue);
        break;
    case 1:
        rect.moveTop(iValue);
        break;
    case 2:
        rect.setWidth(iValue);
        break;
    default:
        rect.setHeight(iValue);
        break;
    }
    control->setGeometry(rect);
    // Setting the geometry directly does not go through Drag, so the handles have to be moved here
    // and the flag set below.
    position.UpdateHandles();
    fModified = true;
}

void TLayoutDesignerForm::ApplyResizing() {
    for (const std::unique_ptr<TControlPosition>& position : fPositions)
        position->SetHandlesVisible(fResizing->isChecked());
}

// Returns false only for Cancel, which tells the caller to stop. The answer is the index of the
// caption: 0 saves, and No goes on without saving and leaves the flag set, so a later call asks
// again.
bool TLayoutDesignerForm::QuerySave() {
    if (!fModified) return true;
    const int answer = ModalPrompts().ShowMessage({_(kSaveLayoutQuestion),
                                                   TPromptType::Confirmation,
                                                   _("Confirmation"),
                                                   2,
                                                   0,
                                                   {_("Yes"), _("No"), _("Cancel")}});
    if (answer == 2) return false;
    if (answer == 0) SaveLayout();
    return true;
}

// Stores one section per control name. A control that no longer exists is skipped, so what was
// stored for it before stays.
void TLayoutDesignerForm::SaveLayout() {
    IConfiguration& config = *fInstance->GetConfig();
    for (const std::unique_ptr<TControlPosition>& position : fPositions)
        if (QWidget* control = position->Control())
            WriteLayoutRect(control->geometry(), [&](const char* iKey, int iValue) {
                config.WriteInteger(kLayoutConfigCategory, position->Name(), iKey, iValue);
            });
    fModified = false;
    // On disk at once: a layout the user saved survives a crash of the program.
    config.Flush();
}

void TLayoutDesignerForm::SaveClick() {
    const int answer = ModalPrompts().ShowMessage(
        {_(kSaveLayoutQuestion), TPromptType::Confirmation, _("Confirmation"), 1, 0, {_("OK"), _("Cancel")}});
    if (answer == 0) SaveLayout();
}

// Goes back to the layout held in the configuration, not to the one on screen when the designer
// opened; an earlier save is therefore kept.
void TLayoutDesignerForm::DiscardClick() {
    if (!ConfirmYesNo(_(kDiscardLayoutQuestion), false)) return;
    IConfiguration& config = *fInstance->GetConfig();
    for (const std::unique_ptr<TControlPosition>& position : fPositions)
        if (QWidget* control = position->Control()) {
            control->setGeometry(ReadLayoutRect(config, position->Name(), control->geometry()));
            position->UpdateHandles();
        }
    fModified = false;
    ObjectsClick();
}

// Erases the stored layout but moves nothing on screen.
void TLayoutDesignerForm::AutoLayoutClick() {
    if (!ConfirmYesNo(_(kAutoLayoutQuestion), false)) return;
    fInstance->GetConfig()->EraseCategory(kLayoutConfigCategory);
    ModalPrompts().ShowMessage(
        {_(kLayoutDeletedText), TPromptType::Information, _("Information"), 0, 0, {_("OK")}});
    // Left set, the flag would make QuerySave offer to write back the positions just erased.
    fModified = false;
}

void TLayoutDesignerForm::ExportClick() {
    TFileDialogRequest request;
    request.Title = _("Export Layout");
    request.Filter = _(kLayoutFileFilter);
    request.DefaultExtensions = {"ini"};
    request.Save = true;
    if (const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
        answer && !answer->Files.empty())
        ExportLayout(answer->Files.front());
}

void TLayoutDesignerForm::ImportClick() {
    TFileDialogRequest request;
    request.Title = _("Import Layout");
    request.Filter = _(kLayoutImportFilter);
    request.DefaultExtensions = {"ini", ""};
    if (const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
        answer && !answer->Files.empty())
        ImportLayout(answer->Files.front());
}

// Writes the geometry on screen, whether saved or not, and leaves the modified flag alone, since
// exporting does not store the layout in the configuration.
void TLayoutDesignerForm::ExportLayout(const std::string& iFileName) {
    TAutoSaveMemIniFile file(iFileName);
    for (const std::unique_ptr<TControlPosition>& position : fPositions)
        if (QWidget* control = position->Control())
            WriteLayoutRect(control->geometry(), [&](const char* iKey, int iValue) {
                file.WriteString(position->Name(), iKey, std::to_string(iValue));
            });
    file.UpdateFile();
}

// Goes by the registered controls, so sections under other names are ignored. A key the file lacks
// reads as empty text, and the control's present geometry is handed along with it.
void TLayoutDesignerForm::ImportLayout(const std::string& iFileName) {
    const TAutoSaveMemIniFile file(iFileName);
    for (const std::unique_ptr<TControlPosition>& position : fPositions)
        if (QWidget* control = position->Control()) {
            control->setGeometry(
                LayoutRect([&](const char* iKey) { return file.ReadString(position->Name(), iKey, ""); },
                           control->geometry()));
            position->UpdateHandles();
        }
    // The imported layout is only on screen so far; the configuration gets it with the next save.
    fModified = true;
    ObjectsClick();
}

} // namespace korvandi
