#pragma once

// The action list editor: the panel through which every action list is
// edited (a container action's nested list, an item's start and stop
// actions, the standard action lists, an event's actions). It is embedded in
// its host and works directly on the list it is given: a host that offers
// Cancel gives it a copy.
//
// The view keeps a copy of each row's text (the action's title, else its
// caption), taken when the row is made and when the action reports a change,
// so painting never waits for an action that is running.

#include <vector>

#include <QImage>

#include "core/contracts/playout_contracts.h"
#include "gui/list_config_page.h"
#include "gui/persistent_list_tree_view.h"

class QAction;
class QToolButton;

namespace korvandi {

inline constexpr const char* kActionColumnCaption = "Action";
inline constexpr const char* kActionListFilterName = "Korvandi Action List";
inline constexpr const char* kLoadActionListTitle = "Load Action List";
inline constexpr const char* kSaveActionListTitle = "Save Action List";

// The editor's toolbar pictures: those of the list page family, then open
// and save; made on first use and kept for the program's life.
const std::vector<QImage>& ActionListEditorImages();

class TActionListTreeView : public TPersistentListTreeView {
    Q_OBJECT
public:
    TActionListTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance);

    TRef<IActionList> ActionList() const { return fActionList; }

    // The action's title, or its caption when the title is empty.
    QString GetNodeText(TListTreeNode* iNode, int iColumn) override;
    // Every row may be renamed in place: the text becomes the title, so an
    // empty text brings the caption back.
    bool CanEditNode(TListTreeNode* iNode, int iColumn) override;
    void NodeTextEdited(TListTreeNode* iNode, int iColumn, const QString& iText) override;
    void SetNodeData(TListTreeNode* iNode, const TRef<IInterface>& iItem,
                     const TRef<IInterface>& iMetadata) override;

protected:
    void AssignList(const TRef<IBaseList>& iList) override;
    void ItemChanged(const TRef<IInterface>& iItem, TListTreeNode* iNode) override;

private:
    // Copies what the row shows from its action.
    static void CopyNodeText(TListTreeNode& iNode);

    TRef<IActionList> fActionList;
};

class TEditActionListForm : public TBaseListConfigPageForm {
    Q_OBJECT
public:
    static const TBaseConfigPageForm::TClass Class;

    // The embeddable page with every action class of the factory in its Add
    // menu, showing no list.
    TEditActionListForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    // Shows the list and edits it from now on; none detaches the editor.
    void SetActionList(const TRef<IActionList>& iList);
    TRef<IActionList> GetActionList() const { return fActionList; }
    TActionListTreeView* ActionListView() const { return fView; }

    QAction* LoadAction() const { return fLoadAction; }
    QAction* SaveAction() const { return fSaveAction; }

    // Load and Save are enabled exactly while the view shows a list.
    void alToolbarUpdate() override;
    // Replaces the list's content by a chosen action list document.
    void acLoadExecute();
    // Writes the list to a chosen action list document.
    void acSaveExecute();

private:
    TActionListTreeView* fView = nullptr;
    TRef<IActionList> fActionList;
    QAction* fLoadAction = nullptr;
    QAction* fSaveAction = nullptr;

protected:
    // For a page of its own class built on the editor.
    TEditActionListForm(const TBaseConfigPageForm::TClass& iClass, QWidget* iOwner,
                        const TRef<IInstanceData>& iInstance);
};

} // namespace korvandi
