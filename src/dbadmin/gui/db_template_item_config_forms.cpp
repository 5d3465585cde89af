/*
 * Edits one template slot in a tabbed dialog: a common page holds the flags, timing, opener and
 * closer, and derived forms add a random pick from a folder, a single item, a category or a
 * category container. The constructors build the widgets; LoadFromObject then copies the slot into
 * them and SaveToObject copies them back, the derived versions running their base's version first.
 * Each form asks the slot for the interface it edits and skips its own part when the slot lacks
 * it. The type, timing and category boxes use the row number as the stored value, so the order in
 * which they are filled must not change.
 */
#include "dbadmin/gui/db_template_item_config_forms.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "core/base/enums_item.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "dbadmin/gui/db_combo_fillers.h"
#include "gui/combo_box_edit_link.h"
#include "gui/database_icons.h"
#include "gui/image_store.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

// Caption of the first row in the random slot's type filter, where pitUnknown would otherwise
// stand.
constexpr const char* kAnyType = "(any)";

// Takes the clock time out of a day count: the whole days are dropped and the fraction is scaled
// to seconds. 2.75 leaves 0.75, which is 64800 seconds or 18:00:00.
QTime TimeOfDay(TDateTime iValue) {
    const double fraction = iValue - std::floor(iValue);
    // Rounding matters because a fraction such as that of 08:30:15 may scale to slightly under
    // 30615, and cutting it off would show one second less. The remainder handles the top end:
    // 0.999999 rounds to 86400, which wraps to 0 and shows midnight instead of passing a full day
    // on.
    const int seconds = static_cast<int>(std::llround(fraction * 86400.0)) % 86400;
    return QTime(0, 0).addSecs(seconds);
}

// Counterpart of TimeOfDay: the result is a fraction of a day with no date in it, at least 0 and
// below 1. 18:00:00 is 64800000 ms and gives 0.75.
TDateTime ToDateTime(const QTime& iTime) {
    return iTime.msecsSinceStartOfDay() / 86400000.0;
}

} // namespace


// --- common page -----------------------------------------------------------

const TActionConfigFormClass<TBaseDBTemplateItemConfigForm, IDBTemplateItem, 1>
    TBaseDBTemplateItemConfigForm::Class("TBaseDBTemplateItemConfigForm");

// iParams must be null or point to a TDBTemplateItemEditContext, since the cast cannot check it.
// The pointer itself is kept and read again when a derived form loads, so the context has to
// outlive those calls. The slot is taken from ConfiguredObject() because iObject has already been
// moved into the base by then.
TBaseDBTemplateItemConfigForm::TBaseDBTemplateItemConfigForm(const TClass& iClass, QWidget* iOwner,
                                                             const TRef<IInstanceData>& iInstance,
                                                             TRef<IInterface> iObject, void* iParams)
    : TBaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams),
      fContext(static_cast<const TDBTemplateItemEditContext*>(iParams)),
      fSlot(Supports<IDBTemplateItem>(ConfiguredObject())) {
    setWindowTitle(Translated(kEditTemplateItemCaption));
    auto* layout = new QVBoxLayout(MainPanel());
    layout->setContentsMargins(0, 0, 0, 0);
    fPages = new QTabWidget(MainPanel());
    fPages->setObjectName("pcMain");
    layout->addWidget(fPages);
    fGeneral = AddPage("General", "tsGeneral");
    // This has to stay a QVBoxLayout: AddGeneralGroup casts the page's layout to that type without
    // a check.
    auto* general = new QVBoxLayout(fGeneral);

    auto* options = new QGroupBox(Translated("Options"));
    options->setObjectName("gbOptions");
    auto* optionsLayout = new QVBoxLayout(options);
    fFixed = new QCheckBox(Translated("Fixed item"));
    fFixed->setObjectName("cbFixed");
    fOptional = new QCheckBox(Translated("Optional item"));
    fOptional->setObjectName("cbOptional");
    optionsLayout->addWidget(fFixed);
    optionsLayout->addWidget(fOptional);
    general->addWidget(options);

    auto* timing = new QGroupBox(Translated("Timing"));
    timing->setObjectName("gbTiming");
    auto* timingLayout = new QFormLayout(timing);
    fTiming = new QComboBox;
    fTiming->setObjectName("cbTiming");
    const std::vector<QImage> images = CreateTimingImageList(16);
    // Rows are added in enum order from 0, so a row number is the TTiming value that loading and
    // saving cast to and from.
    for (int i = 0; i < EnumCount<TTiming>; ++i) {
        // An image list shorter than the enum gives the remaining rows an empty icon instead of an
        // index past the end.
        const QIcon icon = size_t(i) < images.size() ? QIcon(QPixmap::fromImage(images[size_t(i)])) : QIcon();
        fTiming->addItem(icon, Text(TimingToDisplayName(static_cast<TTiming>(i))));
    }
    timingLayout->addRow(Translated("Timing:"), fTiming);
    fFixTime = new QTimeEdit;
    fFixTime->setObjectName("dtFixTime");
    fFixTime->setDisplayFormat("HH:mm:ss");
    timingLayout->addRow(Translated("Fixed time:"), fFixTime);
    general->addWidget(timing);

    auto* jingles = new QGroupBox(Translated("Opener and Closer"));
    jingles->setObjectName("gbOpenerCloser");
    auto* jinglesLayout = new QFormLayout(jingles);
    fOpener = new QLineEdit;
    fOpener->setObjectName("edOpener");
    fCloser = new QLineEdit;
    fCloser->setObjectName("edCloser");
    jinglesLayout->addRow(Translated("Opener ID:"), fOpener);
    jinglesLayout->addRow(Translated("Closer ID:"), fCloser);
    fContainer = new QCheckBox(Translated("Create a container for opener, item and closer"));
    fContainer->setObjectName("cbContainer");
    jinglesLayout->addRow(fContainer);
    general->addWidget(jingles);
    // Takes up the spare height, so the groups stay together at the top when the dialog is
    // enlarged.
    general->addStretch();

    // Connected after the box is filled: adding the first row already changes the current index,
    // at a point where fFixTime, which TimingChanged uses, has not been created yet.
    connect(fTiming, &QComboBox::currentIndexChanged, this, [this](int) { TimingChanged(); });
    resize(460, 480);
}

// Pages appear in the order of the calls, and the tab widget becomes the owner of the page. The
// caption is translated, the object name is not.
QWidget* TBaseDBTemplateItemConfigForm::AddPage(const char* iCaption, const char* iName) {
    auto* page = new QWidget;
    page->setObjectName(iName);
    fPages->addTab(page, Translated(iCaption));
    return page;
}

// Inserts the group at a running position instead of appending it, so groups from successive calls
// follow each other in call order. In the container form, the category group added by the base
// constructor therefore comes before the container properties.
QGroupBox* TBaseDBTemplateItemConfigForm::AddGeneralGroup(const char* iCaption, const char* iName) {
    auto* group = new QGroupBox(Translated(iCaption));
    group->setObjectName(iName);
    static_cast<QVBoxLayout*>(fGeneral->layout())->insertWidget(fGeneralGroups++, group);
    return group;
}

// The time can be edited for hard and soft timing alone. A disabled field keeps its value, and
// SaveToObject still writes it, so switching the timing back and forth does not lose the time.
void TBaseDBTemplateItemConfigForm::TimingChanged() {
    const int timing = fTiming->currentIndex();
    fFixTime->setEnabled(timing == timHard || timing == timSoft);
}

// Without a slot the widgets keep their initial state, and SaveToObject likewise does nothing.
void TBaseDBTemplateItemConfigForm::LoadFromObject() {
    if (!fSlot) return;
    fFixed->setChecked(fSlot->GetFixed());
    fOptional->setChecked(fSlot->GetOptional());
    fTiming->setCurrentIndex(fSlot->GetTiming());
    fFixTime->setTime(TimeOfDay(fSlot->GetFixTime()));
    fOpener->setText(Text(SlotIDToText(fSlot->GetOpener())));
    fCloser->setText(Text(SlotIDToText(fSlot->GetCloser())));
    fContainer->setChecked(fSlot->GetOpenerCloserContainer());
    // Called directly because setCurrentIndex sends no signal when the row stays the same. A slot
    // whose timing is 0 finds row 0 already selected after the filling, and the time field would
    // keep the wrong enabled state.
    TimingChanged();
}

// Writes the fields straight into the slot, one setter after the other. Derived forms call this
// first and then add their own values.
void TBaseDBTemplateItemConfigForm::SaveToObject() {
    if (!fSlot) return;
    fSlot->SetFixed(fFixed->isChecked());
    fSlot->SetOptional(fOptional->isChecked());
    // With no row selected the index is -1, which is no TTiming value, so the slot keeps the
    // timing it had.
    if (fTiming->currentIndex() >= 0) fSlot->SetTiming(static_cast<TTiming>(fTiming->currentIndex()));
    fSlot->SetFixTime(ToDateTime(fFixTime->time()));
    // Blanks around a typed or pasted ID are cut off before the text is converted.
    fSlot->SetOpener(SlotIDFromText(fOpener->text().trimmed().toStdString()));
    fSlot->SetCloser(SlotIDFromText(fCloser->text().trimmed().toStdString()));
    fSlot->SetOpenerCloserContainer(fContainer->isChecked());
}

// --- random slot -----------------------------------------------------------

const TActionConfigFormClass<TRandomDBTemplateItemConfigForm, IRandomDBTemplateItem, 1>
    TRandomDBTemplateItemConfigForm::Class("TRandomDBTemplateItemConfigForm");

// Adds the folder choice to the general page and a second page with the type and attribute
// filters. The folder box stays empty here and is filled on loading, while the attribute rows are
// already read from the database here.
TRandomDBTemplateItemConfigForm::TRandomDBTemplateItemConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                 const TRef<IInstanceData>& iInstance,
                                                                 TRef<IInterface> iObject, void* iParams)
    : TBaseDBTemplateItemConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    QGroupBox* folder = AddGeneralGroup("Folder", "gbFolder");
    fFolder = new QComboBox;
    fFolder->setObjectName("cbFolder");
    fFolder->setMaxVisibleItems(20);
    (new QVBoxLayout(folder))->addWidget(fFolder);

    fFilters = AddPage("Filters", "tsFilters");
    auto* filters = new QVBoxLayout(fFilters);
    auto* type = new QGroupBox(Translated("Type Filter"));
    type->setObjectName("gbTypeFilter");
    fType = new QComboBox;
    fType->setObjectName("cbType");
    fType->addItem(Translated(kAnyType));
    // Starts after pitUnknown because the row above takes its place. Loading and saving use the
    // row number as the enum value, which counts on pitUnknown being 0.
    for (int i = pitUnknown + 1; i < EnumCount<TPlaylistItemType>; ++i)
        fType->addItem(Text(PlaylistItemTypeToDisplayName(static_cast<TPlaylistItemType>(i))));
    (new QVBoxLayout(type))->addWidget(fType);
    filters->addWidget(type);
    auto* attributes = new QGroupBox(Translated("Attribute Filter"));
    attributes->setObjectName("gbAttributeFilter");
    fAttributes = new QTableWidget(0, 2);
    fAttributes->setObjectName("sgAttributes");
    fAttributes->setHorizontalHeaderLabels({Translated("Attribute"), Translated("Filter")});
    fAttributes->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    fAttributes->verticalHeader()->hide();
    fAttributes->setSelectionMode(QAbstractItemView::SingleSelection);
    // Selecting a row starts editing its filter at once.
    fAttributes->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                                 QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed);
    (new QVBoxLayout(attributes))->addWidget(fAttributes);
    filters->addWidget(attributes, 1);

    // The attributes and their possible values are read once per dialog; loading merely puts the
    // slot's filters into these rows. Without a context or a database nothing is read.
    if (Context() && Context()->Database) fRows = ReadAttributeFilterRows(*Context()->Database);
    // Has to come after AddPage, since a tab widget can switch only to a page it already holds.
    if (Context() && Context()->Column == kTemplateFilterColumn) Pages()->setCurrentWidget(fFilters);
}

// Rebuilds the table from fRows so that table row n shows fRows[n]. SaveToObject reads the cells
// back by the same number, so the table must not be sorted or have rows moved in between.
void TRandomDBTemplateItemConfigForm::ShowRows() {
    fAttributes->setRowCount(static_cast<int>(fRows.size()));
    for (int row = 0; row < static_cast<int>(fRows.size()); ++row) {
        const TAttributeFilterRow& entry = fRows[size_t(row)];
        auto* name = new QTableWidgetItem(Text(entry.Name));
        // Enabled but neither selectable nor editable, which leaves the filter column as the one
        // that can be changed.
        name->setFlags(Qt::ItemIsEnabled);
        fAttributes->setItem(row, 0, name);
        fAttributes->setItem(row, 1, new QTableWidgetItem(Text(entry.Filter)));
        QStringList values;
        for (const std::string& value : entry.Values) values << Text(value);
        // The view does not own its row delegates, so a second load would pile up old ones until
        // the table goes. Deleting later lets the new delegate take over the row before the old
        // one disappears.
        if (QAbstractItemDelegate* old = fAttributes->itemDelegateForRow(row)) old->deleteLater();
        fAttributes->setItemDelegateForRow(row, new TComboBoxEditLink(values, fAttributes));
    }
    fAttributes->resizeColumnToContents(0);
}

void TRandomDBTemplateItemConfigForm::LoadFromObject() {
    TBaseDBTemplateItemConfigForm::LoadFromObject();
    TRef<IRandomDBTemplateItem> slot = Supports<IRandomDBTemplateItem>(Slot());
    if (!slot) return;
    // If the context has no folder list the box stays empty with index -1, and SaveToObject then
    // leaves the slot's folder alone.
    fFolder->clear();
    if (IStrings* folders = Context() ? Context()->Folders.Get() : nullptr)
        FillFolderComboBox(*folders, *fFolder, slot->GetFolder());
    fType->setCurrentIndex(slot->GetItemType());
    // Must run before ShowRows, which copies the filters from fRows into the cells.
    LoadAttributeFilters(fRows, *slot->GetAttributes());
    ShowRows();
}

// Collects the filter texts from the table into fRows and hands these to the slot's attributes,
// after the base has saved the common fields.
void TRandomDBTemplateItemConfigForm::SaveToObject() {
    TBaseDBTemplateItemConfigForm::SaveToObject();
    TRef<IRandomDBTemplateItem> slot = Supports<IRandomDBTemplateItem>(Slot());
    if (!slot) return;
    // The folder is stored as the number attached to the row, not as the row number, unlike the
    // type below.
    if (fFolder->currentIndex() >= 0) slot->SetFolder(fFolder->currentData().toInt());
    if (fType->currentIndex() >= 0) slot->SetItemType(static_cast<TPlaylistItemType>(fType->currentIndex()));
    // An edit under way goes into its cell first.
    if (QWidget* editor = fAttributes->indexWidget(fAttributes->currentIndex())) {
        // The delegate is looked up by index because ShowRows gives each row its own. It writes
        // through the model, so the loop below finds the new text in the cell.
        if (QAbstractItemDelegate* delegate = fAttributes->itemDelegateForIndex(fAttributes->currentIndex()))
            delegate->setModelData(editor, fAttributes->model(), fAttributes->currentIndex());
    }
    // Bounded by both counts, so neither side is read past its end. A row without a cell keeps the
    // filter it had in fRows.
    for (int row = 0; row < fAttributes->rowCount() && row < static_cast<int>(fRows.size()); ++row)
        if (QTableWidgetItem* cell = fAttributes->item(row, 1)) fRows[size_t(row)].Filter = cell->text().toStdString();
    SaveAttributeFilters(fRows, *slot->GetAttributes());
}

// --- specific slot ---------------------------------------------------------

const TActionConfigFormClass<TSpecificDBTemplateItemConfigForm, ISpecificDBTemplateItem, 2>
    TSpecificDBTemplateItemConfigForm::Class("TSpecificDBTemplateItemConfigForm");

// Adds a single field for the item's ID to the general page.
TSpecificDBTemplateItemConfigForm::TSpecificDBTemplateItemConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                     const TRef<IInstanceData>& iInstance,
                                                                     TRef<IInterface> iObject, void* iParams)
    : TBaseDBTemplateItemConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    QGroupBox* item = AddGeneralGroup("Item", "gbItem");
    fItem = new QLineEdit;
    fItem->setObjectName("edItem");
    (new QFormLayout(item))->addRow(Translated("Item ID:"), fItem);
}

// The ID is shown as the plain text the slot returns, without the conversion used for opener and
// closer.
void TSpecificDBTemplateItemConfigForm::LoadFromObject() {
    TBaseDBTemplateItemConfigForm::LoadFromObject();
    if (TRef<ISpecificDBTemplateItem> slot = Supports<ISpecificDBTemplateItem>(Slot()))
        fItem->setText(Text(slot->GetItem()));
}

// The text goes to the slot as typed; an emptied field hands over an empty string.
void TSpecificDBTemplateItemConfigForm::SaveToObject() {
    TBaseDBTemplateItemConfigForm::SaveToObject();
    if (TRef<ISpecificDBTemplateItem> slot = Supports<ISpecificDBTemplateItem>(Slot()))
        slot->SetItem(fItem->text().toStdString());
}

// --- category slots --------------------------------------------------------

const TActionConfigFormClass<TBaseCategoryDBTemplateItemConfigForm, ICategoryDBTemplateItem, 1>
    TBaseCategoryDBTemplateItemConfigForm::Class("TBaseCategoryDBTemplateItemConfigForm");

// Leaves the category box empty, because its rows come from the context on loading. The container
// form builds on this class and adds its group after this one.
TBaseCategoryDBTemplateItemConfigForm::TBaseCategoryDBTemplateItemConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                             const TRef<IInstanceData>& iInstance,
                                                                             TRef<IInterface> iObject, void* iParams)
    : TBaseDBTemplateItemConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    QGroupBox* category = AddGeneralGroup("Category", "gbCategory");
    fCategory = new QComboBox;
    fCategory->setObjectName("cbCategory");
    fCategory->setMaxVisibleItems(20);
    (new QVBoxLayout(category))->addWidget(fCategory);
}

void TBaseCategoryDBTemplateItemConfigForm::LoadFromObject() {
    TBaseDBTemplateItemConfigForm::LoadFromObject();
    TRef<ICategoryDBTemplateItem> slot = Supports<ICategoryDBTemplateItem>(Slot());
    if (!slot) return;
    // Without a category list in the context the box stays empty at index -1, and saving does not
    // touch the slot's category.
    fCategory->clear();
    // A number beyond the list selects its last category.
    if (IStrings* categories = Context() ? Context()->Categories.Get() : nullptr)
        FillComboBox(*categories, *fCategory, slot->GetCategory());
}

// The row number is the category number. Because loading selects the last row for a number beyond
// the list, saving then stores that row: with five categories, a slot holding 9 shows row 4 and is
// saved as 4.
void TBaseCategoryDBTemplateItemConfigForm::SaveToObject() {
    TBaseDBTemplateItemConfigForm::SaveToObject();
    TRef<ICategoryDBTemplateItem> slot = Supports<ICategoryDBTemplateItem>(Slot());
    if (slot && fCategory->currentIndex() >= 0) slot->SetCategory(fCategory->currentIndex());
}

// --- category container slot -----------------------------------------------

const TActionConfigFormClass<TCategoryContainerDBTemplateItemConfigForm, ICategoryContainerDBTemplateItem, 2>
    TCategoryContainerDBTemplateItemConfigForm::Class("TCategoryContainerDBTemplateItemConfigForm");

// The base constructors have already added the common groups and the category, so this one adds
// the title, artist and type given to the container.
TCategoryContainerDBTemplateItemConfigForm::TCategoryContainerDBTemplateItemConfigForm(
    const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
    void* iParams)
    : TBaseCategoryDBTemplateItemConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    QGroupBox* properties = AddGeneralGroup("Container Properties", "gbContainer");
    auto* layout = new QFormLayout(properties);
    fTitle = new QLineEdit;
    fTitle->setObjectName("edTitle");
    fArtist = new QLineEdit;
    fArtist->setObjectName("edArtist");
    fType = new QComboBox;
    fType->setObjectName("cbContainerType");
    fType->setMaxVisibleItems(20);
    const std::vector<QImage> images = CreateItemTypeImageList(16);
    // Runs from 0 and so lists pitUnknown under its own name, unlike the random slot's filter,
    // which offers a row for any type there. Row number and enum value agree here too.
    for (int i = 0; i < EnumCount<TPlaylistItemType>; ++i) {
        const QIcon icon = size_t(i) < images.size() ? QIcon(QPixmap::fromImage(images[size_t(i)])) : QIcon();
        fType->addItem(icon, Text(PlaylistItemTypeToDisplayName(static_cast<TPlaylistItemType>(i))));
    }
    layout->addRow(Translated("Title:"), fTitle);
    layout->addRow(Translated("Artist:"), fArtist);
    layout->addRow(Translated("Type:"), fType);
    // Replaces the smaller size set by the common constructor, to make room for the two added
    // groups.
    resize(460, 600);
}

// Loads in three steps, the common fields, the category and then the container's own. A slot
// without the container interface still gets the first two.
void TCategoryContainerDBTemplateItemConfigForm::LoadFromObject() {
    TBaseCategoryDBTemplateItemConfigForm::LoadFromObject();
    TRef<ICategoryContainerDBTemplateItem> slot = Supports<ICategoryContainerDBTemplateItem>(Slot());
    if (!slot) return;
    fTitle->setText(Text(slot->GetTitle()));
    fArtist->setText(Text(slot->GetArtist()));
    fType->setCurrentIndex(slot->GetItemType());
}

// Saves in the same order as loading. Title and artist are always written, even when empty, but
// the type only if a row is selected.
void TCategoryContainerDBTemplateItemConfigForm::SaveToObject() {
    TBaseCategoryDBTemplateItemConfigForm::SaveToObject();
    TRef<ICategoryContainerDBTemplateItem> slot = Supports<ICategoryContainerDBTemplateItem>(Slot());
    if (!slot) return;
    slot->SetTitle(fTitle->text().toStdString());
    slot->SetArtist(fArtist->text().toStdString());
    if (fType->currentIndex() >= 0) slot->SetItemType(static_cast<TPlaylistItemType>(fType->currentIndex()));
}

} // namespace korvandi
