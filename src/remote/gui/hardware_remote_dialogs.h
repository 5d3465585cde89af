#pragma once

// The configuration dialogs of the remotes on keys, window messages and
// joysticks: "Hotkey Configuration" (both hot-key remotes), "WMClient
// Configuration" and "Joystick/Gamepad Configuration". Each shows its inputs
// in a command table, whose command cells offer the instance's commands and
// take any text.

#include <string>

#include <QLineEdit>
#include <QTreeWidget>

#include "gui/form_base.h"

class QComboBox;
class QPushButton;

namespace korvandi {

inline constexpr const char* kHotkeyFormCaption = "Hotkey Configuration";
inline constexpr const char* kSelectKeyFirst = "Select a key first.";
inline constexpr const char* kWMClientFormCaption = "WMClient Configuration";
inline constexpr const char* kJoystickFormCaption = "Joystick/Gamepad Configuration";

// Rows of an input (its text, with a number kept beside it) and a command.
class TRemoteCommandTable final : public QTreeWidget {
    Q_OBJECT

public:
    TRemoteCommandTable(QWidget* iParent, IInstanceData& iInstance, const QString& iInputCaption);
    void AddRow(const std::string& iInput, int32_t iData, const std::string& iCommand);
    // The row of the input selected and focused; a new one with an empty command when there is none.
    void SelectOrAppend(const std::string& iInput, int32_t iData);
    void DeleteCurrent();
    std::string Input(int iRow) const;
    int32_t Data(int iRow) const;
    std::string Command(int iRow) const;
    // Removes the rows from iCount on.
    void Truncate(int iCount);
};

// Shows the key combination pressed in it, as the platform writes it.
class TShortcutCaptureEdit final : public QLineEdit {
    Q_OBJECT

public:
    explicit TShortcutCaptureEdit(QWidget* iParent);
    // The shortcut code captured, 0 for none.
    int32_t Shortcut() const { return fShortcut; }
    void SetShortcut(int32_t iCode);

protected:
    void keyPressEvent(QKeyEvent* iEvent) override;

private:
    int32_t fShortcut = 0;
};

class TBaseHotkeyRemoteConfigForm final : public TBaseConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseConfigForm::TClass {
    public:
        TClass() : TBaseConfigForm::TClass("TBaseHotkeyRemoteConfigForm") {}
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TBaseHotkeyRemoteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    // "Select a key first." without a key; the row of the key otherwise.
    void AddClick();

    TRemoteCommandTable* Table() const { return fTable; }
    TShortcutCaptureEdit* ShortcutEdit() const { return fShortcut; }

private:
    TRemoteCommandTable* fTable;
    TShortcutCaptureEdit* fShortcut;
};

class TWMClientRemoteConfigForm final : public TBaseConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseConfigForm::TClass {
    public:
        TClass() : TBaseConfigForm::TClass("TWMClientRemoteConfigForm") {}
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TWMClientRemoteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                              TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    // The row "input_value", selected or appended.
    void AddClick();

    TRemoteCommandTable* Table() const { return fTable; }
    QLineEdit* InputEdit() const { return fInput; }
    QLineEdit* ValueEdit() const { return fValue; }
    QPushButton* AddButton() const { return fAdd; }
    QLineEdit* WindowNameEdit() const { return fWindowName; }
    QLineEdit* RegisterEdit() const { return fRegister; }

private:
    TRemoteCommandTable* fTable;
    QLineEdit* fInput;
    QLineEdit* fValue;
    QPushButton* fAdd;
    QLineEdit* fWindowName;
    QLineEdit* fRegister;
    QLineEdit* fUnregister;
    QLineEdit* fSetOutput;
};

class TJoystickRemoteConfigForm final : public TBaseConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseConfigForm::TClass {
    public:
        TClass() : TBaseConfigForm::TClass("TJoystickRemoteConfigForm") {}
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
    };
    static const TClass Class;

    TJoystickRemoteConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                              TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    // Opens the chosen device briefly to learn its buttons: one row per button.
    void DeviceChanged();

    QComboBox* Devices() const { return fDevices; }
    TRemoteCommandTable* Pressed() const { return fPressed; }
    TRemoteCommandTable* Released() const { return fReleased; }

private:
    QComboBox* fDevices;
    TRemoteCommandTable* fPressed;
    TRemoteCommandTable* fReleased;
};

} // namespace korvandi
