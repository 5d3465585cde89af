/*
 * Shows a list of cue points as rows and edits it, including the import of a cue sheet. The view
 * copies time, type and parameter of a cue point into its row when the point is bound or reports a
 * change; painting and sorting then read the copy and leave the cue point alone. The page hands a
 * list to the view with SetCueData and asks the view for it again in GetCueData, so the view holds
 * the current list. Toolbar states follow from whether a list is shown. An import is read into a
 * list of its own first and reaches the shown list in one update bracket.
 */
#include "editors/cue_data_page.h"

#include <cmath>
#include <cstdint>

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include <fmt/format.h>

#include "core/base/translate.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/factory.h"
#include "core/object/update_object.h"
#include "gui/gui_exceptions.h"
#include "gui/gui_startup.h"
#include "gui/image_store.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"
#include "playout/built_in_actions.h"

namespace korvandi {

namespace {

// The row's copy of what it shows.
struct TCueDataNodeData final : TListTreeNodeData {
    // Kept as a number beside the texts so that sorting needs no parsing and no call into the cue
    // point.
    TTimeValue Position = 0;
    QString Texts[3];
};

// Null for a null node as well as for a node whose data is missing or of another type, so callers
// test one result.
TCueDataNodeData* NodeData(TListTreeNode* iNode) {
    return iNode ? dynamic_cast<TCueDataNodeData*>(iNode->Data.get()) : nullptr;
}

// The read bracket spans the whole loop, so count and items belong to the same state of the list.
// It closes on return, before ImportCueSheet opens its question.
bool HasTrackMarker(ICueData& iList) {
    TReadBracket read(iList);
    for (int i = 0; i < iList.GetCount(); ++i)
        if (Supports<ITrackCueDataItem>(iList.GetListItem(i))) return true;
    return false;
}

} // namespace

// Rounds to whole milliseconds first and splits afterwards, so a carry runs through every field:
// 59.9996 becomes 60000 ms and reads 00:01:00.000, not 00:00:59.1000.
std::string FormatCueTime(TTimeValue iSeconds, bool iStrip) {
    // Beyond the range of milliseconds an int64 holds there is no time to show.
    if (!std::isfinite(iSeconds) || std::fabs(iSeconds) > 9.0e12) return "--:--:--.---";
    const int64_t all = std::llround(std::fabs(iSeconds) * 1000.0);
    // The sign depends on the rounded value too: -0.0002 rounds to 0 ms and shows without a minus.
    const std::string sign = iSeconds < 0 && all > 0 ? "-" : "";
    const int64_t ms = all % 1000;
    const int64_t seconds = all / 1000 % 60;
    const int64_t minutes = all / 60000 % 60;
    // Hours are not reduced by a modulus, so 90000 seconds give 25:00:00.000. The field grows past
    // two digits from 100 hours on.
    const int64_t hours = all / 3600000;
    std::string text = fmt::format("{:02}:{:02}:{:02}.{:03}", hours, minutes, seconds, ms);
    if (iStrip) {
        // Down to "n:ss.zzz" (8 characters) at most.
        size_t from = 0;
        // 5.25 seconds: "00:00:05.250" has 12 characters, four go and "0:05.250" stays. 3661.5
        // seconds: "01:01:01.500" loses one zero and stops at the 1. The sign is kept apart until
        // the end, otherwise it would stop the stripping at once.
        while (text.size() - from > 8 && (text[from] == '0' || text[from] == ':'))
            ++from;
        text.erase(0, from);
    }
    return sign + text;
}

// ---- TCueDataTreeView -------------------------------------------------------

TCueDataTreeView::TCueDataTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance)
    : TPersistentListTreeView(iOwner, std::move(iInstance)) {
    Model().SetColumns({Translated("Time"), Translated("Type"), Translated("Parameter")});
    setColumnWidth(cdcTime, 80);
    setColumnWidth(cdcType, 100);
    setColumnWidth(cdcParameter, 200);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(cdcParameter, QHeaderView::Stretch);
    setRootIsDecorated(false);
    SetSelectionOptions({toFullRowSelect});
    SetHideSelection(true);
    // Rows stay in time order while points are added or edited, with CompareNodes giving the
    // order.
    SetAutoSort(true);
    SetSortColumn(cdcTime, Qt::AscendingOrder);
}

// Creates the row's data on first use and overwrites it later, so it serves both a new row and a
// changed one.
void TCueDataTreeView::CopyNodeText(TListTreeNode& iNode) {
    auto* data = NodeData(&iNode);
    if (!data) {
        auto fresh = std::make_unique<TCueDataNodeData>();
        data = fresh.get();
        iNode.Data = std::move(fresh);
    }
    TRef<ICueDataItem> item = Supports<ICueDataItem>(iNode.Item);
    // A node without a cue point gets empty texts and position 0, so nothing of an earlier item
    // stays visible.
    if (!item) {
        *data = TCueDataNodeData();
        return;
    }
    data->Position = item->GetPosition();
    data->Texts[cdcTime] = Text(FormatCueTime(data->Position));
    data->Texts[cdcType] = Text(item->GetDescription());
    data->Texts[cdcParameter] = Text(item->GetParameters());
}

void TCueDataTreeView::SetNodeData(TListTreeNode* iNode, const TRef<IInterface>& iItem,
                                   const TRef<IInterface>& iMetadata) {
    // The base call comes first because CopyNodeText reads the item from the node, not from the
    // parameter.
    TPersistentListTreeView::SetNodeData(iNode, iItem, iMetadata);
    CopyNodeText(*iNode);
}

void TCueDataTreeView::ItemChanged(const TRef<IInterface>& iItem, TListTreeNode* iNode) {
    // The copy is refreshed before the base class reacts, so a comparison made from there sees the
    // new time and not the old one.
    CopyNodeText(*iNode);
    TPersistentListTreeView::ItemChanged(iItem, iNode);
}

QString TCueDataTreeView::GetNodeText(TListTreeNode* iNode, int iColumn) {
    const TCueDataNodeData* data = NodeData(iNode);
    return data && iColumn >= 0 && iColumn < 3 ? data->Texts[iColumn] : QString();
}

// Times compare as numbers: as text, "100:00:00.000" would come before "25:00:00.000". Points less
// than a millisecond apart show the same text but still have a fixed order. Equal times and the
// other two columns go to the base class.
int TCueDataTreeView::CompareNodes(TListTreeNode* iA, TListTreeNode* iB, int iColumn) {
    if (iColumn == cdcTime) {
        const TCueDataNodeData* a = NodeData(iA);
        const TCueDataNodeData* b = NodeData(iB);
        const TTimeValue pa = a ? a->Position : 0;
        const TTimeValue pb = b ? b->Position : 0;
        if (pa != pb) return pa < pb ? -1 : 1;
    }
    return TPersistentListTreeView::CompareNodes(iA, iB, iColumn);
}

// ---- TEditCueDataForm -------------------------------------------------------

const TBaseConfigPageForm::TClass TEditCueDataForm::Class("TEditCueDataForm");

TEditCueDataForm::TEditCueDataForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseListConfigPageForm(Class, iOwner, iInstance, iRuntime) {
    setObjectName("TEditCueDataForm");
    ConfigureAction()->setText(Translated("Edit"));

    const QImage& open = GetImage("nuvola__16x16__actions__fileopen", 16);
    fImportAction = new QAction(QIcon(QPixmap::fromImage(open)), Translated("Import..."), this);
    fImportAction->setObjectName("acImport");
    fCueSheetAction = new QAction(Translated("Cue Sheet..."), this);
    fCueSheetAction->setObjectName("acImportCueSheet");
    QFont bold = fCueSheetAction->font();
    bold.setBold(true);
    fCueSheetAction->setFont(bold);
    fImportMenu = new QMenu(this);
    fImportMenu->addAction(fCueSheetAction);
    fImportMenu->setDefaultAction(fCueSheetAction);
    // The button face and the menu entry are separate actions that lead to the same import, so
    // both need the connection and both are enabled together in alToolbarUpdate.
    connect(fImportAction, &QAction::triggered, this, GuardedSlot([this](bool) { acImportExecute(); }));
    connect(fCueSheetAction, &QAction::triggered, this, GuardedSlot([this](bool) { acImportExecute(); }));
    ToolBar()->addSeparator();
    fImportButton = new QToolButton(ToolBar());
    fImportButton->setObjectName("btnImport");
    fImportButton->setDefaultAction(fImportAction);
    fImportButton->setMenu(fImportMenu);
    fImportButton->setPopupMode(QToolButton::MenuButtonPopup);
    fImportButton->setToolButtonStyle(ToolBar()->toolButtonStyle());
    ToolBar()->addWidget(fImportButton);

    fView = new TCueDataTreeView(this, iInstance);
    fView->setObjectName("lvCueData");
    IFactory* factory = iInstance->GetFactory();
    // Runs last because it takes the finished view. Without a factory the class list is empty,
    // which keeps Add disabled.
    FormCreate(fView, factory ? factory->GetClasses(IAddableCueDataItem::IID) : TFactoryClassList());
}

void TEditCueDataForm::SetCueData(const TRef<ICueData>& iCueData) {
    fView->SetList(iCueData);
    alToolbarUpdate();
}

TRef<ICueData> TEditCueDataForm::GetCueData() const {
    return fView ? Supports<ICueData>(fView->GetList()) : nullptr;
}

// The null checks let this run before the constructor has created the view and the import actions.
// Add also needs at least one class to offer, whatever the base class decided before.
void TEditCueDataForm::alToolbarUpdate() {
    TBaseListConfigPageForm::alToolbarUpdate();
    const bool shown = fView && fView->GetList();
    if (fImportAction) fImportAction->setEnabled(shown);
    if (fCueSheetAction) fCueSheetAction->setEnabled(shown);
    AddAction()->setEnabled(shown && !FactoryClasses().empty());
}

void TEditCueDataForm::acImportExecute() {
    if (!GetCueData()) return;
    TFileDialogRequest request;
    request.Filter = _(kCueSheetFilterName) + " (*.cue)|*.cue|" + _(kAllFilesFilter) + kAllFilesMask;
    request.DefaultExtensions = {"cue"};
    auto answer = RunFileDialog(request);
    // No answer and an answer without files both end the import with the list unchanged.
    if (!answer || answer->Files.empty()) return;
    ImportCueSheet(answer->Files.front());
}

void TEditCueDataForm::ImportCueSheet(const std::string& iFilename) {
    TRef<ICueData> list = GetCueData();
    if (!list) return;
    TRef<ICueData> loaded = CreateObject<TCueData>(Instance());
    // Reading goes into a fresh list, so an exception here leaves before the shown list has been
    // touched or the user asked anything.
    loaded->LoadFromCueSheet(iFilename);

    // The list shares its item's lock, and the item may be on air: the
    // question is asked before the bracket opens, never inside it.
    bool replace = false;
    if (HasTrackMarker(*list)) {
        const int answer = ModalPrompts().ShowMessage(
            {_(kReplaceTrackMarkersText), TPromptType::Custom, ApplicationTitle(), 2, 0,
             {_("Yes"), _("No"), _("Cancel")}});
        // The answer is the index of the button: 0 replaces, 1 keeps the old markers and adds the
        // new tracks, anything else, Cancel included, stops.
        if (answer != 0 && answer != 1) return;
        replace = answer == 0;
    }
    TUpdateBracket bracket(*list);
    // Runs from the end because a deletion moves the later items down: with markers at 1 and 2,
    // deleting 1 first would put the other at 1 and an upward loop would step over it. Other kinds
    // of cue points stay.
    if (replace)
        for (int i = list->GetCount() - 1; i >= 0; --i)
            if (Supports<ITrackCueDataItem>(list->GetListItem(i))) list->Delete(i);
    list->Append(loaded, true);
}

} // namespace korvandi
