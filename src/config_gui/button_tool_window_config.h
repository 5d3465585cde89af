#pragma once

// The dialogs of the button screen objects: the look of the button and the
// action lists it runs, edited in the action list editor on copies that go
// back to the window on OK or Apply. They live here, beside the editor they
// embed, and are entered into the factory with the configuration windows.

#include <array>
#include <functional>
#include <optional>

#include <QColor>

#include "core/contracts/playout_contracts.h"
#include "playout/gui/button_skin.h"
#include "playout/gui/tool_window.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

namespace korvandi {

class IFactory;
class TEditActionListForm;

// The two dialogs under the configuration dialog category.
void RegisterButtonToolWindowConfigForms(IFactory& iFactory);

class TButtonToolWindowConfigForm final : public TBaseToolWindowConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseToolWindowConfigForm::TClass {
    public:
        TClass() : TBaseToolWindowConfigForm::TClass("TButtonToolWindowConfigForm") {}
        // 2 for a wrapper of a simple button.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseToolWindowConfigForm* NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                 TBaseToolWindowForm* iWindow) const override;
    };
    static const TClass Class;

    TButtonToolWindowConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                TBaseToolWindowForm* iWindow);

    QPushButton* PreviewButton() const { return fPreview; }
    QGroupBox* PreviewGroup() const { return fPreviewGroup; }
    QLineEdit* TextEdit() const { return fText; }
    TEditActionListForm* ActionsEditor() const { return fEditor; }
    const TRef<IActionList>& WorkingList() const { return fWorkingList; }
    const TFontDesc& GetFont() const { return fFont; }

    // The font dialog: the chosen font, nothing on cancel.
    std::function<std::optional<TFontDesc>(const TFontDesc&)> ChooseFont;
    void btnChangeFontClick();

    void LoadFromObject() override;
    void SaveToObject() override;

private:
    void ShowFont();

    TRef<IActionList> fWorkingList;
    TFontDesc fFont;
    QGroupBox* fPreviewGroup;
    QPushButton* fPreview;
    QLineEdit* fText;
    TEditActionListForm* fEditor;
};

class TALButtonToolWindowConfigForm final : public TBaseToolWindowConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseToolWindowConfigForm::TClass {
    public:
        TClass() : TBaseToolWindowConfigForm::TClass("TALButtonToolWindowConfigForm") {}
        // 2 for a wrapper of an extended button.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseToolWindowConfigForm* NewWindowForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                 TBaseToolWindowForm* iWindow) const override;
    };
    static const TClass Class;

    TALButtonToolWindowConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                  TBaseToolWindowForm* iWindow);

    QLineEdit* DefaultCaptionEdit() const { return fDefaultCaption; }
    QComboBox* StyleBox() const { return fStyle; }
    QCheckBox* ActiveAtStartupBox() const { return fActiveAtStartup; }
    QTabBar* StateTabs() const { return fStates; }
    QLineEdit* CaptionEdit() const { return fCaption; }
    TALGraphicButton* PreviewButton() const { return fPreview; }
    TEditActionListForm* ActivateEditor() const { return fActivateEditor; }
    TEditActionListForm* DeactivateEditor() const { return fDeactivateEditor; }

    std::function<std::optional<TFontDesc>(const TFontDesc&)> ChooseFont;
    // The colour dialog for the fill (iBorder false) or border colour of the tab's state.
    void ChangeColor(bool iBorder);
    void ChangeFont();

    void LoadFromObject() override;
    void SaveToObject() override;

private:
    TButtonState CurrentState() const;
    // The tab's state in the fields and the preview.
    void ShowState();

    TALButtonSkin fSkin;
    std::array<std::string, kButtonStateCount> fCaptions;
    TRef<IActionList> fActivateList;
    TRef<IActionList> fDeactivateList;
    QLineEdit* fDefaultCaption;
    QComboBox* fStyle;
    QCheckBox* fActiveAtStartup;
    QTabBar* fStates;
    QLineEdit* fCaption;
    QFrame* fColorSwatch;
    QFrame* fBorderColorSwatch;
    QLabel* fFontName;
    TALGraphicButton* fPreview;
    TEditActionListForm* fActivateEditor;
    TEditActionListForm* fDeactivateEditor;
};

} // namespace korvandi
