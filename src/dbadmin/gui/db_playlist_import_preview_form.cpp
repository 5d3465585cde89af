/*
 * Shows imported playlists before they are stored and lets the user choose the categories they are
 * meant for. The slot list and the category tabs together select one playlist, and ShowPlaylist
 * looks it up whenever either changes. SetSelectedCategories is the one place where the selection
 * is replaced: it brings the numbers into order and rebuilds the tabs from them. The constructor
 * leaves the tabs empty, so a caller sets the selection before running the dialog.
 */
#include "dbadmin/gui/db_playlist_import_preview_form.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "core/base/strings_adapter.h"
#include "dbadmin/batch_playlist_split.h"
#include "dbadmin/gui/db_text_playlist_tree_view.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "dbadmin/gui/select_items_form.h"
#include "gui/gui_exceptions.h"
#include "gui/ok_cancel_buttons.h"
#include "gui/qt_text.h"

namespace korvandi {

const TDBPlaylistImportPreviewForm::TClass TDBPlaylistImportPreviewForm::Class("TDBPlaylistImportPreviewForm");

// The body has to use fDB and fPlaylists, because the parameters of the same content were moved
// into them.
TDBPlaylistImportPreviewForm::TDBPlaylistImportPreviewForm(QWidget* iOwner, std::vector<TRef<IPlaylist>> iPlaylists,
                                                           TRef<IKorvandiDB> iDatabase,
                                                           const TRef<IInstanceData>& iInstance)
    : TBaseInstanceForm(Class, iOwner, iInstance), fDB(std::move(iDatabase)), fPlaylists(std::move(iPlaylists)) {
    setObjectName("TDBPlaylistImportPreviewForm");
    setSizeGripEnabled(false);
    setWindowTitle(Translated(kImportPreviewCaption));
    const TRef<IStrings> categories = fDB->GetPlaylistCategories();
    // The index in fCategoryNames is the category number used in fSelected and in the category
    // dialog.
    for (int i = 0; i < categories->GetCount(); ++i) fCategoryNames.push_back(categories->GetItem(i));

    auto* layout = new QHBoxLayout(this);
    fSlots = new QListWidget;
    fSlots->setObjectName("lbSlots");
    fSlots->setFixedWidth(fSlots->fontMetrics().horizontalAdvance("00/00/0000 00:00 PM") + 40);
    for (const std::string& slot : PreviewSlotTexts(fPlaylists)) fSlots->addItem(Text(slot));
    layout->addWidget(fSlots);

    auto* right = new QVBoxLayout;
    fTabs = new QTabBar;
    fTabs->setObjectName("tcCategories");
    fTabs->setExpanding(false);
    right->addWidget(fTabs);
    fView = new TDBTextPlaylistTreeView(this, fDB, iInstance);
    fView->setObjectName("lvPlaylist");
    fView->SetReadOnly(true);
    right->addWidget(fView, 1);
    auto* buttons = new QHBoxLayout;
    fSelect = new QPushButton(Translated("Select Categories..."));
    fSelect->setObjectName("btSelectCategories");
    fSelect->setMinimumWidth(fSelect->sizeHint().width() + 8);
    // Keeps the Enter key from opening the category dialog.
    fSelect->setAutoDefault(false);
    buttons->addWidget(fSelect);
    buttons->addStretch();
    const TOkCancelButtons okCancel = AddOkCancelButtons(*buttons);
    fOk = okCancel.Ok;
    fCancel = okCancel.Cancel;
    right->addLayout(buttons);
    layout->addLayout(right, 1);

    connect(fSlots, &QListWidget::currentRowChanged, this, GuardedSlot([this](int) { ShowPlaylist(); }));
    connect(fTabs, &QTabBar::currentChanged, this, GuardedSlot([this](int) { ShowPlaylist(); }));
    connect(fSelect, &QPushButton::clicked, this, GuardedSlot([this](bool) { SelectCategories(); }));
    connect(fOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Runs ShowPlaylist through the signal connected above. There are no tabs yet, so the view
    // stays empty until the categories are set.
    if (fSlots->count() > 0) fSlots->setCurrentRow(0);
    resize(860, 560);
}

// Stores the numbers in range, sorted and without duplicates: with four categories, {3, 1, 7, 1}
// becomes {1, 3}.
void TDBPlaylistImportPreviewForm::SetSelectedCategories(std::vector<int> iCategories) {
    const int count = static_cast<int>(fCategoryNames.size());
    // RebuildTabs indexes fCategoryNames with these numbers unchecked, so the ones out of range
    // must go first.
    std::erase_if(iCategories, [count](int iCategory) { return iCategory < 0 || iCategory >= count; });
    std::sort(iCategories.begin(), iCategories.end());
    iCategories.erase(std::unique(iCategories.begin(), iCategories.end()), iCategories.end());
    fSelected = std::move(iCategories);
    RebuildTabs();
}

void TDBPlaylistImportPreviewForm::RebuildTabs() {
    {
        // Removing and adding tabs changes the current index. Unblocked, each such change would
        // look up a playlist while the tabs are half built.
        const QSignalBlocker blocker(fTabs);
        while (fTabs->count() > 0) fTabs->removeTab(0);
        for (int category : fSelected) fTabs->addTab(Text(fCategoryNames[category]));
        if (fTabs->count() > 0) fTabs->setCurrentIndex(0);
    }
    // Called directly because the signals were blocked. It also empties the view when no category
    // is selected.
    ShowPlaylist();
}

void TDBPlaylistImportPreviewForm::ShowPlaylist() {
    const QListWidgetItem* slot = fSlots->currentItem();
    const int tab = fTabs->currentIndex();
    // The lookup takes the position of the tab, not the category number: with {1, 3} selected, the
    // second tab is named after category 3 but asks for position 1. The slot is found by the text
    // of its row.
    fShown = slot && tab >= 0 ? FindPreviewPlaylist(fPlaylists, slot->text().toStdString(), tab) : nullptr;
    fView->SetList(fShown ? TRef<IBaseList>(fShown) : nullptr);
}

void TDBPlaylistImportPreviewForm::SelectCategories() {
    TFormPtr<TSelectItemsForm> dialog(new TSelectItemsForm(this));
    dialog->SetItems(fCategoryNames);
    for (int category : fSelected) dialog->SetChecked(category, true);
    // Cancel leaves the earlier selection and its tabs as they were.
    if (RunModal(*dialog) != QDialog::Accepted) return;
    std::vector<int> selected;
    for (int i = 0; i < dialog->Count(); ++i)
        if (dialog->Checked(i)) selected.push_back(i);
    SetSelectedCategories(std::move(selected));
}

// --- the call of the playlist tab -----------------------------------------------

std::optional<std::vector<int>> ExecutePlaylistImportPreview(QWidget* owner, const TRef<IKorvandiDB>& db,
                                                             const TRef<IInstanceData>& instance,
                                                             const std::vector<TRef<IPlaylist>>& playlists,
                                                             const std::vector<int>& selection) {
    TFormPtr<TDBPlaylistImportPreviewForm> dialog(new TDBPlaylistImportPreviewForm(owner, playlists, db, instance));
    dialog->SetSelectedCategories(selection);
    // No value means cancelled, which differs from an empty list: that is an accepted dialog with
    // no category ticked.
    if (RunModal(*dialog) != QDialog::Accepted) return std::nullopt;
    return dialog->SelectedCategories();
}

} // namespace korvandi
