#pragma once

// The configuration page of a list of objects (remotes, log back ends,
// databases, encoders...): a toolbar with Add, Remove and Configure above a
// list tree view. A page class makes its view with the page as owner and
// hands it over with the classes the user may add:
//
//   TRemotesPage::TRemotesPage(const TClass& c, QWidget* o, const TRef<IInstanceData>& i, bool r)
//       : TBaseListConfigPageForm(c, o, i, r) {
//       auto* view = new TConfigObjectListTreeView(this, i, r);
//       view->SetList(remotes);
//       FormCreate(view, i->GetFactory()->GetClasses(IRemoteControl::IID));
//   }
//
// Adding creates an object of the chosen class and runs its configuration
// dialog (FindConfigForm); the object joins the list only when the dialog
// was confirmed, or at once when no dialog edits it.

#include <vector>

#include <QImage>

#include "core/object/factory.h"
#include "gui/form_base.h"

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

namespace korvandi {

class TBaseListTreeView;

inline constexpr const char* kRemoveSelectedItemsText = "Remove selected items?";

// The page family's toolbar pictures (add, remove, configure), 16 pixels,
// made on first use and kept for the program's life.
const std::vector<QImage>& ListConfigPageImages();

class TBaseListConfigPageForm : public TBaseConfigPageForm {
    Q_OBJECT
public:
    TBaseListConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                            bool iRuntime);
    // Frees the view first, while the commands it updates are whole.
    ~TBaseListConfigPageForm() override;

    TBaseListTreeView* ListView() const { return fListView; }
    const TFactoryClassList& FactoryClasses() const { return fFactoryClasses; }

    QToolBar* ToolBar() const { return fToolBar; }
    QToolButton* AddButton() const { return fAddButton; }
    QMenu* AddMenu() const { return fAddMenu; }
    QAction* AddAction() const { return fAddAction; }
    QAction* RemoveAction() const { return fRemoveAction; }
    QAction* ConfigureAction() const { return fConfigureAction; }
    QWidget* TreePanel() const { return fTreePanel; }

    // Adds the object to the view's list, through its configuration dialog
    // when one edits it (only when the dialog is confirmed).
    virtual void AddItem(const TRef<IInterface>& iObject);
    // Runs the configuration dialog of the focused item when it is selected.
    virtual void ConfigureSelected();
    // A double click in a row.
    virtual void ItemDblClick();

    // Add: with one class, creates it and adds it; otherwise drops the menu down.
    void acAddExecute();
    // Remove: asks, then deletes the selection from the list.
    void acRemoveExecute();
    void acConfigureExecute();
    // Remove and Configure are enabled when the view shows a list and has a focused row.
    virtual void alToolbarUpdate();

protected:
    // Puts iListView (made with the page as owner) into the page and builds
    // the Add command over iFactoryClasses: disabled without a class, a plain
    // button with one, a menu with more (classes with a category in a
    // sub-menu of that name). iConfigParameter goes to the dialogs unread.
    void FormCreate(TBaseListTreeView* iListView, TFactoryClassList iFactoryClasses,
                    void* iConfigParameter = nullptr);

private:
    void CreateAndAdd(const TRef<IFactoryClass>& iClass);

    TBaseListTreeView* fListView = nullptr;
    TFactoryClassList fFactoryClasses;
    void* fConfigParameter = nullptr;
    QToolBar* fToolBar;
    QToolButton* fAddButton;
    QMenu* fAddMenu;
    QAction* fAddAction;
    QAction* fRemoveAction;
    QAction* fConfigureAction;
    QWidget* fTreePanel;
};

} // namespace korvandi
