#pragma once

// The dialogs of the sound effects in the encoder's plug-in lists: the
// priority of any effect, and for an LV2 plug-in its own editor, embedded
// from the plug-in's X11 user interface. A new LV2 effect is picked from the
// installed plug-ins.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/tools/vst_plugin.h"
#include "gui/form_base.h"

class QLabel;
class QListWidget;
class QSpinBox;
class QTabWidget;

namespace korvandi {

class TLv2EditorHost;

inline constexpr const char* kPluginCannotBeEdited = "The plugin cannot be edited.";

class TBaseBassDSPPluginConfigForm : public TBaseConfigForm {
    Q_OBJECT
public:
    struct TClass : TBaseConfigForm::TClass {
        TClass(const char* iName = "TBaseBassDSPPluginConfigForm") : TBaseConfigForm::TClass(iName) {}
        // Claims no object itself.
        int SupportsObject(const TRef<IInterface>&) const override { return 0; }
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TBaseBassDSPPluginConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 TRef<IInterface> iObject, void* iParams);

    void LoadFromObject() override;
    void SaveToObject() override;

    QTabWidget* Pages() const { return fPages; }
    QSpinBox* PriorityEdit() const { return fPriority; }

private:
    QTabWidget* fPages;
    QSpinBox* fPriority;
};

// A list of the installed LV2 plug-ins by name; OK takes the selected one.
class TLv2PluginPickerDialog : public QDialog {
    Q_OBJECT
public:
    TLv2PluginPickerDialog(QWidget* iOwner, const std::vector<TLv2PluginInfo>& iPlugins);
    QListWidget* List() const { return fList; }
    // The selected plug-in's URI, empty when none is selected.
    std::string SelectedURI() const;

private:
    QListWidget* fList;
};

class TBassVSTPluginConfigForm : public TBaseBassDSPPluginConfigForm {
    Q_OBJECT
public:
    struct TClass : TBaseBassDSPPluginConfigForm::TClass {
        TClass() : TBaseBassDSPPluginConfigForm::TClass("TBassVSTPluginConfigForm") {}
        // 2 for an LV2 effect.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        // A new effect: its plug-in is picked from the installed ones; the
        // dialog itself is not shown.
        bool ExecuteFor(const TRef<IInstanceData>& iInstance, const TRef<IInterface>& iObject,
                        void* iParams) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    // Asks for one of the installed plug-ins; the picker dialog unless a test
    // answers in its place.
    using TChoosePlugin = std::function<std::optional<std::string>(const std::vector<TLv2PluginInfo>&)>;
    static TChoosePlugin& ChoosePlugin();

    TBassVSTPluginConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                             TRef<IInterface> iObject, void* iParams);
    ~TBassVSTPluginConfigForm() override;

    void SaveToObject() override;

    QWidget* EditorPanel() const { return fEditorPanel; }
    QLabel* EditorMessage() const { return fMessage; }
    bool EditorOpen() const { return fEditor != nullptr; }
    // Opens the plug-in's editor in the panel, or says why there is none.
    // Runs on the first show.
    void OpenEditor();

protected:
    void showEvent(QShowEvent* iEvent) override;

private:
    void CloseEditor();
    void ShowMessage(const char* iText);
    void FitToEditor(int iWidth, int iHeight);

    TRef<IBassVSTPlugin> fPlugin;
    // A plug-in that runs nowhere runs here while its dialog is open, so
    // its editor has an effect to drive.
    std::shared_ptr<TDSPInsert> fPrivateInsert;
    QWidget* fEditorPanel;
    QWidget* fEditorContainer;
    QLabel* fMessage;
    std::unique_ptr<TLv2EditorHost> fEditor;
    bool fShown = false;
};

} // namespace korvandi
