#pragma once

// Forms and controls for scripts (Controls.pas, StdCtrls.pas, Forms.pas) on
// Qt widgets. A form is a dialog; its controls are child widgets placed by
// their bounds. They work only on the window thread of a program with
// windows: making one anywhere else raises inside the script.
//
// Lifetimes: a form lives as long as the script refers to it (and is then
// destroyed with its controls); a control placed on a form lives as long as
// the form. A control made without an owner and never placed goes with the
// script's last reference. A script object whose widget is gone raises when
// used. The click handlers, the Visible state and a button's modal result are
// kept on the widget, so a control keeps them when the script drops its
// reference.

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

#include "script/host/script_plugins.h"
#include "script/script_binding.h"

namespace korvandi {

enum class TScriptControlKind { Form, Button, Label, Edit, Memo, CheckBox, ComboBox, ListBox };

// The text of the run-time error for a form or control made off the window thread.
inline constexpr const char* kScriptFormsNeedGuiThread =
    "Cannot create a %s: forms and controls work only in scripts that run on the window thread of a program with windows";
inline constexpr const char* kScriptControlGone = "The %s no longer exists: it was freed or its form was destroyed";
inline constexpr const char* kScriptParentNotForm = "The parent of a control must be a form";
inline constexpr const char* kScriptClickHandlerError = "Error in the click handler of a script: %s";

class TScriptControl final : public TNativeObject {
public:
    // A new form or control; iOwner is nil or a form, which then owns it
    // (it shows on the form once its Parent is set). Raises off the window thread.
    static TNativeRef Create(TScriptControlKind iKind, const TNativeRef& iOwner);
    // The script object of a widget this import made (made again when the
    // script let go of it); null for other widgets.
    static TNativeRef Of(QWidget* iWidget);
    ~TScriptControl() override;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    TScriptControlKind Kind() const { return fKind; }
    // Null once the widget is destroyed.
    QWidget* Widget() const { return fWidget.data(); }

    // TControl
    int GetLeft();
    void SetLeft(int iValue);
    int GetTop();
    void SetTop(int iValue);
    int GetWidth();
    void SetWidth(int iValue);
    int GetHeight();
    void SetHeight(int iValue);
    void SetBounds(int iLeft, int iTop, int iWidth, int iHeight);
    bool GetVisible();
    void SetVisible(bool iValue);
    bool GetEnabled();
    void SetEnabled(bool iValue);
    TNativeRef GetParent();
    void SetParent(const TNativeRef& iValue);
    void SetOnClick(const TScriptProcedure& iValue);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    void Free();
    // TWinControl
    void SetFocus();
    bool Focused();
    // Captions, texts, check marks, items
    std::string GetCaption();
    void SetCaption(const std::string& iValue);
    std::string GetText();
    void SetText(const std::string& iValue);
    TNativeRef GetLines() { return GetItems(); }
    bool GetChecked();
    void SetChecked(bool iValue);
    TNativeRef GetItems();
    int GetItemIndex();
    void SetItemIndex(int iValue);
    // Buttons and forms
    int GetModalResult();
    void SetModalResult(int iValue);
    int ShowModal();
    void Close();


private:
    TScriptControl(QWidget* iWidget, TScriptControlKind iKind);
    // The widget; raises when it is gone.
    QWidget& Live();
    template <class TWidget>
    TWidget& As();

    QPointer<QWidget> fWidget;
    TScriptControlKind fKind;
};

// The items of a combo box or list box, or the lines of a memo, as the
// script's TStrings: every call reads the control's list and a call that
// changes it writes it back.
class TScriptControlStrings final : public TNativeObject {
public:
    TScriptControlStrings(QWidget* iWidget, TScriptControlKind iKind) : fWidget(iWidget), fKind(iKind) {}
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;

    std::vector<std::string> Load();
    void Store(const std::vector<std::string>& iItems);

    int GetCount();
    std::string Get(int iIndex);
    void Put(int iIndex, const std::string& iValue);
    int Add(const std::string& iValue);
    void Append(const std::string& iValue) { Add(iValue); }
    void Insert(int iIndex, const std::string& iValue);
    void Delete(int iIndex);
    void Exchange(int iIndex1, int iIndex2);
    void Clear();
    int IndexOf(const std::string& iValue);
    int IndexOfName(const std::string& iName);
    std::string GetText();
    void SetText(const std::string& iValue);
    std::string GetCommaText();
    void SetCommaText(const std::string& iValue);
    std::string GetName(int iIndex);
    std::string GetValue(const std::string& iName);
    void SetValue(const std::string& iName, const std::string& iValue);
    void Assign(const TNativeRef& iSource);
    void AddStrings(const TNativeRef& iStrings);
    void LoadFromFile(const std::string& iFileName);
    void SaveToFile(const std::string& iFileName);
    void LoadFromStream(const TNativeRef& iStream);
    void SaveToStream(const TNativeRef& iStream);
    void Free() {}

private:
    QWidget& Live();
    // Runs iCall on a string list holding the control's items; with
    // iChanges, the list is written back afterwards.
    template <class F>
    decltype(auto) Through(bool iChanges, F&& iCall);

    QPointer<QWidget> fWidget;
    TScriptControlKind fKind;
};

// The import plug-ins, attached by the forms plug-in in this order.
class TPSImport_Controls final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_Controls"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

class TPSImport_StdCtrls final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_StdCtrls"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

class TPSImport_Forms final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_Forms"; }
    void CompileImport(TScriptEngine& ioEngine) override;
};

// Attaches the three imports in their order; the core plug-in calls it
// once the program's assembly installed it (RegisterScriptGuiLibrary).
void AddScriptControlImports(IKorvandiScript& iScript);

} // namespace korvandi
