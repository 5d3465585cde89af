#pragma once

// The page "Notification Scripts" (configuration program and control panel)
// over the scripting module's notification scripts, and the dialog of one
// notification script: its file name, typed or chosen in a file dialog. A
// new entry asks for its file at once; cancelling drops the entry.

#include <string>

#include "config_gui/object_list_pages.h"
#include "gui/form_base.h"

class QLineEdit;
class QPushButton;

namespace korvandi {

inline constexpr const char* kNotificationScriptsPageCaption = "Notification Scripts";
inline constexpr const char* kNotificationScriptFormCaption = "Configure Notification Script";

class TNotificationScriptsConfigPageForm final : public TConfigObjectListConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TConfigObjectListConfigPageForm::TClass {
    public:
        TClass() : TConfigObjectListConfigPageForm::TClass("TNotificationScriptsConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TNotificationScriptsConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                       bool iRuntime);
};

class TNotificationScriptConfigForm final : public TBaseConfigForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigForm::TClass {
    public:
        TClass() : TBaseConfigForm::TClass("TNotificationScriptConfigForm") {}
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        // A new entry: the file dialog alone; the entry is kept when a file was chosen.
        bool ExecuteFor(const TRef<IInstanceData>& iInstance, const TRef<IInterface>& iObject,
                        void* iParams) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TNotificationScriptConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                  TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    void BrowseFile();

    QLineEdit* FilenameEdit() const { return fFilename; }
    QPushButton* BrowseButton() const { return fBrowse; }

private:
    QLineEdit* fFilename;
    QPushButton* fBrowse;
};

} // namespace korvandi
