/*
 * Shows a week of template assignments as a table and lets the user change it. The constructor
 * loads fGrid and builds the tabs, table and pop-up menu from it. AssignSelection and ImportClick
 * change fGrid first and then call Redraw, which copies the current category into the cells; the
 * cells are never read back. Changes stay in fGrid until OkClick saves them, so Cancel drops them.
 */
#include "dbadmin/gui/dbadmin_template_grid_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "dbadmin/gui/template_windows_support.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

// In pixels; SizeColumns takes this off the width before sharing the rest among the days.
constexpr int kHourColumnWidth = 60;
// The position is the table column: 0 is the hour label, 1 Monday, 7 Sunday. The same numbers go
// to fGrid as days, so the order must not change.
constexpr const char* kDayNames[] = {"Hour",     "Monday", "Tuesday",  "Wednesday",
                                     "Thursday", "Friday", "Saturday", "Sunday"};

// Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xFF8000 gives 255, 128, 0. Higher
// bits are ignored.
QColor RGBColor(uint32_t iRGB) {
    return QColor((iRGB >> 16) & 0xFF, (iRGB >> 8) & 0xFF, iRGB & 0xFF);
}

} // namespace

const TDBAdminTemplateGridForm::TClass TDBAdminTemplateGridForm::Class("TDBAdminTemplateGridForm");

// Keeps a plain reference to the database, which OkClick uses again for saving, so the database
// must outlive the form.
TDBAdminTemplateGridForm::TDBAdminTemplateGridForm(QWidget* iOwner, IKorvandiDB& iDatabase,
                                                   const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(Class, iOwner, iInstance), fDatabase(iDatabase) {
    setObjectName("TDBAdminTemplateGridForm");
    // Resized from the border; a grip in the corner would cover the buttons.
    setSizeGripEnabled(false);
    setWindowTitle(Translated(kTemplateAssignmentsCaption));
    // Comes before the widgets because the tabs, the menu entries and the right to edit are all
    // read from the loaded grid.
    fGrid.Load(iDatabase);

    auto* layout = new QVBoxLayout(this);
    fTabs = new QTabBar;
    fTabs->setObjectName("tcCategory");
    fTabs->setExpanding(false);
    // Tabs are added in the order of the categories, so a tab's index can serve as the category
    // index in the handler below. With a single category the bar stays empty and hidden.
    if (fGrid.CategoryCount() > 1)
        for (const std::string& name : fGrid.Categories()) fTabs->addTab(Text(name));
    fTabs->setVisible(fGrid.CategoryCount() > 1);
    layout->addWidget(fTabs);

    fTable = new QTableWidget(24, 8);
    fTable->setObjectName("sgGrid");
    QStringList headers;
    for (const char* name : kDayNames) headers << Translated(name);
    fTable->setHorizontalHeaderLabels(headers);
    fTable->verticalHeader()->hide();
    fTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fTable->setSelectionMode(QAbstractItemView::ContiguousSelection);
    fTable->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int hour = 0; hour < 24; ++hour) {
        auto* header = new QTableWidgetItem(QString::number(hour));
        // Not selectable, unlike the day cells, so the hour label cannot be picked as a slot.
        header->setFlags(Qt::ItemIsEnabled);
        header->setBackground(palette().color(QPalette::Button));
        fTable->setItem(hour, 0, header);
        for (int day = 1; day <= 7; ++day) {
            // Every day cell gets its item once here; Redraw relies on that and uses item()
            // without a null check.
            auto* cell = new QTableWidgetItem;
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            fTable->setItem(hour, day, cell);
        }
    }
    layout->addWidget(fTable, 1);

    fChangeMenu = new QMenu(this);
    fChangeMenu->setObjectName("mnuChange");
    fClear = fChangeMenu->addAction(Translated("Clear"));
    fClear->setObjectName("mnuClear");
    // Clearing is an assignment of template 0, so it takes the same path as the template entries
    // below.
    connect(fClear, &QAction::triggered, this, GuardedSlot([this](bool) { AssignSelection(0); }));
    fChangeMenu->addSeparator();
    for (const TAssignableTemplate& entry : fGrid.Templates()) {
        QAction* item = fChangeMenu->addAction(Text(entry.Name));
        item->setData(entry.ID);
        item->setEnabled(fGrid.CanEdit());
        // Captured by value, so the action does not depend on the loop's entry when it is
        // triggered later.
        const int32_t id = entry.ID;
        connect(item, &QAction::triggered, this, GuardedSlot([this, id](bool) { AssignSelection(id); }));
    }
    fClear->setEnabled(fGrid.CanEdit());
    // The position arrives in the coordinates of the table's viewport, not of the table with its
    // header, so it has to be mapped from the viewport.
    connect(fTable, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& iAt) { fChangeMenu->popup(fTable->viewport()->mapToGlobal(iAt)); });

    fHint = new QLabel(Translated(kTemplateGridHint));
    fHint->setObjectName("lbHint");
    fHint->setWordWrap(true);
    layout->addWidget(fHint);

    auto* buttons = new QHBoxLayout;
    fImport = new QPushButton(Translated("Import..."));
    fImport->setObjectName("btImport");
    fExport = new QPushButton(Translated("Export..."));
    fExport->setObjectName("btExport");
    fOk = new QPushButton(Translated("OK"));
    fOk->setObjectName("btOK");
    fOk->setEnabled(fGrid.CanEdit());
    fCancel = new QPushButton(Translated("Cancel"));
    fCancel->setObjectName("btCancel");
    buttons->addWidget(fImport);
    buttons->addWidget(fExport);
    buttons->addStretch();
    buttons->addWidget(fOk);
    buttons->addWidget(fCancel);
    layout->addLayout(buttons);

    connect(fImport, &QPushButton::clicked, this, GuardedSlot([this](bool) { ImportClick(); }));
    connect(fExport, &QPushButton::clicked, this, GuardedSlot([this](bool) { ExportClick(); }));
    connect(fOk, &QPushButton::clicked, this, GuardedSlot([this](bool) { OkClick(); }));
    connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after the tabs were added, because adding the first tab already emits
    // currentChanged. The first drawing is the explicit Redraw below.
    connect(fTabs, &QTabBar::currentChanged, this, [this](int iIndex) {
        fGrid.SetCurrentCategory(iIndex);
        Redraw();
    });

    resize(900, 640);
    Redraw();
    SizeColumns();
}

// Sets text, colour and tip of all 7 x 24 = 168 day cells, also for slots without a template, so
// nothing of the previously shown category or assignment remains.
void TDBAdminTemplateGridForm::Redraw() {
    const int category = fGrid.CurrentCategory();
    for (int day = 1; day <= 7; ++day)
        for (int hour = 0; hour < 24; ++hour) {
            QTableWidgetItem* cell = fTable->item(hour, day);
            // Null when the slot's ID matches no assignable template; the cell is then shown
            // empty.
            const TAssignableTemplate* entry = fGrid.FindTemplate(fGrid.Get(category, day, hour));
            cell->setText(entry ? Text(entry->Name) : QString());
            cell->setForeground(entry ? QBrush(RGBColor(entry->Color)) : QBrush());
            cell->setToolTip(entry ? Text(entry->Name) : QString());
        }
}

// The right to edit is tested here too, since the method is public and can be called without the
// disabled menu entries.
void TDBAdminTemplateGridForm::AssignSelection(int32_t iTemplate) {
    if (!fGrid.CanEdit()) return;
    // Columns and rows are passed on directly as days and hours. Columns 0 to 2 with rows 6 to 9
    // fill Monday and Tuesday from hour 6 to hour 9, the max() keeping the hour column out.
    // Without a selection nothing is filled.
    for (const QTableWidgetSelectionRange& range : fTable->selectedRanges())
        fGrid.Fill(std::max(1, range.leftColumn()), range.rightColumn(), range.topRow(), range.bottomRow(),
                   iTemplate);
    Redraw();
}

void TDBAdminTemplateGridForm::ExportClick() {
    TFileDialogRequest request;
    request.Filter = _(kAssignmentExportFilter);
    request.DefaultExtensions = {"xml"};
    request.Save = true;
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return;
    try {
        // Writes the grid as it is in memory, so assignments changed but not yet saved with OK are
        // included.
        fGrid.Export(answer->Files.front());
    } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
    }
}

void TDBAdminTemplateGridForm::ImportClick() {
    TFileDialogRequest request;
    request.Filter = _(kAssignmentImportFilter);
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (!answer || answer->Files.empty()) return;
    bool missing = false;
    try {
        // Changes only the grid in memory; the database sees the imported week after OK. The
        // result tells whether assigned templates were missing, which is reported after Redraw so
        // that the table already shows the import.
        missing = fGrid.Import(answer->Files.front());
    } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
        return;
    }
    Redraw();
    if (missing) ShowErrorMessage(_(kMissingAssignedTemplates));
}

void TDBAdminTemplateGridForm::OkClick() {
    // Repeats the test behind the disabled button, as the method can also be called directly.
    if (!fGrid.CanEdit()) return;
    try {
        fGrid.Save(fDatabase);
    } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
        return;
    }
    accept();
}

// Shares the width left beside the hour column equally among the seven days. The scroll bar's
// width is always taken off, shown or not. A viewport of 876 with a bar of 16 leaves 800, so 114
// per day and 2 pixels over. Below 40 per day the columns stop shrinking and the table scrolls
// sideways.
void TDBAdminTemplateGridForm::SizeColumns() {
    fTable->setColumnWidth(0, kHourColumnWidth);
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int rest = fTable->viewport()->width() - kHourColumnWidth - scrollBar;
    const int day = std::max(40, rest / 7);
    for (int column = 1; column <= 7; ++column) fTable->setColumnWidth(column, day);
}

// The header's sections are fixed, so Qt does not stretch them; the widths have to be worked out
// again at each new size.
void TDBAdminTemplateGridForm::resizeEvent(QResizeEvent* iEvent) {
    TBaseInstanceForm::resizeEvent(iEvent);
    SizeColumns();
}

// The constructor set the widths before the dialog was on screen, so they are worked out again
// once it is shown.
void TDBAdminTemplateGridForm::showEvent(QShowEvent* iEvent) {
    TBaseInstanceForm::showEvent(iEvent);
    SizeColumns();
}

void ExecuteTemplateAssignmentDialog(QWidget* owner, IKorvandiDB& db) {
    TFormPtr<TDBAdminTemplateGridForm> dialog;
    // Only the construction is guarded, because that is where the grid is loaded; the dialog runs
    // after the try block.
    try {
        dialog.reset(new TDBAdminTemplateGridForm(owner, db, InstanceOfDatabase(db)));
    } catch (const std::exception& e) {
        // The grid could not be read: the database's own message.
        ShowErrorMessage(e.what());
        return;
    }
    RunModal(*dialog);
}

} // namespace korvandi
