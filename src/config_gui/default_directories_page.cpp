/*
 * Shows each default directory as a row of action and folder, and lets the folder be edited in its
 * cell. The page reads the folders from the configuration into fFolders when it is built. A
 * Directory cell that becomes current or is clicked gets a TFolderEditLink from the delegate, and
 * its Finished signal commits or drops the text. Committed text goes to the tree item, whose
 * change updates fFolders; SaveConfig writes that array back. Row numbers, array positions and
 * TDefaultDirectory values must stay the same number.
 */
#include "config_gui/default_directories_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

constexpr int kActionColumn = 0;
constexpr int kDirectoryColumn = 1;
constexpr int kBrowseButtonWidth = 24;

// Puts the folder editor over the "Directory" cells.
class TFolderEditDelegate final : public QStyledItemDelegate {
public:
    TFolderEditDelegate(TDefaultDirectoriesConfigPageForm& iPage, QObject* iParent)
        : QStyledItemDelegate(iParent), fPage(iPage) {}

    QWidget* createEditor(QWidget* iParent, const QStyleOptionViewItem&, const QModelIndex& iIndex) const override {
        const QString title = iIndex.siblingAtColumn(kActionColumn).data().toString();
        // The page's ChooseFolder is looked up at each click, not copied here, so one set after
        // the page was built still takes effect. An empty function counts as a cancelled choice.
        auto* editor = new TFolderEditLink(iParent, title, [this](const std::string& iTitle, const std::string& iStart) {
            return fPage.ChooseFolder ? fPage.ChooseFolder(iTitle, iStart) : std::nullopt;
        });
        // createEditor is const, but the signals emitted below are non-const members of the
        // delegate.
        auto* self = const_cast<TFolderEditDelegate*>(this);
        connect(editor, &TFolderEditLink::Finished, self, [self, editor](bool iKeep) {
            // Commit comes before close, because the view reads the text through setModelData and
            // needs the editor for that. Escape sends false, so the cell keeps its former text.
            if (iKeep) emit self->commitData(editor);
            emit self->closeEditor(editor, iKeep ? NoHint : RevertModelCache);
        });
        return editor;
    }
    void setEditorData(QWidget* iEditor, const QModelIndex& iIndex) const override {
        if (auto* editor = qobject_cast<TFolderEditLink*>(iEditor)) editor->Edit()->setText(iIndex.data().toString());
    }
    void setModelData(QWidget* iEditor, QAbstractItemModel* iModel, const QModelIndex& iIndex) const override {
        if (auto* editor = qobject_cast<TFolderEditLink*>(iEditor)) iModel->setData(iIndex, editor->Edit()->text());
    }
    void updateEditorGeometry(QWidget* iEditor, const QStyleOptionViewItem& iOption,
                              const QModelIndex&) const override {
        iEditor->setGeometry(iOption.rect);
    }

private:
    TDefaultDirectoriesConfigPageForm& fPage;
};

} // namespace

// ---- TFolderEditLink ----------------------------------------------------------

TFolderEditLink::TFolderEditLink(
    QWidget* iParent, QString iTitle,
    TFolderChooser iChooseFolder)
    : QFrame(iParent), fTitle(std::move(iTitle)), fChooseFolder(std::move(iChooseFolder)) {
    setObjectName("FolderEditLink");
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fEdit = new QLineEdit(this);
    fEdit->setObjectName("edFolder");
    fEdit->setFrame(false);
    layout->addWidget(fEdit, 1);
    fBrowse = new QToolButton(this);
    fBrowse->setObjectName("btnBrowse");
    fBrowse->setText("...");
    fBrowse->setFixedWidth(kBrowseButtonWidth);
    layout->addWidget(fBrowse);
    setFocusProxy(fEdit);
    // Both controls are watched, so Return, Escape and loss of focus act the same from the edit
    // box and from the button.
    fEdit->installEventFilter(this);
    fBrowse->installEventFilter(this);
    connect(fBrowse, &QToolButton::clicked, this, GuardedSlot([this](bool) { Browse(); }));
}

void TFolderEditLink::Browse() {
    if (!fChooseFolder) return;
    // The chooser's window takes the focus from the panel. With this set, eventFilter ignores that
    // FocusOut; otherwise the editor would close while the choice is still open.
    fChoosing = true;
    std::optional<std::string> folder;
    try {
        folder = fChooseFolder(fTitle.toStdString(), fEdit->text().toStdString());
    } catch (...) {
        // Left set, the flag would keep later focus changes from ending the edit.
        fChoosing = false;
        throw;
    }
    fChoosing = false;
    // No folder means the choice was cancelled, and the typed text stays.
    if (folder) fEdit->setText(Text(*folder));
    fEdit->setFocus();
}

bool TFolderEditLink::eventFilter(QObject* iObject, QEvent* iEvent) {
    if (iEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(iEvent)->key();
        // These keys are used up here, so Return does not also press a default button of the
        // dialog and Escape does not also close it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            emit Finished(key != Qt::Key_Escape);
            return true;
        }
    } else if (iEvent->type() == QEvent::FocusOut && !fChoosing) {
        // Leaving the panel ends the edit; moving between its own controls does not.
        QWidget* next = QApplication::focusWidget();
        // Qt has already recorded the new focus widget when FocusOut arrives. From the edit box to
        // the button, next is a child of the panel and the edit goes on; with another control, or
        // none, it ends.
        if (!next || (next != this && !isAncestorOf(next))) emit Finished(true);
    }
    return QFrame::eventFilter(iObject, iEvent);
}

// ---- TDefaultDirectoriesConfigPageForm -----------------------------------------

const TDefaultDirectoriesConfigPageForm::TClass TDefaultDirectoriesConfigPageForm::Class;

std::string TDefaultDirectoriesConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Miscellaneous", "Default Directories"});
}

TBaseConfigPageForm* TDefaultDirectoriesConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                           const TRef<IInstanceData>& iInstance,
                                                                           bool iRuntime) const {
    return new TDefaultDirectoriesConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TDefaultDirectoriesConfigPageForm::TDefaultDirectoriesConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                                     const TRef<IInstanceData>& iInstance,
                                                                     bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    ChooseFolder = DesktopFolderChooser(this);

    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    fTree = new QTreeWidget;
    fTree->setObjectName("tvDirectories");
    fTree->setColumnCount(2);
    fTree->setHeaderLabels({Translated("Action"), Translated("Directory")});
    fTree->setRootIsDecorated(false);
    fTree->setUniformRowHeights(true);
    fTree->setAllColumnsShowFocus(false);
    fTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fTree->setSelectionBehavior(QAbstractItemView::SelectItems);
    fTree->header()->setSectionsMovable(true);
    fTree->header()->setSectionResizeMode(QHeaderView::Interactive);
    fTree->header()->setStretchLastSection(true);
    fTree->header()->resizeSection(kActionColumn, 170);
    // Horizontal grid lines between the rows.
    fTree->setStyleSheet(QStringLiteral("QTreeView::item { border-bottom: 1px solid palette(midlight); }"));
    fTree->setItemDelegateForColumn(kDirectoryColumn, new TFolderEditDelegate(*this, fTree));
    layout->addWidget(fTree);

    IConfiguration& config = ConfigOf(*iInstance);
    // Items are added in enum order, so value 3 becomes row 3 and fFolders[3].
    for (int i = 0; i < EnumCount<TDefaultDirectory>; ++i) {
        const auto kind = static_cast<TDefaultDirectory>(i);
        fFolders[i] = ReadDefaultDirectory(config, kind, "");
        auto* item = new QTreeWidgetItem(fTree, {Text(DefaultDirectoryToStr(kind)), Text(fFolders[i])});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    }
    // Connected after the rows are filled, so filling them does not come through here.
    connect(fTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* iItem, int iColumn) {
        const int row = fTree->indexOfTopLevelItem(iItem);
        if (iColumn == kDirectoryColumn && row >= 0 && row < EnumCount<TDefaultDirectory>)
            fFolders[row] = iItem->text(kDirectoryColumn).toStdString();
    });
    // A row selected (or a cell clicked) opens the editor of its focused
    // cell once the selection has settled.
    const auto post = [this] { QMetaObject::invokeMethod(this, [this] { StartEditing(); }, Qt::QueuedConnection); };
    // currentChanged covers moves by keyboard, itemClicked a click on the cell that is already
    // current but has no editor. When a click causes both, the second StartEditing finds the
    // editor open and returns.
    connect(fTree->selectionModel(), &QItemSelectionModel::currentChanged, this, post);
    connect(fTree, &QTreeWidget::itemClicked, this, post);
}

// Works on the cell that is current when the queued call runs, which may no longer be the one that
// caused it. A current cell in the Action column opens nothing.
void TDefaultDirectoriesConfigPageForm::StartEditing() {
    QTreeWidgetItem* item = fTree->currentItem();
    if (!item || fTree->currentColumn() != kDirectoryColumn || ActiveEditor()) return;
    fTree->editItem(item, kDirectoryColumn);
    if (TFolderEditLink* editor = ActiveEditor()) editor->Edit()->setFocus();
}

// Looks at the Directory cell of the current row only. indexWidget also returns an editor opened
// through the delegate.
TFolderEditLink* TDefaultDirectoriesConfigPageForm::ActiveEditor() const {
    QTreeWidgetItem* item = fTree->currentItem();
    if (!item) return nullptr;
    const QModelIndex index = fTree->model()->index(fTree->indexOfTopLevelItem(item), kDirectoryColumn);
    return qobject_cast<TFolderEditLink*>(fTree->indexWidget(index));
}

// Writes fFolders, so text still being typed counts once Finished(true) has committed it.
void TDefaultDirectoriesConfigPageForm::SaveConfig() {
    IConfiguration& config = ConfigOf(*Instance());
    for (int i = 0; i < EnumCount<TDefaultDirectory>; ++i)
        config.WriteString(kDefaultDirectoriesCategory, kDefaultDirectoriesSection,
                           DefaultDirectoryToStr(static_cast<TDefaultDirectory>(i)), fFolders[i]);
}

} // namespace korvandi
