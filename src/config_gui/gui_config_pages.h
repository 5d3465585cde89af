#pragma once

// The configuration program's pages under "GUI": the on-air window's general
// settings, the global progress bar, the browser and the cue editor. Each
// reads its keys when made and writes them in SaveConfig; none changes live
// objects, and the control panel does not offer them.

#include "config_gui/runtime_settings_pages.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

#include "config_gui/folder_chooser.h"

namespace korvandi {

inline constexpr const char* kMaximizeOnMonitor = "Maximize on monitor %d";
inline constexpr const char* kFavoriteMarkersNote =
    "Favorite cue marker types are displayed on a separate page in the Cue Editor for easier access. "
    "Deselect all to disable this feature.";

// "GUI\General": window position, language, the global progress bar's
// update interval, the clock's time format and the main window's options.
class TGUIConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    static const TSettingsPageClass<TGUIConfigPageForm> Class;
    TGUIConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                       bool iRuntime);
    void SaveConfig() override;

    QComboBox* MonitorBox() const { return fMonitor; }
    QListWidget* OptionList() const { return fOptions; }

private:
    QComboBox* fMonitor;
    QComboBox* fLocale;
    QSpinBox* fUpdateInterval;
    QComboBox* fClockFormat;
    QListWidget* fOptions;
};

// "GUI\Progress Bar": the global progress bar's six options.
class TGlobalProgressBarConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    static const TSettingsPageClass<TGlobalProgressBarConfigPageForm> Class;
    TGlobalProgressBarConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                     const TRef<IInstanceData>& iInstance, bool iRuntime);
    void SaveConfig() override;

    QListWidget* OptionList() const { return fOptions; }

private:
    QListWidget* fOptions;
};

// "GUI\Browser": the browser's options, additional file extensions and the
// quick folders (rewritten whole on save, so removed ones disappear).
class TBrowserConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    static const TSettingsPageClass<TBrowserConfigPageForm> Class;
    TBrowserConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                           bool iRuntime);
    void SaveConfig() override;

    QListWidget* OptionList() const { return fOptions; }
    QListWidget* FolderList() const { return fFolders; }
    QPushButton* AddButton() const { return fAdd; }
    QPushButton* RemoveButton() const { return fRemove; }
    TFolderChooser ChooseFolder;

private:
    QListWidget* fOptions;
    QLineEdit* fExtensions;
    QListWidget* fFolders;
    QPushButton* fAdd;
    QPushButton* fRemove;
};

// "GUI\Cue Editor": the favourite cue marker types and the stutter mode.
class TCueEditorConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    static const TSettingsPageClass<TCueEditorConfigPageForm> Class;
    TCueEditorConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                             bool iRuntime);
    void SaveConfig() override;

    QListWidget* FavoriteList() const { return fFavorites; }
    QListWidget* OptionList() const { return fOptions; }

private:
    QListWidget* fFavorites;
    QListWidget* fOptions;
};

} // namespace korvandi
