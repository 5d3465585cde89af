#pragma once

// "Hour Template Assignments": the week grid of one playlist category at a
// time (tabs when the connection has several), each hour showing the name of
// the template assigned to it in the template's colour. Templates are
// assigned to or cleared from the selected hours through the grid's pop-up
// menu; one category's week is exported to and imported from an XML file;
// OK writes every category of the station in one transaction.

#include "database/korvandi_db.h"
#include "dbadmin/template_assignment_grid.h"
#include "gui/form_base.h"

class QAction;
class QLabel;
class QMenu;
class QTabBar;
class QTableWidget;

namespace korvandi {

inline constexpr const char* kTemplateAssignmentsCaption = "Hour Template Assignments";
inline constexpr const char* kTemplateGridHint =
    "To change an assignment, select one or more slots and then right-click your selection.";
inline constexpr const char* kAssignmentExportFilter = "XML File (*.xml)|*.xml";
inline constexpr const char* kAssignmentImportFilter = "XML file (*.xml)|*.xml|All files|*.*";

class TDBAdminTemplateGridForm final : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;

    // Loads the grid; a database failure goes to the caller.
    TDBAdminTemplateGridForm(QWidget* iOwner, IKorvandiDB& iDatabase, const TRef<IInstanceData>& iInstance);

    // Writes the template (0: none) into the selected day cells.
    void AssignSelection(int32_t iTemplate);
    void ImportClick();
    void ExportClick();
    // Saves and closes; a failure is shown and the dialog stays open.
    void OkClick();
    // Shows the current category's week.
    void Redraw();

    const TTemplateAssignmentGrid& Grid() const { return fGrid; }
    QTabBar* CategoryTabs() const { return fTabs; }
    QTableWidget* GridView() const { return fTable; }
    QMenu* ChangeMenu() const { return fChangeMenu; }
    QAction* ClearAction() const { return fClear; }
    QPushButton* ImportButton() const { return fImport; }
    QPushButton* ExportButton() const { return fExport; }
    QPushButton* OkButton() const { return fOk; }
    QPushButton* CancelButton() const { return fCancel; }

protected:
    void resizeEvent(QResizeEvent* iEvent) override;
    void showEvent(QShowEvent* iEvent) override;

private:
    void SizeColumns();

    IKorvandiDB& fDatabase;
    TTemplateAssignmentGrid fGrid;
    QTabBar* fTabs;
    QTableWidget* fTable;
    QMenu* fChangeMenu;
    QAction* fClear;
    QLabel* fHint;
    QPushButton* fImport;
    QPushButton* fExport;
    QPushButton* fOk;
    QPushButton* fCancel;
};

} // namespace korvandi
