#pragma once

// The pages that edit a list of configuration objects: the databases, the
// remote controls, the play-log back ends and the custom screen objects. Each
// shows its list with Add, Remove and Configure (the object's own dialog) and
// writes the list's numbered sections on save. In the configuration program
// the lists are those of its own instance, never activated; in the control
// panel they are the running program's, so changes take effect at once.

#include <string>

#include "core/config/config_object_list.h"
#include "gui/list_config_page.h"
#include "gui/list_tree_view.h"

class QAction;

namespace korvandi {

class IDatabase;

inline constexpr const char* kDatabaseConnectionOK = "Database connection OK!";
// A database whose class the factory no longer knows cannot be tested.
inline constexpr const char* kUnknownDatabaseType = "Unknown database type: %s";

// A list page over one configuration object list: its Add menu offers the
// factory classes registered under the list's item interface, and SaveConfig
// writes the list under its category and section pattern.
class TConfigObjectListConfigPageForm : public TBaseListConfigPageForm {
    Q_OBJECT
public:
    // iList may be null (an instance without it): the page shows nothing and saves nothing.
    TConfigObjectListConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                    bool iRuntime, TRef<IConfigObjectList> iList, std::string iCategory,
                                    std::string iSectionPattern);

    const TRef<IConfigObjectList>& List() const { return fList; }
    TConfigObjectListTreeView* View() const { return fView; }
    const std::string& Category() const { return fCategory; }

    void SaveConfig() override;

protected:
    // The item of the focused row when that row is selected, else null.
    TRef<IInterface> SelectedItem();

private:
    TRef<IConfigObjectList> fList;
    std::string fCategory;
    std::string fSectionPattern;
    TConfigObjectListTreeView* fView = nullptr;
};

// A fresh, inactive database of the same class holding the same settings,
// for trying a connection without touching the original (which may be in
// use). Raises when the factory has no class of that id.
TRef<IDatabase> CopyDatabase(const TRef<IInstanceData>& iInstance, IDatabase& iDatabase);

// "Databases": the instance's database connections, with "Test".
class TDatabasesConfigPageForm final : public TConfigObjectListConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TConfigObjectListConfigPageForm::TClass {
    public:
        TClass() : TConfigObjectListConfigPageForm::TClass("TDatabasesConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TDatabasesConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                             bool iRuntime);

    QAction* TestAction() const { return fTestAction; }
    // Connects a copy of the selected entry and waits; says so when it
    // connected. A failure raises (the button shows it as an error). The
    // copy is deactivated in every case; the entry itself is never touched.
    void acTestExecute();
    void alToolbarUpdate() override;

private:
    QAction* fTestAction = nullptr;
};

// "Remote Control": the instance's remote controls.
class TRemotesConfigPageForm final : public TConfigObjectListConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TConfigObjectListConfigPageForm::TClass {
    public:
        TClass() : TConfigObjectListConfigPageForm::TClass("TRemotesConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TRemotesConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                           bool iRuntime);
};

// "Logging": the logger's play-log back ends.
class TLogInterfacesConfigPageForm final : public TConfigObjectListConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TConfigObjectListConfigPageForm::TClass {
    public:
        TClass() : TConfigObjectListConfigPageForm::TClass("TLogInterfacesConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TLogInterfacesConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 bool iRuntime);
};

// "GUI\Custom Screen Objects": a screen object list of the page's own, loaded
// from and written to "screenobjects"; the running program's windows are
// never touched.
class TScreenObjectsConfigPageForm final : public TConfigObjectListConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TConfigObjectListConfigPageForm::TClass {
    public:
        TClass() : TConfigObjectListConfigPageForm::TClass("TScreenObjectsConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TScreenObjectsConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 bool iRuntime);
};

} // namespace korvandi
