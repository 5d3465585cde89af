#pragma once

// The form bases: every window a module plugs into the user interface
// (configuration pages, dialogs that edit one object, cue editors, item
// pages) derives from one of them and reaches the factory through an adapter.
//
// A form class's class operations (id, category, menu path, the score for an
// object, the virtual constructor...) live in one static descriptor per class,
// an object with virtual functions; a derived form class derives its
// descriptor from its base's and overrides what it changes. The adapters keep
// a reference to the descriptor and forward to it, so the most derived class
// answers.
//
//   class TSerialPortsPage : public TBaseConfigPageForm {
//   public:
//       struct TClass : TBaseConfigPageForm::TClass {
//           TClass() : TBaseConfigPageForm::TClass("TSerialPortsPage") {}
//           std::string GetMenuPath() const override { return JoinMenuPath({"Miscellaneous", "Serial
//           Ports"}); } TBaseConfigPageForm* CreatePage(QWidget* o, const TRef<IInstanceData>& i, bool r)
//           const override {
//               return new TSerialPortsPage(*this, o, i, r);
//           }
//       };
//       static const TClass Class;
//       ...
//   };
//   factory->RegisterClass(kConfigPageCategory, TSerialPortsPage::Class.GetFactoryClass(), 0);
//
// Forms are Qt dialogs (a page or an embedded dialog is a plain child widget).
// Their interfaces do not count references: the owner widget or the code
// that made a form frees it, with deleteLater, never inside one of the form's
// own handlers. Everything here runs on the GUI thread.

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include <QDialog>

#include "core/base/interfaced_object.h"
#include "core/object/base_message.h"
#include "core/object/factory_class.h"
#include "core/object/instance_data.h"
#include "gui/gui_categories.h"

class QPushButton;
class QWidget;

namespace korvandi {

class IFactory;
class TVCLMessageQueue;
class TBaseInstanceForm;
class TBaseConfigPageForm;
class TBaseConfigForm;

// What the factory's generic creation raises on a form adapter.
inline constexpr const char* kUseCreateForm = "Use CreateForm.";
// The type description of a form adapter, with the class name.
inline constexpr const char* kUnknownFormType = "Unknown ({})";

// Raised by Validate or SaveToObject to keep a dialog open without a word.
class ESilentAbort : public Exception {
public:
    ESilentAbort() : Exception("Operation aborted") {}
};

// Frees a widget with deleteLater (a unique_ptr deleter).
struct TDeleteLater {
    void operator()(QObject* iObject) const;
};
template <class T> using TFormPtr = std::unique_ptr<T, TDeleteLater>;

// A menu path: the names translated one by one, joined with "\".
std::string JoinMenuPath(std::initializer_list<const char*> iNames);

// ---- Interfaces ---------------------------------------------------------

class IInstanceFormClass : public virtual IFactoryClass {
public:
    static constexpr TGUID IID = GUID("{2EAAB531-1382-4810-9C6B-7286EE00F08F}");
    // A new form of the class through its virtual constructor.
    virtual TBaseInstanceForm* CreateForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance) = 0;
};

// The form class of highest class priority under iCategory, the earliest
// registered of equals; none when the category holds no form class.
TRef<IInstanceFormClass> PreferredFormClass(IFactory& iFactory, const TGUID& iCategory);

class IConfigPageAdapter : public virtual IInstanceFormClass {
public:
    static constexpr TGUID IID = kConfigPageCategory;
    virtual TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                            bool iRuntime) = 0;
    virtual std::string GetMenuPath() = 0;
};

class IConfigPage : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{7CD77EC5-869D-425E-8D5F-A995B5EDCD16}");
    virtual void ApplyConfig() = 0;
    virtual void SaveConfig() = 0;
};

class IConfigFormAdapter : public virtual IInstanceFormClass {
public:
    static constexpr TGUID IID = kConfigFormCategory;
    // How well the class edits the object; 0 = not at all.
    virtual int SupportsObject(const TRef<IInterface>& iObject) = 0;
    // Runs the dialog for the object (ExecuteFor when it was just created,
    // else Execute); true when the user confirmed it.
    virtual bool Configure(const TRef<IInstanceData>& iInstance, const TRef<IInterface>& iObject, bool iNew,
                           void* iParams) = 0;
    // A new dialog in embedded mode, for a host to parent into its own control.
    virtual TBaseConfigForm* CreateEmbedded(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                            const TRef<IInterface>& iObject, void* iParams) = 0;
};

class IConfigForm : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{AADEF5EE-DD1D-4BAD-B1D4-ECD6A4B18960}");
    virtual bool GetEmbedded() = 0;
    virtual void SetEmbedded(bool iValue) = 0;
    // Takes the values over without Validate.
    virtual void Apply() = 0;
};

// ---- Instance forms -----------------------------------------------------

class TBaseInstanceForm : public QDialog, public TSemiInterfacedObject {
    Q_OBJECT

public:
    // The class operations of TBaseInstanceForm and the forms derived from it.
    class TClass {
    public:
        explicit TClass(std::string iClassName) : fClassName(std::move(iClassName)) {}
        virtual ~TClass() = default;
        TClass(const TClass&) = delete;
        TClass& operator=(const TClass&) = delete;

        const std::string& GetClassName() const { return fClassName; }
        virtual std::string GetClassID() const { return fClassName; }
        virtual std::string GetClassDescription() const { return fClassName; }
        virtual std::string GetClassCategory() const { return {}; }
        virtual int GetClassPriority() const { return 0; }
        // A new adapter presenting the class to the factory.
        virtual TRef<IFactoryClass> GetFactoryClass() const;
        // The virtual constructor.
        virtual TBaseInstanceForm* Create(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const;

    private:
        std::string fClassName;
    };
    static const TClass Class;

    TBaseInstanceForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    ~TBaseInstanceForm() override;

    const TClass& FormClass() const { return fClass; }
    const TRef<IInstanceData>& Instance() const { return fInstance; }
    // The form's queue; a form observes an object by subscribing it, and
    // unsubscribes before it goes.
    TVCLMessageQueue& Queue() const { return *fQueue; }

    // A form placed inside another window (a page, a pane) is part of that
    // window: closing it with a result closes the window's dialog instead,
    // and the form itself stays. A form that is a window closes as usual.
    void done(int iResult) override;

protected:
    // Every message that arrives through the form's queue. Empty here.
    virtual void HandleMessage(const TRef<IBaseMessage>& iMessage);
    // Escape calls reject() as in any dialog (see done). Enter in a form
    // placed inside another window goes on to that window's default button,
    // unless the form shows a default button of its own.
    void keyPressEvent(QKeyEvent* iEvent) override;

private:
    const TClass& fClass;
    TRef<IInstanceData> fInstance;
    std::unique_ptr<TVCLMessageQueue> fQueue;
};

class TBaseInstanceFormAdapter : public TInterfacedObject, public virtual IInstanceFormClass {
public:
    explicit TBaseInstanceFormAdapter(const TBaseInstanceForm::TClass& iClass) : fClass(iClass) {}

    std::string GetClassID() override { return fClass.GetClassID(); }
    std::string GetClassDescription() override { return fClass.GetClassDescription(); }
    std::string GetClassTypeDescription() override;
    std::string GetClassCategory() override { return fClass.GetClassCategory(); }
    int GetClassPriority() override { return fClass.GetClassPriority(); }
    void InitializeClass(IInstanceData*) override {}
    // Forms are made only through CreateForm: both raise "Use CreateForm.".
    TRef<IInterface> CreateInstance(const TRef<IInstanceData>& iInstance) override;
    TRef<IInterface> CreateInstanceWithParameters(const TRef<IInstanceData>& iInstance,
                                                  const TVariantArray& iParameters) override;
    TBaseInstanceForm* CreateForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance) override {
        return fClass.Create(iOwner, iInstance);
    }
    const TBaseInstanceForm::TClass& FormClass() const { return fClass; }

private:
    const TBaseInstanceForm::TClass& fClass;
};

// ---- Configuration pages ------------------------------------------------

// One page of the configuration program or of the control panel: a borderless
// child widget holding the client panel pnlMain, where the page places its
// controls. A page reads its values when it is made.
class TBaseConfigPageForm : public TBaseInstanceForm, public IConfigPage {
    Q_OBJECT

public:
    class TClass : public TBaseInstanceForm::TClass {
    public:
        using TBaseInstanceForm::TClass::TClass;
        // Where the page hangs in the menu tree (JoinMenuPath); empty here.
        virtual std::string GetMenuPath() const { return {}; }
        TRef<IFactoryClass> GetFactoryClass() const override;
        // The page's constructor; Create makes a page for the configuration program.
        virtual TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                bool iRuntime) const;
        TBaseInstanceForm* Create(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const override {
            return CreatePage(iOwner, iInstance, false);
        }
    };
    static const TClass Class;

    // iRuntime: shown by the control panel of the running program.
    TBaseConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                        bool iRuntime);

    bool Runtime() const { return fRuntime; }
    QWidget* MainPanel() const { return fMainPanel; }
    // Pushes the values shown into the live objects. Empty here.
    void ApplyConfig() override {}
    // Writes the values shown into the configuration store. Empty here.
    void SaveConfig() override {}

private:
    bool fRuntime;
    QWidget* fMainPanel;
};

class TConfigPageFormAdapter : public TBaseInstanceFormAdapter, public virtual IConfigPageAdapter {
public:
    explicit TConfigPageFormAdapter(const TBaseConfigPageForm::TClass& iClass)
        : TBaseInstanceFormAdapter(iClass), fPageClass(iClass) {}

    TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                    bool iRuntime) override {
        return fPageClass.CreatePage(iOwner, iInstance, iRuntime);
    }
    std::string GetMenuPath() override { return fPageClass.GetMenuPath(); }

private:
    const TBaseConfigPageForm::TClass& fPageClass;
};

// ---- Configuration dialogs ----------------------------------------------

// A dialog that edits one object: the client panel pnlMain above the button
// panel pnlButtons with "OK" (default), "Apply" and "Cancel" (Escape). Values
// are loaded from the object when the dialog is made.
class TBaseConfigForm : public TBaseInstanceForm, public IConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseInstanceForm::TClass {
    public:
        using TBaseInstanceForm::TClass::TClass;
        // How well this class edits the object; 0 = not at all, a more
        // specialised dialog scores higher than its base.
        virtual int SupportsObject(const TRef<IInterface>& iObject) const;
        // For an object just created; Execute here.
        virtual bool ExecuteFor(const TRef<IInstanceData>& iInstance, const TRef<IInterface>& iObject,
                                void* iParams) const;
        // Makes a dialog without owner, shows it modally, frees it; true when
        // it was closed with OK.
        virtual bool Execute(const TRef<IInstanceData>& iInstance, const TRef<IInterface>& iObject,
                             void* iParams) const;
        // A new dialog of the class (NewForm) that has loaded the object's values.
        TBaseConfigForm* CreateConfigForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                          const TRef<IInterface>& iObject, void* iParams) const;
        // The virtual constructor of dialogs; derived classes make their own here.
        virtual TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                         const TRef<IInterface>& iObject, void* iParams) const;
        TBaseInstanceForm* Create(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const override {
            return CreateConfigForm(iOwner, iInstance, nullptr, nullptr);
        }
        TRef<IFactoryClass> GetFactoryClass() const override;
    };
    static const TClass Class;

    // iParams is the host's and passed through unread.
    TBaseConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                    TRef<IInterface> iObject, void* iParams);

    const TRef<IInterface>& ConfiguredObject() const { return fObject; }
    void* Params() const { return fParams; }
    QWidget* MainPanel() const { return fMainPanel; }
    QWidget* ButtonPanel() const { return fButtonPanel; }
    QPushButton* OkButton() const { return fOkButton; }
    QPushButton* ApplyButton() const { return fApplyButton; }
    QPushButton* CancelButton() const { return fCancelButton; }

    bool GetEmbedded() override { return fEmbedded; }
    // Embedded: no button panel, no border (a child of the host's control).
    void SetEmbedded(bool iValue) override;
    void Apply() override { ApplySettings(); }

    // SaveToObject inside the object's update bracket when it has one, so it
    // announces one change for all values.
    void ApplySettings();

    // Copies the object's values into the controls; CreateConfigForm calls
    // it on the finished dialog. Empty here.
    virtual void LoadFromObject() {}
    // Copies the controls' values into the object. Empty here.
    virtual void SaveToObject() {}
    // Clears oOK to refuse the values. Empty here.
    virtual void Validate(bool& ioOK) { (void)ioOK; }

protected:
    // OK: Validate, then SaveToObject and close; a silent abort keeps the dialog open.
    void OkClick();
    // Apply: Validate, then ApplySettings; the dialog stays open.
    void ApplyClick();

private:
    // Runs a button's handler; a failure is shown in an error message.
    void ShowFailures(const std::function<void()>& iHandler);

private:
    TRef<IInterface> fObject;
    void* fParams;
    bool fEmbedded = false;
    QWidget* fMainPanel;
    QWidget* fButtonPanel;
    QPushButton* fOkButton;
    QPushButton* fApplyButton;
    QPushButton* fCancelButton;
};

class TConfigFormAdapter : public TBaseInstanceFormAdapter, public virtual IConfigFormAdapter {
public:
    explicit TConfigFormAdapter(const TBaseConfigForm::TClass& iClass)
        : TBaseInstanceFormAdapter(iClass), fFormClass(iClass) {}

    int SupportsObject(const TRef<IInterface>& iObject) override {
        return fFormClass.SupportsObject(iObject);
    }
    bool Configure(const TRef<IInstanceData>& iInstance, const TRef<IInterface>& iObject, bool iNew,
                   void* iParams) override;
    TBaseConfigForm* CreateEmbedded(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                    const TRef<IInterface>& iObject, void* iParams) override;

private:
    const TBaseConfigForm::TClass& fFormClass;
};

// Runs a dialog modally and answers its result.
int RunModal(QDialog& iDialog);

} // namespace korvandi
