#pragma once

// Screen objects: the small windows the on-air main window stacks beside its
// playlists (clocks, countdowns, the encoder's status...). Each is a form of a
// class derived from TBaseToolWindowForm, made through the factory under
// kToolWindowCategory as a TToolWindowWrapper, a configuration object that
// owns its window, and kept in a TToolWindowList loaded from numbered sections
// ("ScreenObject%d" in "screenobjects"). The base gives every window a frame
// of the border width in the form colour around its panel pnlMain, top or
// bottom stacking, the auto-hide switch and remote commands addressed by a
// prefix; TBaseToolWindowConfigForm edits those on its "Advanced" page.
//
// The main window uses the list like this:
//
//   fScreenObjects = CreateObject<TToolWindowList>(instance);
//   fScreenObjects->Load();                    // "screenobjects", "ScreenObject%d"
//   fScreenObjects->Place([this](TBaseToolWindowForm& w) { PlaceScreenObject(w); },
//                         [this](TBaseToolWindowForm* w, const TGUID& page) { OpenControlPanel(w, page); });
//   ...
//   fScreenObjects.Reset();                    // frees the windows
//
// Everything here runs on the GUI thread.

#include <functional>
#include <optional>
#include <string>

#include <QColor>
#include <QPointer>

#include "core/base/enum_set.h"
#include "core/base/value_conversions.h"
#include "core/config/config_object.h"
#include "core/config/config_object_list.h"
#include "gui/form_base.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QFrame;

namespace korvandi {

class TBaseToolWindowForm;

inline constexpr const char* kScreenObjectsCategory = "screenobjects";
inline constexpr const char* kScreenObjectSectionPattern = "ScreenObject%d";
inline constexpr const char* kToolWindowNotImplemented = "Not implemented.";
inline constexpr const char* kToolWindowConfigCaption = "Configure Screen Object";

// What a screen object class can do beyond the base.
enum TToolWindowCapability : uint8_t { twcAutoHide, twcRemoteControl };
template <> inline constexpr int EnumCount<TToolWindowCapability> = twcRemoteControl + 1;
using TToolWindowCapabilities = TSet<TToolWindowCapability, 8>;

// How a window stacks in its container.
enum class TToolWindowAlign : uint8_t { Top, Bottom };

// Left-, right-justified and centred text of the screen objects.
enum class TTextAlignment : uint8_t { Left, Right, Center };
// "Left", "Right", "Center".
std::string AlignmentToStr(TTextAlignment iAlignment);
// The alignment of exactly these texts (case-sensitive), iDefault otherwise.
TTextAlignment StrToAlignment(const std::string& iText, TTextAlignment iDefault);

// The colour swatch of the screen objects' dialogs: a boxed 40 x 20 field.
QFrame* NewColorSwatch(const char* iName);
void ShowSwatchColor(QFrame& ioSwatch, TColor iColor);

class IToolWindowWrapper : public virtual IInterface {
public:
    static constexpr TGUID IID = kToolWindowCategory;
    virtual TBaseToolWindowForm* GetToolWindow() = 0;
};

class TBaseToolWindowForm : public TBaseInstanceForm {
    Q_OBJECT

public:
    class TClass : public TBaseInstanceForm::TClass {
    public:
        using TBaseInstanceForm::TClass::TClass;
        // A TToolWindowAdapter for the class.
        TRef<IFactoryClass> GetFactoryClass() const override;
        virtual TToolWindowCapabilities GetCapabilities() const { return {}; }
        // The virtual constructor of screen objects (no owner in the list).
        virtual TBaseToolWindowForm* CreateToolWindow(QWidget* iOwner,
                                                      const TRef<IInstanceData>& iInstance) const;
        TBaseInstanceForm* Create(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const override {
            return CreateToolWindow(iOwner, iInstance);
        }
    };
    static const TClass Class;

    TBaseToolWindowForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    // Unsubscribes from the remote controller.
    ~TBaseToolWindowForm() override;

    const TClass& ToolWindowClass() const { return static_cast<const TClass&>(FormClass()); }
    QWidget* MainPanel() const { return fMainPanel; }

    // A command addressed to this window, the prefix removed. Nothing here.
    virtual void ExecuteCommand(const std::string& iCommand) { (void)iCommand; }
    // A negative width counts as 0.
    virtual void SetBorderWidth(int iWidth);
    int GetBorderWidth() const { return fBorderWidth; }
    // The caption shown for the object in lists: the class description here.
    virtual std::string GetCaption();
    // The height the window wants when it is stacked: its own height here.
    virtual int GetDefaultHeight();
    // The configuration dialog of this window (made with its values loaded).
    virtual TBaseConfigForm* CreateConfigForm(QWidget* iOwner);
    // The keys Align, BorderWidth, BorderColor, AutoHide, RemoteID, in that
    // order; derived classes call the base first and add their own.
    virtual void LoadFromConfig(const std::string& iCategory, const std::string& iSection);
    virtual void SaveToConfig(const std::string& iCategory, const std::string& iSection);

    // The frame colour (the form's colour).
    QColor GetBorderColor() const { return fBorderColor; }
    void SetBorderColor(const QColor& iColor);
    TToolWindowAlign GetAlign() const { return fAlign; }
    void SetAlign(TToolWindowAlign iValue) { fAlign = iValue; }
    bool GetAutoHide() const { return fAutoHide; }
    void SetAutoHide(bool iValue) { fAutoHide = iValue; }
    const std::string& GetRemoteID() const { return fRemoteID; }
    void SetRemoteID(std::string iValue) { fRemoteID = std::move(iValue); }
    // Set by the main window once it placed the window, before showing it.
    bool GetPlaced() const { return fPlaced; }
    void SetPlaced(bool iValue) { fPlaced = iValue; }
    // The window's index in its list (set by the list when it places it).
    int GetTag() const { return fTag; }
    void SetTag(int iValue) { fTag = iValue; }

    // Raised by RequestConfigPage: the window and the page's identifier.
    std::function<void(TBaseToolWindowForm*, const TGUID&)> OnRequestConfigPage;
    // Asks the host to open the control panel at a page (a double click).
    void RequestConfigPage(const TGUID& iPage);

protected:
    // "EXECUTE" with a text that begins with the remote identifier and one
    // blank (case-insensitive) reaches ExecuteCommand with the rest, trimmed,
    // when the class has the remote-control capability.
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;

private:
    QWidget* fMainPanel = nullptr;
    int fBorderWidth = 0;
    QColor fBorderColor = Qt::black;
    TToolWindowAlign fAlign = TToolWindowAlign::Top;
    bool fAutoHide = false;
    std::string fRemoteID;
    bool fPlaced = false;
    int fTag = 0;
};

// Presents one screen object class to the factory: its instances are
// wrappers owning a new window of the class.
class TToolWindowAdapter final : public TBaseInstanceFormAdapter {
public:
    explicit TToolWindowAdapter(const TBaseToolWindowForm::TClass& iClass)
        : TBaseInstanceFormAdapter(iClass), fToolClass(iClass) {}
    TRef<IInterface> CreateInstance(const TRef<IInstanceData>& iInstance) override;
    // Raises "Not implemented.".
    TRef<IInterface> CreateInstanceWithParameters(const TRef<IInstanceData>& iInstance,
                                                  const TVariantArray& iParameters) override;

private:
    const TBaseToolWindowForm::TClass& fToolClass;
};

// A configuration object that owns one screen object window (no owner
// widget). Its "Type" is the window class's identifier, its caption the
// window's; loading and saving run the object's "Enabled" key, then the
// window's keys in the same section.
class TToolWindowWrapper final : public TConfigObject, public virtual IToolWindowWrapper {
public:
    static const TClassInfo ClassInfo;
    explicit TToolWindowWrapper(const TCreateArgs& iArgs) : TConfigObject(iArgs) {}
    ~TToolWindowWrapper() override;

    // The wrapper, then its window through the class's virtual constructor.
    static TRef<TToolWindowWrapper> Create(const TRef<IInstanceData>& iInstance,
                                           const TBaseToolWindowForm::TClass& iClass);

    TBaseToolWindowForm* GetToolWindow() override { return fWindow; }
    std::string GetObjectClassID() override;

protected:
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    std::string DoGetCaption() override;

private:
    // Guarded: a window that a host widget freed with itself is not freed again.
    QPointer<TBaseToolWindowForm> fWindow;
};

class TToolWindowList final : public TConfigObjectList {
public:
    static const TClassInfo ClassInfo;
    explicit TToolWindowList(const TCreateArgs& iArgs) : TConfigObjectList(iArgs) {}
    TGUID GetItemGUID() override { return IToolWindowWrapper::IID; }

    // The window of member iIndex; null when it is no wrapper.
    TBaseToolWindowForm* GetToolWindow(int iIndex);
    // LoadConfig and SaveConfig with the main window's category and sections.
    void Load() { LoadConfig(kScreenObjectsCategory, kScreenObjectSectionPattern); }
    void Save() { SaveConfig(kScreenObjectsCategory, kScreenObjectSectionPattern); }
    // From the last member down to the first: the window's tag := its index,
    // iPlace (the main window's placement), OnRequestConfigPage :=
    // iRequestConfigPage, Placed := true, then it is shown.
    void Place(const std::function<void(TBaseToolWindowForm&)>& iPlace,
               const std::function<void(TBaseToolWindowForm*, const TGUID&)>& iRequestConfigPage);
};

// The "Advanced" page of every screen object's dialog: position (alignment,
// auto hide), border (width, colour) and the remote identifier. Derived
// dialogs add pages to Pages().
class TBaseToolWindowConfigForm : public TBaseConfigForm {
    Q_OBJECT

public:
    class TClass : public TBaseConfigForm::TClass {
    public:
        using TBaseConfigForm::TClass::TClass;
        // 1 for a wrapper whose window is a screen object.
        int SupportsObject(const TRef<IInterface>& iObject) const override;
        TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                 const TRef<IInterface>& iObject, void* iParams) const override;
        // The dialog for iWindow, its values loaded.
        TBaseToolWindowConfigForm* CreateForWindow(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                                   TBaseToolWindowForm* iWindow) const;
        // The window-taking constructor of the class.
        virtual TBaseToolWindowConfigForm* NewWindowForm(QWidget* iOwner,
                                                         const TRef<IInstanceData>& iInstance,
                                                         TBaseToolWindowForm* iWindow) const;
    };
    static const TClass Class;

    // The caption is the window class's description.
    TBaseToolWindowConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                              TBaseToolWindowForm* iWindow);

    TBaseToolWindowForm* Window() const { return fWindow; }
    QTabWidget* Pages() const { return fPages; }
    QComboBox* AlignBox() const { return fAlign; }
    QCheckBox* AutoHideBox() const { return fAutoHide; }
    QSpinBox* BorderWidthBox() const { return fBorderWidth; }
    QGroupBox* RemoteGroup() const { return fRemoteGroup; }
    QLineEdit* RemoteIDEdit() const { return fRemoteID; }
    QColor SwatchColor() const { return fSwatchColor; }
    void SetSwatchColor(const QColor& iColor);

    void LoadFromObject() override;
    void SaveToObject() override;

    // The colour dialog: the chosen colour, nothing on cancel. Qt's full
    // colour dialog unless a test answers it.
    std::function<std::optional<QColor>(const QColor&)> ChooseColor;
    void btnSelectBorderColorClick();

protected:
    // The score of a dialog for windows of iClass and the classes derived
    // from it: iScore for such a wrapper, 0 otherwise.
    template <class TWindow> static int ScoreFor(const TRef<IInterface>& iObject, int iScore) {
        const TRef<IToolWindowWrapper> wrapper = Supports<IToolWindowWrapper>(iObject);
        return wrapper && dynamic_cast<TWindow*>(wrapper->GetToolWindow()) ? iScore : 0;
    }

private:
    TBaseToolWindowForm* fWindow;
    QTabWidget* fPages;
    QComboBox* fAlign;
    QCheckBox* fAutoHide;
    QSpinBox* fBorderWidth;
    QFrame* fBorderColorSwatch;
    QPushButton* fSelectBorderColor;
    QGroupBox* fRemoteGroup;
    QLineEdit* fRemoteID;
    QColor fSwatchColor;
};

} // namespace korvandi
