#pragma once

// The system log: a view of the logger's entries with time, icon and message,
// filtered by category, and the window around it with Clear and a filter menu.

#include <QAction>

#include <vector>

#include "core/base/enums_system.h"
#include "core/object/log_entry.h"
#include "gui/form_base.h"
#include "gui/list_tree_view.h"

class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class QWidget;

namespace korvandi {

class ILogger;

inline constexpr TLogCategories kDefaultLogCategoryFilter = {lcInfo, lcError, lcWarning, lcStatus, lcUnknown};

// One 16-pixel picture per log category, in category order ("logicon_info" ...).
const std::vector<QImage>& LogIcons();

class TSystemLogTreeView : public TBaseListTreeView {
    Q_OBJECT
public:
    TSystemLogTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance);
    ~TSystemLogTreeView() override;

    TLogCategories GetCategoryFilter() const { return fCategoryFilter; }
    // Shows exactly the rows whose category is in iCategories.
    void SetCategoryFilter(TLogCategories iCategories);

    QAction* CopyAction() { return fCopyAction; }
    // The selected entries as text lines, oldest first, to the clipboard.
    void CopySelection();

    QString GetNodeText(TListTreeNode* iNode, int iColumn) override;
    QVariant GetNodeImage(TListTreeNode* iNode, int iColumn) override;
    int CompareNodes(TListTreeNode* iA, TListTreeNode* iB, int iColumn) override;
    void SetNodeData(TListTreeNode* iNode, const TRef<IInterface>& iItem,
                     const TRef<IInterface>& iMetadata) override;

protected:
    void UpdateEditCommands() override;

private:
    // "Copy" and a separator before the base's "Delete".
    void AddCopyCommand();
    static TRef<ILogEntry> EntryOf(TListTreeNode* iNode);

    TLogCategories fCategoryFilter = kDefaultLogCategoryFilter;
    QAction* fCopyAction = nullptr;
};

// The system log window. It is a window of its own with its own taskbar
// button, never kept above iOwner, and is freed with iOwner.
class TSystemLogViewerForm : public TBaseInstanceForm {
    Q_OBJECT
public:
    static const TClass Class;
    TSystemLogViewerForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    ~TSystemLogViewerForm() override;

    TSystemLogTreeView* View() const { return fView; }
    QAction* ClearAction() const { return fClearAction; }
    QMenu* ViewMenu() const { return fViewMenu; }
    QWidget* ModalButtons() const { return fModalButtons; }
    QPushButton* CloseButton() const { return fCloseButton; }

    // Clear: asks, then empties the logger's entry list on Yes.
    void ClearExecute();
    // Checks the filter menu's items from the view's filter.
    void ViewMenuPopup();

protected:
    void showEvent(QShowEvent* iEvent) override;

private:
    QToolBar* fToolBar = nullptr;
    QAction* fClearAction = nullptr;
    QToolButton* fFilterButton = nullptr;
    QMenu* fViewMenu = nullptr;
    QWidget* fTreePanel = nullptr;
    QWidget* fModalButtons = nullptr;
    QPushButton* fCloseButton = nullptr;
    TSystemLogTreeView* fView = nullptr;
};

// A main window's system log: shown as a window of its own without the
// Close button, or hidden again when it is shown.
void ToggleSystemLogViewer(TSystemLogViewerForm& iViewer);
// A new system log window shown modally, with its Close button, until the
// user closes it; answers its result.
int ShowSystemLogViewerModal(QWidget* iOwner, const TRef<IInstanceData>& iInstance);

} // namespace korvandi
