#pragma once

// The pages both the configuration program and the control panel of the
// running program show: file import, file management, general settings,
// global options, data folders and modules. Those with settings read them
// from the instance's live objects when made, push the values shown back into
// the live objects in ApplyConfig (so the control panel's OK changes the
// running program at once) and write the live values in SaveConfig, which the
// hosts call after ApplyConfig.
//
// The process priority is a setting of the running program: only the control
// panel changes it live. The configuration program writes the priority it
// shows, for the on-air program's next start.

#include <functional>
#include <optional>
#include <string>

#include "gui/form_base.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTreeWidget;

#include "config_gui/folder_chooser.h"

namespace korvandi {

inline constexpr const char* kCentralKMDFolderTitle = "Central KMD folder";
inline constexpr const char* kPriorityRefusedMessage = "The process priority \"%s\" could not be set: %s";
// The texts of the six process priority classes, index 0 to 5.
inline constexpr const char* kProcessPriorityTexts[] = {"Realtime", "High",        "AboveNormal",
                                                        "Normal",   "BelowNormal", "Low"};


// The class of a page of this family: its menu path (one or two names) and
// its constructor.
template <class TPage> class TSettingsPageClass : public TBaseConfigPageForm::TClass {
public:
    TSettingsPageClass(const char* iClassName, const char* iMenu, const char* iSubMenu = nullptr)
        : TBaseConfigPageForm::TClass(iClassName), fMenu(iMenu), fSubMenu(iSubMenu) {}
    std::string GetMenuPath() const override {
        return fSubMenu ? JoinMenuPath({fMenu, fSubMenu}) : JoinMenuPath({fMenu});
    }
    TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                    bool iRuntime) const override {
        return new TPage(*this, iOwner, iInstance, iRuntime);
    }

private:
    const char* fMenu;
    const char* fSubMenu;
};

// "Miscellaneous\File Import": the file import options, the central KMD
// folder and the item type of imported files, in the factory.
class TFileImportConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    static const TSettingsPageClass<TFileImportConfigPageForm> Class;
    TFileImportConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                              bool iRuntime);

    void ApplyConfig() override;
    void SaveConfig() override;

    QListWidget* OptionList() const { return fOptions; }
    QLineEdit* KMDFolderEdit() const { return fKMDFolder; }
    QPushButton* KMDFolderButton() const { return fKMDFolderButton; }
    QComboBox* ItemTypeBox() const { return fItemType; }
    TFolderChooser ChooseFolder;

private:
    QListWidget* fOptions;
    QLineEdit* fKMDFolder;
    QPushButton* fKMDFolderButton;
    QComboBox* fItemType;
};

// "Miscellaneous\File Management": the file manager's switch, memory file
// limit and options. The groups are greyed while the switch is off, their
// values kept, applied and saved.
class TFileManagementConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    static const TSettingsPageClass<TFileManagementConfigPageForm> Class;
    TFileManagementConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                  bool iRuntime);

    void ApplyConfig() override;
    void SaveConfig() override;

    QCheckBox* EnabledBox() const { return fEnabled; }
    QGroupBox* SettingsGroup() const { return fSettings; }
    QGroupBox* OptionsGroup() const { return fOptionsGroup; }
    QSpinBox* MemoryLimitEdit() const { return fMemoryLimit; }
    QListWidget* OptionList() const { return fOptions; }

private:
    void UpdateGroups();

    QCheckBox* fEnabled;
    QGroupBox* fSettings;
    QGroupBox* fOptionsGroup;
    QSpinBox* fMemoryLimit;
    QListWidget* fOptions;
};

// "Miscellaneous\Settings": default fade, End Mon duration, process
// priority, recycle bin size and the custom text export format (only written).
class TSettingsConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    static const TSettingsPageClass<TSettingsConfigPageForm> Class;
    TSettingsConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                            bool iRuntime);

    // A priority the process may not take is reported and leaves the
    // process as it was; the other values are applied.
    void ApplyConfig() override;
    void SaveConfig() override;

    QSpinBox* FadeTimeEdit() const { return fFadeTime; }
    QSpinBox* EndMonEdit() const { return fEndMon; }
    QComboBox* PriorityBox() const { return fPriority; }
    QSpinBox* RecycleBinEdit() const { return fRecycleBin; }

    // The running process's priority class (GetProcessPriority and
    // SetProcessPriority of the platform).
    std::function<int()> GetPriority;
    std::function<bool(int, std::string*)> SetPriority;

private:
    QSpinBox* fFadeTime;
    QSpinBox* fEndMon;
    QComboBox* fPriority;
    QSpinBox* fRecycleBin;
    QLineEdit* fCustomExport;
};

// "Miscellaneous\Options": the instance's global options.
class TOptionsConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    static const TSettingsPageClass<TOptionsConfigPageForm> Class;
    TOptionsConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                           bool iRuntime);

    void ApplyConfig() override;
    void SaveConfig() override;

    QListWidget* OptionList() const { return fOptions; }

private:
    QListWidget* fOptions;
};

// "Advanced\Data Folders": the data folder and its configuration folder,
// each with "Explore Folder...". No settings.
class TDataFoldersConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    static const TSettingsPageClass<TDataFoldersConfigPageForm> Class;
    TDataFoldersConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                               bool iRuntime);

    // Opens the folder with the desktop's file manager.
    std::function<void(const std::string&)> ExploreFolder;

private:
    QLineEdit* fRootFolder;
    QLineEdit* fConfigFolder;
};

// "Modules": the loaded modules, sorted by name. No settings.
class TModulesConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    static const TSettingsPageClass<TModulesConfigPageForm> Class;
    TModulesConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                           bool iRuntime);

    QTreeWidget* ModuleList() const { return fModules; }

private:
    QTreeWidget* fModules;
};

} // namespace korvandi
