/*
 * Shows an action list as a tree of one column and lets the user rename, load and save it.
 * SetActionList hands the list to the view, whose AssignList keeps it once more as an IActionList
 * for the Load and Save commands. Each row carries its own copy of the text: CopyNodeText
 * refreshes it when a row is filled, renamed or reported as changed, and GetNodeText reads nothing
 * but that copy.
 */
#include "config_gui/action_list_editor.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QToolBar>

#include "core/base/translate.h"
#include "core/object/factory.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/modal_prompts.h"
#include "playout/built_in_actions.h"

namespace korvandi {

namespace {

// The pictures after the list page family's three.
enum TEditorImage { eiLoad = 3, eiSave = 4 };

// An image list shorter than expected gives an empty icon, so the action still appears with its
// text.
QIcon EditorIcon(TEditorImage iImage) {
    const auto& images = ActionListEditorImages();
    return size_t(iImage) < images.size() ? QIcon(QPixmap::fromImage(images[iImage])) : QIcon();
}

// The row's copy of what it shows.
struct TActionNodeData final : TListTreeNodeData {
    QString Text;
};

// "Korvandi Action List (*.kva)|*.kva|All files|*.*"
std::string ActionListFilter() {
    return _(kActionListFilterName) + " (*.kva)|*.kva|" + _(kAllFilesFilter) + kAllFilesMask;
}

} // namespace

const std::vector<QImage>& ActionListEditorImages() {
    // The two names must stay in the order of TEditorImage, whose values index the finished list:
    // fileopen lands at 3 and filesave at 4, behind the pictures passed in as the base.
    static const std::vector<QImage> images = CreatePNGImageList(
        16, &ListConfigPageImages(), {"nuvola__16x16__actions__fileopen", "nuvola__16x16__actions__filesave"});
    return images;
}

// ---- TActionListTreeView ------------------------------------------------------

TActionListTreeView::TActionListTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance)
    : TPersistentListTreeView(iOwner, std::move(iInstance)) {
    // The column has to exist before its width and resize mode are set, since Qt applies both to
    // an existing section.
    Model().SetColumns({QString::fromStdString(_(kActionColumnCaption))});
    setColumnWidth(0, 120);
    header()->setVisible(false);
    header()->setSortIndicatorShown(false);
    header()->setStretchLastSection(false);
    // Stretch makes the single column fill the view, so the width of 120 does not last once the
    // view is laid out.
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Double click configures; F2 or a click on the focused row renames.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

// A list that is not an IActionList leaves fActionList null; Load and Save then return without
// doing anything.
void TActionListTreeView::AssignList(const TRef<IBaseList>& iList) {
    TPersistentListTreeView::AssignList(iList);
    fActionList = Supports<IActionList>(iList);
}

// A row with the title "" and the caption "Play" gets the text "Play"; as soon as a title is set,
// the title wins.
void TActionListTreeView::CopyNodeText(TListTreeNode& iNode) {
    TRef<IAction> action = Supports<IAction>(iNode.Item);
    auto* data = dynamic_cast<TActionNodeData*>(iNode.Data.get());
    // Missing data, or data of another type, is replaced. The raw pointer is taken before the move
    // because the move empties fresh.
    if (!data) {
        auto fresh = std::make_unique<TActionNodeData>();
        data = fresh.get();
        iNode.Data = std::move(fresh);
    }
    // An item that is no action gets an empty text, so a reused node does not keep the text of its
    // former item.
    if (!action) {
        data->Text.clear();
        return;
    }
    std::string text = action->GetTitle();
    if (text.empty()) text = action->GetCaption();
    data->Text = QString::fromStdString(text);
}

void TActionListTreeView::SetNodeData(TListTreeNode* iNode, const TRef<IInterface>& iItem,
                                      const TRef<IInterface>& iMetadata) {
    // CopyNodeText takes the item from the node and not from iItem, so the base call has to come
    // first.
    TPersistentListTreeView::SetNodeData(iNode, iItem, iMetadata);
    CopyNodeText(*iNode);
}

// The text is renewed before the base handles the change, so whatever it reads through GetNodeText
// is already current.
void TActionListTreeView::ItemChanged(const TRef<IInterface>& iItem, TListTreeNode* iNode) {
    CopyNodeText(*iNode);
    TPersistentListTreeView::ItemChanged(iItem, iNode);
}

QString TActionListTreeView::GetNodeText(TListTreeNode* iNode, int) {
    auto* data = iNode ? dynamic_cast<TActionNodeData*>(iNode->Data.get()) : nullptr;
    return data ? data->Text : QString();
}

bool TActionListTreeView::CanEditNode(TListTreeNode* iNode, int) {
    return IsListNode(iNode) && !GetReadOnly();
}

void TActionListTreeView::NodeTextEdited(TListTreeNode* iNode, int, const QString& iText) {
    TRef<IAction> action = Supports<IAction>(iNode->Item);
    if (!action) return;
    // The text is copied again after the title is set, so clearing the title shows the caption at
    // once.
    action->SetTitle(iText.toStdString());
    CopyNodeText(*iNode);
}

// ---- TEditActionListForm ------------------------------------------------------

const TBaseConfigPageForm::TClass TEditActionListForm::Class("TEditActionListForm");

TEditActionListForm::TEditActionListForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance)
    : TEditActionListForm(Class, iOwner, iInstance) {}

TEditActionListForm::TEditActionListForm(const TBaseConfigPageForm::TClass& iClass, QWidget* iOwner,
                                         const TRef<IInstanceData>& iInstance)
    : TBaseListConfigPageForm(iClass, iOwner, iInstance, false) {
    setObjectName(QString::fromStdString(iClass.GetClassName()));
    fLoadAction = new QAction(EditorIcon(eiLoad), QString::fromStdString(_("Load")), this);
    fLoadAction->setObjectName("acLoad");
    fSaveAction = new QAction(EditorIcon(eiSave), QString::fromStdString(_("Save")), this);
    fSaveAction->setObjectName("acSave");
    connect(fLoadAction, &QAction::triggered, this, GuardedSlot([this](bool) { acLoadExecute(); }));
    connect(fSaveAction, &QAction::triggered, this, GuardedSlot([this](bool) { acSaveExecute(); }));
    ToolBar()->addSeparator();
    ToolBar()->addAction(fLoadAction);
    ToolBar()->addAction(fSaveAction);
    // The toolbar makes the button when the action is added, so it can be named only afterwards;
    // without a button, widgetForAction returns null.
    if (auto* load = ToolBar()->widgetForAction(fLoadAction)) load->setObjectName("btnLoad");
    if (auto* save = ToolBar()->widgetForAction(fSaveAction)) save->setObjectName("btnSave");

    // alToolbarUpdate uses both actions without testing them, so they are created before the view
    // and FormCreate.
    fView = new TActionListTreeView(this, iInstance);
    IFactory* factory = iInstance->GetFactory();
    FormCreate(fView, factory ? factory->GetClasses(IAction::IID) : TFactoryClassList());
}

// fActionList only answers GetActionList; the commands take their list from the view. The toolbar
// is updated last because its state depends on the list the view now holds.
void TEditActionListForm::SetActionList(const TRef<IActionList>& iList) {
    fActionList = iList;
    fView->SetList(iList);
    alToolbarUpdate();
}

void TEditActionListForm::alToolbarUpdate() {
    TBaseListConfigPageForm::alToolbarUpdate();
    const bool shown = fView && fView->GetList();
    fLoadAction->setEnabled(shown);
    fSaveAction->setEnabled(shown);
}

void TEditActionListForm::acLoadExecute() {
    // The local reference holds the list while the dialog is open, so the file goes into the list
    // that was shown when the command began.
    TRef<IActionList> list = fView ? fView->ActionList() : nullptr;
    if (!list) return;
    TFileDialogRequest request;
    request.Title = _(kLoadActionListTitle);
    request.Filter = ActionListFilter();
    auto answer = RunFileDialog(request);
    // Without an answer or a file the list stays untouched; of several files only the first is
    // read.
    if (!answer || answer->Files.empty()) return;
    list->LoadFromFile(answer->Files.front());
}

void TEditActionListForm::acSaveExecute() {
    TRef<IActionList> list = fView ? fView->ActionList() : nullptr;
    if (!list) return;
    TFileDialogRequest request;
    request.Title = _(kSaveActionListTitle);
    request.Filter = ActionListFilter();
    request.DefaultExtensions = {"kva"};
    request.Save = true;
    auto answer = RunFileDialog(request);
    // Leaving the dialog without a file writes nothing.
    if (!answer || answer->Files.empty()) return;
    list->SaveToFile(answer->Files.front());
}

} // namespace korvandi
