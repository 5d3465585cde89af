#pragma once

// The "Event Scheduler" dialog over the event list of one on-air playlist:
// a sorted view of the events with their next and last execution, and the
// commands to clear, load, save, add, edit, delete and run them. The
// on-air windows open it through playout/gui/event_scheduler_hook.h, which
// RegisterConfigGuiLibrary installs.
//
// The view keeps a copy of what each row shows, taken when the row is made
// and when its event reports a change, so painting never waits for the list
// while its thread fires an event.

#include <vector>

#include <QDialog>

#include "core/contracts/playout_contracts.h"
#include "gui/persistent_list_tree_view.h"

class QAction;
class QToolBar;

namespace korvandi {

inline constexpr const char* kEventSchedulerCaption = "Event Scheduler";
inline constexpr const char* kEventListFilterName = "Korvandi Event List";
inline constexpr const char* kEventListFileExtension = "kve";

class TEventListView : public TPersistentListTreeView {
    Q_OBJECT
public:
    enum TColumn { ecNextExecution, ecLastExecution, ecDescription, ecActions };

    // Sorted by the next execution, ascending, until the header says otherwise.
    TEventListView(QWidget* iOwner, TRef<IInstanceData> iInstance);

    QString GetNodeText(TListTreeNode* iNode, int iColumn) override;
    // Events without a next execution (or never executed) before the others,
    // then by time; the texts in natural order regardless of case.
    int CompareNodes(TListTreeNode* iA, TListTreeNode* iB, int iColumn) override;
    void SetNodeData(TListTreeNode* iNode, const TRef<IInterface>& iItem,
                     const TRef<IInterface>& iMetadata) override;

    // The selected events in row order.
    std::vector<TRef<IEventListItem>> SelectedEvents();

protected:
    // A changed event is copied again and takes its place in the order.
    void ItemChanged(const TRef<IInterface>& iItem, TListTreeNode* iNode) override;

private:
    static void CopyNode(TListTreeNode& iNode);
};

class TEditEventListForm : public QDialog {
    Q_OBJECT
public:
    // The actions of the events run for playlist iPlaylist (from 0).
    TEditEventListForm(QWidget* iOwner, int iPlaylist, const TRef<IEventList>& iList,
                       const TRef<IInstanceData>& iInstance);

    int Playlist() const { return fPlaylist; }
    TEventListView* View() const { return fView; }
    QToolBar* ToolBar() const { return fToolBar; }
    QAction* NewAction() const { return fNew; }
    QAction* OpenAction() const { return fOpen; }
    QAction* SaveAction() const { return fSave; }
    QAction* AddEventAction() const { return fAdd; }
    QAction* EditAction() const { return fEdit; }
    QAction* DeleteAction() const { return fDelete; }
    QAction* RunAction() const { return fRun; }

    // Clears the list after asking, when it is not empty.
    void acNewExecute();
    void acOpenExecute();
    void acSaveExecute();
    // A new event, added once its editor closes with OK.
    void acAddExecute();
    // The editor on the first selected event.
    void acEditExecute();
    void acDeleteExecute();
    // Runs the actions of the first selected event now, after asking.
    void acRunExecute();
    // Edit, Delete and Run are enabled while a row is selected.
    void UpdateCommands();

private:
    // Runs the modal editor on the event; true when it closed with OK.
    bool EditEvent(const TRef<IEventListItem>& iEvent);

    int fPlaylist;
    TRef<IEventList> fList;
    TRef<IInstanceData> fInstance;
    TEventListView* fView = nullptr;
    QToolBar* fToolBar = nullptr;
    QAction* fNew = nullptr;
    QAction* fOpen = nullptr;
    QAction* fSave = nullptr;
    QAction* fAdd = nullptr;
    QAction* fEdit = nullptr;
    QAction* fDelete = nullptr;
    QAction* fRun = nullptr;
};

// Enters the dialog as the one the on-air windows open.
void InstallEventSchedulerDialog();

} // namespace korvandi
