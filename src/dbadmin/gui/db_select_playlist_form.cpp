/*
 * Shows one week of hourly playlists as a table of 24 hour rows and seven day columns, from which
 * the user picks a slot. fGrid holds the week, the category, the counts and the selected slot,
 * while the widgets merely picture it, so a change of week, category or stored playlists is
 * followed by Redraw. Focus travels the other way, from the table through CellFocused into fGrid.
 * ExecuteSelectPlaylistDialog runs the form modally and reads slot and category back from the grid
 * after OK.
 */
#include "dbadmin/gui/db_select_playlist_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/base/date_time_format.h"
#include "core/base/translate.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "dbadmin/gui/template_windows_support.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/modal_prompts.h"
#include "gui/ok_cancel_buttons.h"
#include "gui/qt_text.h"
#include "gui/window_helpers.h"

namespace korvandi {

namespace {

constexpr const char* kWarningImage = "nuvola__16x16__actions__messagebox_warning";
constexpr const char* kOkImage = "nuvola__16x16__actions__ok";

// Unpacks 0xRRGGBB: 0xD0F5A9 gives red 0xD0 = 208, green 0xF5 = 245 and blue 0xA9 = 169.
QColor RGBColor(uint32_t iRGB) {
    return QColor((iRGB >> 16) & 0xFF, (iRGB >> 8) & 0xFF, iRGB & 0xFF);
}

QIcon ImageIcon(const char* iName) {
    return QIcon(QPixmap::fromImage(GetImage(iName, 16)));
}

} // namespace

const TDBSelectPlaylistForm::TClass TDBSelectPlaylistForm::Class("TDBSelectPlaylistForm");

TDBSelectPlaylistForm::TDBSelectPlaylistForm(QWidget* iOwner, TDateTime iSlot, int iCategory,
                                             IKorvandiDB& iDatabase, const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(Class, iOwner, iInstance), fGrid(iDatabase) {
    setObjectName("TDBSelectPlaylistForm");
    // Resized from the border; a grip in the corner would cover the buttons.
    setSizeGripEnabled(false);
    setWindowTitle(Translated(kSelectPlaylistCaption));
    // Opened before the widgets are built, because the tabs, the menu and the first Redraw read
    // from the grid. An exception from here leaves the constructor and is reported by
    // ExecuteSelectPlaylistDialog.
    fGrid.Open(iSlot, iCategory);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    fPrevious = new QToolButton;
    fPrevious->setObjectName("btPrevious");
    fPrevious->setArrowType(Qt::LeftArrow);
    fNext = new QToolButton;
    fNext->setObjectName("btNext");
    fNext->setArrowType(Qt::RightArrow);
    fWeek = new QLabel;
    fWeek->setObjectName("lbWeek");
    fWeek->setAlignment(Qt::AlignCenter);
    QFont bold = fWeek->font();
    bold.setBold(true);
    fWeek->setFont(bold);
    top->addWidget(fPrevious);
    top->addWidget(fWeek, 1);
    top->addWidget(fNext);
    layout->addLayout(top);

    fTabs = new QTabBar;
    fTabs->setObjectName("tcCategory");
    fTabs->setExpanding(false);
    // Tabs are added from two categories upwards; otherwise the bar stays empty and hidden. They
    // are added in the grid's order, so a tab index is also a category index.
    if (fGrid.Categories().size() > 1)
        for (const std::string& name : fGrid.Categories()) fTabs->addTab(Text(name));
    fTabs->setVisible(fGrid.Categories().size() > 1);
    // The tab signal is connected further down, so choosing the tab here does not run SetCategory.
    if (fGrid.Categories().size() > 1) fTabs->setCurrentIndex(fGrid.Category());
    layout->addWidget(fTabs);

    fTable = new QTableWidget(24, 8);
    fTable->setObjectName("sgGrid");
    fTable->verticalHeader()->hide();
    fTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fTable->setSelectionMode(QAbstractItemView::SingleSelection);
    fTable->setContextMenuPolicy(Qt::CustomContextMenu);
    fTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Overrides the stretch for column 0 alone; the seven day columns share the remaining width.
    fTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    fTable->setColumnWidth(0, 50);
    fTable->setIconSize(QSize(16, 16));
    // Every cell gets its item here, once, so Redraw and CellFocused can use fTable->item without
    // a null check.
    for (int hour = 0; hour < 24; ++hour) {
        auto* header = new QTableWidgetItem(QString::asprintf("%d:00", hour));
        // The hour column never takes the focus.
        header->setFlags(Qt::ItemIsEnabled);
        header->setBackground(palette().color(QPalette::Button));
        fTable->setItem(hour, 0, header);
        for (int day = 1; day <= 7; ++day) {
            auto* cell = new QTableWidgetItem;
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            fTable->setItem(hour, day, cell);
        }
    }
    layout->addWidget(fTable, 1);

    fMenu = new QMenu(this);
    fMenu->setObjectName("pmGrid");
    fDeletePlaylist = fMenu->addAction(Translated("Delete this playlist"));
    fDeleteDay = fMenu->addAction(Translated("Delete whole day"));
    fDeleteWeek = fMenu->addAction(Translated("Delete whole week"));
    // CanDelete is asked again before the popup and in RunDelete, because the public delete
    // methods can be called without the menu.
    for (QAction* action : {fDeletePlaylist, fDeleteDay, fDeleteWeek}) action->setVisible(fGrid.CanDelete());
    connect(fDeletePlaylist, &QAction::triggered, this, GuardedSlot([this](bool) { DeletePlaylist(); }));
    connect(fDeleteDay, &QAction::triggered, this, GuardedSlot([this](bool) { DeleteDay(); }));
    connect(fDeleteWeek, &QAction::triggered, this, GuardedSlot([this](bool) { DeleteWeek(); }));
    // The point arrives in viewport coordinates while popup wants screen coordinates. Mapping from
    // the table itself would shift the menu by the size of the header.
    connect(fTable, &QWidget::customContextMenuRequested, this, [this](const QPoint& iAt) {
        if (fGrid.CanDelete()) fMenu->popup(fTable->viewport()->mapToGlobal(iAt));
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const TOkCancelButtons okCancel = AddOkCancelButtons(*buttons);
    fOk = okCancel.Ok;
    fCancel = okCancel.Cancel;
    layout->addLayout(buttons);

    connect(fOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(fPrevious, &QToolButton::clicked, this, GuardedSlot([this](bool) { PreviousWeek(); }));
    connect(fNext, &QToolButton::clicked, this, GuardedSlot([this](bool) { NextWeek(); }));
    connect(fTabs, &QTabBar::currentChanged, this, GuardedSlot([this](int iIndex) {
                if (iIndex < 0 || iIndex == fGrid.Category()) return;
                fGrid.SetCategory(iIndex);
                Redraw();
            }));
    connect(fTable, &QTableWidget::currentCellChanged, this,
            [this](int iRow, int iColumn, int, int) { CellFocused(iRow, iColumn); });
    connect(fTable, &QTableWidget::cellDoubleClicked, this, [this](int, int iColumn) {
        if (iColumn >= 1) accept();
    });

    Redraw();
    // Must follow the connections: the move of the current cell has to reach CellFocused, which
    // highlights the hour.
    FocusSlot();
    resize(900, 660);
}

// Puts the table's current cell on the grid's selected slot if the shown week contains it. Dates
// count in days and the end is exclusive, so a slot exactly seven days after WeekStart belongs to
// the next week and moves nothing.
void TDBSelectPlaylistForm::FocusSlot() {
    const TDateTime slot = fGrid.SelectedSlot();
    if (slot < fGrid.WeekStart() || slot >= fGrid.WeekStart() + 7) return;
    // setCurrentCell fires currentCellChanged for moves made in code too. The flag keeps
    // CellFocused from handing the slot straight back to the grid; the hour is still highlighted.
    fRedrawing = true;
    fTable->setCurrentCell(DecodeDateTime(slot).Hour, ISOWeekday(slot));
    fRedrawing = false;
}

// Highlights the hour of the new current cell and, for moves not made by FocusSlot, selects the
// slot in the grid. A row of -1 means that the table has no current cell.
void TDBSelectPlaylistForm::CellFocused(int iRow, int iColumn) {
    if (iRow < 0) return;
    if (iColumn < 1) {
        // The focus rests on the day columns only.
        fTable->setCurrentCell(iRow, 1);
        // The move to column 1 has already run this method again, nested, with the right column,
        // so nothing is left to do here.
        return;
    }
    // The selected hour's cell in the hour column stands out.
    for (int hour = 0; hour < 24; ++hour) {
        QTableWidgetItem* header = fTable->item(hour, 0);
        header->setBackground(palette().color(hour == iRow ? QPalette::Highlight : QPalette::Button));
        header->setForeground(palette().color(hour == iRow ? QPalette::HighlightedText : QPalette::ButtonText));
    }
    // The grid takes day before hour, the reverse of the table's row and column.
    if (!fRedrawing) fGrid.SelectCell(iColumn, iRow);
}

// Copies the captions and the 7 x 24 = 168 counts from fGrid into the existing items. The current
// cell is not touched, so the focus stays where it was.
void TDBSelectPlaylistForm::Redraw() {
    fWeek->setText(Text(fGrid.WeekCaption()));
    QStringList headers{QString()};
    for (int day = 1; day <= 7; ++day) headers << Text(fGrid.DayCaption(day));
    fTable->setHorizontalHeaderLabels(headers);
    const QIcon warning = ImageIcon(kWarningImage);
    const QIcon ok = ImageIcon(kOkImage);
    for (int day = 1; day <= 7; ++day)
        for (int hour = 0; hour < 24; ++hour) {
            // The table is addressed by hour and day, the grid by day and hour: 14:00 on the
            // second day is item(14, 2) but Cell(2, 14).
            QTableWidgetItem* cell = fTable->item(hour, day);
            const TPlaylistWeekCell& counts = fGrid.Cell(day, hour);
            if (counts.Count > 0) {
                cell->setBackground(RGBColor(kPlaylistSlotColor));
                // The light green is the same under every palette, so the text needs a fixed dark
                // colour to stay legible with a dark theme.
                cell->setForeground(QColor(Qt::black));
                cell->setText(Text(FormatPlaylistDuration(counts.Duration)));
                cell->setIcon(fGrid.IsShort(day, hour) ? warning : ok);
            } else {
                // The item may still carry the time and icon of another week or category or of a
                // playlist just deleted, so both are cleared.
                cell->setBackground(RGBColor(kEmptySlotColor));
                cell->setText(QString());
                cell->setIcon(QIcon());
            }
        }
}

// If MoveWeek throws, Redraw is skipped and the table keeps the week it showed.
void TDBSelectPlaylistForm::PreviousWeek() {
    fGrid.MoveWeek(-1);
    Redraw();
}

void TDBSelectPlaylistForm::NextWeek() {
    fGrid.MoveWeek(1);
    Redraw();
}

// Common path of the three deletions: iDelete points to a member function of the grid, called on
// fGrid after the user has agreed. When it throws, the message is shown and the table keeps its
// former picture.
void TDBSelectPlaylistForm::RunDelete(const std::string& iQuestion, void (TPlaylistWeekGrid::*iDelete)()) {
    if (!fGrid.CanDelete() || !ConfirmYesNo(iQuestion, false)) return;
    try {
        (fGrid.*iDelete)();
    } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
        return;
    }
    Redraw();
}

// The question is composed before RunDelete checks CanDelete, since arguments are evaluated first.
void TDBSelectPlaylistForm::DeletePlaylist() {
    RunDelete(fGrid.DeleteSlotQuestion(), &TPlaylistWeekGrid::DeleteSlot);
}

void TDBSelectPlaylistForm::DeleteDay() {
    RunDelete(fGrid.DeleteDayQuestion(), &TPlaylistWeekGrid::DeleteDay);
}

void TDBSelectPlaylistForm::DeleteWeek() {
    RunDelete(_(kDeleteWeekQuestion), &TPlaylistWeekGrid::DeleteWeek);
}

// Returns the chosen slot and category, or nullopt when the week could not be read or the dialog
// was cancelled.
std::optional<TSelectedPlaylistSlot> ExecuteSelectPlaylistDialog(QWidget* owner, IKorvandiDB& db, TDateTime slot,
                                                                 int category) {
    TFormPtr<TDBSelectPlaylistForm> dialog;
    try {
        dialog.reset(new TDBSelectPlaylistForm(owner, slot, category, db, InstanceOfDatabase(db)));
    } catch (const std::exception& e) {
        // The week could not be read: the database's own message.
        ShowErrorMessage(e.what());
        return std::nullopt;
    }
    if (RunModal(*dialog) != QDialog::Accepted) return std::nullopt;
    // The form is still held by dialog after the modal run, so the grid can be asked for the
    // choice.
    return TSelectedPlaylistSlot{dialog->Grid().SelectedSlot(), dialog->Grid().Category()};
}

} // namespace korvandi
