#pragma once

// The configuration dialogs of one slot of an hour template, opened from the
// template editor with an edit context (TDBTemplateItemEditContext as the
// dialog's parameter): the common page of every slot kind, the random slot's
// folder, type and attribute filters, the given item of a specific slot, the
// category of the category slots and the properties of a category container.

#include <string>
#include <vector>

#include "config_gui/action_config_forms.h"
#include "database/korvandi_db.h"
#include "dbadmin/hour_template_slots.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class QTimeEdit;

namespace korvandi {

inline constexpr const char* kEditTemplateItemCaption = "Edit Template Item";

// What the slot dialogs are opened with: the connection, the folders
// ("id=name", data the depth, with the unsorted entry), the category names
// and the template view column the editor was opened from (4: "Filter").
struct TDBTemplateItemEditContext {
    IKorvandiDB* Database = nullptr;
    TRef<IStrings> Folders;
    TRef<IStrings> Categories;
    int Column = 0;
};

// The view column of the slot filters.
inline constexpr int kTemplateFilterColumn = 4;


class TBaseDBTemplateItemConfigForm : public TBaseConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TBaseDBTemplateItemConfigForm, IDBTemplateItem, 1> Class;

    TBaseDBTemplateItemConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                  TRef<IInterface> iObject, void* iParams);

    void LoadFromObject() override;
    void SaveToObject() override;

    const TDBTemplateItemEditContext* Context() const { return fContext; }
    TRef<IDBTemplateItem> Slot() const { return fSlot; }
    QTabWidget* Pages() const { return fPages; }
    QWidget* GeneralPage() const { return fGeneral; }
    QCheckBox* FixedCheck() const { return fFixed; }
    QCheckBox* OptionalCheck() const { return fOptional; }
    QComboBox* TimingCombo() const { return fTiming; }
    QTimeEdit* FixTimeEdit() const { return fFixTime; }
    QLineEdit* OpenerEdit() const { return fOpener; }
    QLineEdit* CloserEdit() const { return fCloser; }

protected:
    // A group on the "General" page above the common groups.
    QGroupBox* AddGeneralGroup(const char* iCaption, const char* iName);
    QWidget* AddPage(const char* iCaption, const char* iName);

private:
    void TimingChanged();

    const TDBTemplateItemEditContext* fContext;
    TRef<IDBTemplateItem> fSlot;
    QTabWidget* fPages;
    QWidget* fGeneral;
    int fGeneralGroups = 0;
    QCheckBox* fFixed;
    QCheckBox* fOptional;
    QComboBox* fTiming;
    QTimeEdit* fFixTime;
    QLineEdit* fOpener;
    QLineEdit* fCloser;
    QCheckBox* fContainer;
};

class TRandomDBTemplateItemConfigForm final : public TBaseDBTemplateItemConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TRandomDBTemplateItemConfigForm, IRandomDBTemplateItem, 1> Class;

    TRandomDBTemplateItemConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                    TRef<IInterface> iObject, void* iParams);

    void LoadFromObject() override;
    void SaveToObject() override;

    QComboBox* FolderCombo() const { return fFolder; }
    QComboBox* TypeCombo() const { return fType; }
    QTableWidget* AttributeGrid() const { return fAttributes; }
    QWidget* FiltersPage() const { return fFilters; }

private:
    void ShowRows();

    std::vector<TAttributeFilterRow> fRows;
    QComboBox* fFolder;
    QWidget* fFilters;
    QComboBox* fType;
    QTableWidget* fAttributes;
};

class TSpecificDBTemplateItemConfigForm final : public TBaseDBTemplateItemConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TSpecificDBTemplateItemConfigForm, ISpecificDBTemplateItem, 2> Class;

    TSpecificDBTemplateItemConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                      TRef<IInterface> iObject, void* iParams);

    void LoadFromObject() override;
    void SaveToObject() override;

    QLineEdit* ItemEdit() const { return fItem; }

private:
    QLineEdit* fItem;
};

// The next-from-category and all-from-category slots: the category, chosen
// from the context's category names.
class TBaseCategoryDBTemplateItemConfigForm : public TBaseDBTemplateItemConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TBaseCategoryDBTemplateItemConfigForm, ICategoryDBTemplateItem, 1> Class;

    TBaseCategoryDBTemplateItemConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                          TRef<IInterface> iObject, void* iParams);

    void LoadFromObject() override;
    void SaveToObject() override;

    QComboBox* CategoryCombo() const { return fCategory; }

private:
    QComboBox* fCategory;
};

// A category's hour playlist as one container: its title, artist and type.
class TCategoryContainerDBTemplateItemConfigForm final : public TBaseCategoryDBTemplateItemConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TCategoryContainerDBTemplateItemConfigForm, ICategoryContainerDBTemplateItem, 2>
        Class;

    TCategoryContainerDBTemplateItemConfigForm(const TClass& iClass, QWidget* iOwner,
                                               const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                               void* iParams);

    void LoadFromObject() override;
    void SaveToObject() override;

    QLineEdit* TitleEdit() const { return fTitle; }
    QLineEdit* ArtistEdit() const { return fArtist; }
    QComboBox* TypeCombo() const { return fType; }

private:
    QLineEdit* fTitle;
    QLineEdit* fArtist;
    QComboBox* fType;
};

} // namespace korvandi
