/*
 * Runs a page that edits a list through a toolbar and a tree view. The constructor builds the
 * toolbar and an empty panel, and FormCreate later puts the view into that panel and shapes the
 * Add command to the number of classes given. Whichever way a class is chosen, CreateAndAdd makes
 * the object and AddItem decides whether it joins the view's list. Signals of the view's selection
 * and model lead back to alToolbarUpdate, so the Remove and Configure commands follow the view
 * without being set by the code that changes rows.
 */
#include "gui/list_config_page.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "core/object/base_list.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/list_tree_view.h"
#include "gui/window_helpers.h"

namespace korvandi {

namespace {

// The values index the images of ListConfigPageImages, so their order must match the order of the
// names there.
enum TListPageImage { liAdd, liRemove, liConfigure };

QIcon PageIcon(TListPageImage iImage) {
    const auto& images = ListConfigPageImages();
    // An image list shorter than the enum gives an empty icon instead of a read past its end.
    return size_t(iImage) < images.size() ? QIcon(QPixmap::fromImage(images[iImage])) : QIcon();
}

} // namespace

const std::vector<QImage>& ListConfigPageImages() {
    static const std::vector<QImage> images =
        CreatePNGImageList(16, nullptr,
                           {"nuvola__16x16__actions__edit_add", "nuvola__16x16__actions__editdelete",
                            "nuvola__16x16__actions__pencil"});
    return images;
}

TBaseListConfigPageForm::TBaseListConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                 const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    // The page shows its host's background.
    setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    fToolBar = new QToolBar(MainPanel());
    fToolBar->setObjectName("tbToolbar");
    fToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fToolBar->setIconSize(QSize(16, 16));

    fAddAction = new QAction(PageIcon(liAdd), QString::fromStdString(_("Add...")), this);
    fAddAction->setObjectName("acAdd");
    connect(fAddAction, &QAction::triggered, this, GuardedSlot([this](bool) { acAddExecute(); }));
    fAddMenu = new QMenu(this);
    fAddMenu->setObjectName("mnuAdd");
    fAddButton = new QToolButton(fToolBar);
    fAddButton->setObjectName("btnAdd");
    fAddButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button takes its text, icon and enabled state from the action, so enabling or disabling
    // fAddAction is enough to change both.
    fAddButton->setDefaultAction(fAddAction);
    fToolBar->addWidget(fAddButton);

    fRemoveAction = fToolBar->addAction(PageIcon(liRemove), QString::fromStdString(_("Remove")));
    fRemoveAction->setObjectName("acRemove");
    connect(fRemoveAction, &QAction::triggered, this, GuardedSlot([this](bool) { acRemoveExecute(); }));
    fConfigureAction = fToolBar->addAction(PageIcon(liConfigure), QString::fromStdString(_("Configure")));
    fConfigureAction->setObjectName("acConfigure");
    connect(fConfigureAction, &QAction::triggered, this, GuardedSlot([this](bool) { acConfigureExecute(); }));
    layout->addWidget(fToolBar);

    fTreePanel = new QWidget(MainPanel());
    fTreePanel->setObjectName("pnlTreeView");
    auto* treeLayout = new QVBoxLayout(fTreePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the panel the spare height, while the toolbar keeps its own.
    layout->addWidget(fTreePanel, 1);
    // There is no view yet, so Remove and Configure start disabled. The call must come after both
    // actions are made; being in a constructor, it runs this class's version even when a derived
    // class overrides it.
    alToolbarUpdate();
}

TBaseListConfigPageForm::~TBaseListConfigPageForm() {
    // The field is cleared before the view is deleted, so an update signalled during the deletion
    // finds no view and just disables the commands.
    delete std::exchange(fListView, nullptr);
}

void TBaseListConfigPageForm::FormCreate(TBaseListTreeView* iListView, TFactoryClassList iFactoryClasses,
                                         void* iConfigParameter) {
    fListView = iListView;
    fFactoryClasses = std::move(iFactoryClasses);
    fConfigParameter = iConfigParameter;

    if (fListView) {
        fListView->setParent(fTreePanel);
        fTreePanel->layout()->addWidget(fListView);
        connect(fListView, &QAbstractItemView::doubleClicked, this,
                GuardedSlot([this](const QModelIndex&) { ItemDblClick(); }));
        // The commands follow the focus, the selection and the rows.
        const auto update = [this] { alToolbarUpdate(); };
        // These connections belong to the selection model the view has now; one set on the view
        // later would not be followed.
        connect(fListView->selectionModel(), &QItemSelectionModel::currentChanged, this, update);
        connect(fListView->selectionModel(), &QItemSelectionModel::selectionChanged, this, update);
        connect(&fListView->Model(), &QAbstractItemModel::rowsRemoved, this, update);
        connect(&fListView->Model(), &QAbstractItemModel::rowsInserted, this, update);
        connect(&fListView->Model(), &QAbstractItemModel::modelReset, this, update);
    }

    fAddMenu->clear();
    fAddAction->setEnabled(!fFactoryClasses.empty());
    if (fFactoryClasses.size() > 1) {
        // Sub-menus first, one per category, in the order the classes name them.
        for (const TRef<IFactoryClass>& factoryClass : fFactoryClasses) {
            const QString category = QString::fromStdString(factoryClass->GetClassCategory());
            if (category.isEmpty()) continue;
            const QList<QAction*> items = fAddMenu->actions();
            const bool exists = std::any_of(items.begin(), items.end(), [&](QAction* iItem) {
                return iItem->menu() && iItem->text() == category;
            });
            if (exists) continue;
            QMenu* sub = fAddMenu->addMenu(category);
            // Sub-menu entries carry -1, while class entries carry their index in fFactoryClasses.
            // For categories "A", none, "A" the first pass makes one sub-menu "A"; the second puts
            // classes 0 and 2 into it and class 1 below it in the top level.
            sub->menuAction()->setData(-1);
        }
        for (size_t i = 0; i < fFactoryClasses.size(); ++i) {
            const TRef<IFactoryClass> factoryClass = fFactoryClasses[i];
            const QString category = QString::fromStdString(factoryClass->GetClassCategory());
            // Under its category's sub-menu, else in the top level of the menu.
            QMenu* target = fAddMenu;
            // Testing for a menu first keeps a plain entry whose description equals the category
            // from being taken for the sub-menu.
            if (!category.isEmpty())
                for (QAction* item : fAddMenu->actions())
                    if (item->menu() && item->text() == category) target = item->menu();
            QAction* item = new QAction(QString::fromStdString(factoryClass->GetClassDescription()), target);
            item->setData(static_cast<int>(i));
            target->addAction(item);
            // The slot holds its own reference to the class, so it doesn't depend on
            // fFactoryClasses staying unchanged.
            connect(item, &QAction::triggered, this,
                    GuardedSlot([this, factoryClass](bool) { CreateAndAdd(factoryClass); }));
        }
        fAddButton->setMenu(fAddMenu);
        fAddButton->setPopupMode(QToolButton::MenuButtonPopup);
    } else {
        // Takes off a menu that an earlier call may have set; a click then goes straight to
        // acAddExecute.
        fAddButton->setMenu(nullptr);
    }
    alToolbarUpdate();
}

void TBaseListConfigPageForm::CreateAndAdd(const TRef<IFactoryClass>& iClass) {
    AddItem(iClass->CreateInstance(Instance()));
}

void TBaseListConfigPageForm::AddItem(const TRef<IInterface>& iObject) {
    if (!iObject || !fListView) return;
    TRef<IBaseList> list = fListView->GetList();
    TRef<IConfigFormAdapter> dialog = FindConfigForm(Instance(), iObject);
    // A dialog that isn't confirmed ends here, before the list is touched, so nothing has to be
    // undone. The flag is true for a new object and false in ConfigureSelected.
    if (dialog && !dialog->Configure(Instance(), iObject, true, fConfigParameter)) return;
    if (list) list->Add(iObject);
}

void TBaseListConfigPageForm::ConfigureSelected() {
    if (!fListView) return;
    TListTreeNode* node = fListView->GetFocusedNode();
    // Focus and selection are separate: a Ctrl+click can deselect the row that keeps the focus.
    // Row counts within the parent, so the parent's index is needed to identify the row.
    if (!node ||
        !fListView->selectionModel()->isRowSelected(node->Row, fListView->Model().IndexOf(node->Parent)))
        return;
    const TRef<IInterface> item = fListView->GetNodeItem(node);
    if (!item) return;
    // The dialog's answer isn't needed, as the item is already in the list.
    if (TRef<IConfigFormAdapter> dialog = FindConfigForm(Instance(), item))
        dialog->Configure(Instance(), item, false, fConfigParameter);
}

void TBaseListConfigPageForm::ItemDblClick() {
    ConfigureSelected();
}

void TBaseListConfigPageForm::acAddExecute() {
    if (fFactoryClasses.size() == 1) {
        CreateAndAdd(fFactoryClasses.front());
    } else if (!fFactoryClasses.empty()) {
        // The menu opens at the button's lower left corner and popup returns at once; the object
        // is made later, when an entry is triggered.
        fAddMenu->popup(fAddButton->mapToGlobal(QPoint(0, fAddButton->height())));
    }
}

void TBaseListConfigPageForm::acRemoveExecute() {
    if (!fListView || !ConfirmYesNo(_(kRemoveSelectedItemsText), false)) return;
    TRef<IBaseList> removed;
    fListView->DeleteSelection(removed);
}

void TBaseListConfigPageForm::acConfigureExecute() {
    ConfigureSelected();
}

void TBaseListConfigPageForm::alToolbarUpdate() {
    // Checking the view first lets this run before FormCreate and during destruction.
    const bool focused = fListView && fListView->GetList() && fListView->GetFocusedNode();
    fConfigureAction->setEnabled(focused);
    fRemoveAction->setEnabled(focused);
}

} // namespace korvandi
