#pragma once

// The panes of the browser host (browser_host.h): every pane is a borderless
// form derived from TBaseBrowserForm, registered with the factory under
// kBrowserCategory through its class adapter (IBrowserClass), so the host
// knows the pane kinds only through the factory. A pane hands the items the
// presenter picked to the host through OnAddPlaylist, stores its own
// caption (and what its kind needs) in the desktop file, and tree panes
// (TBaseVTBrowserForm) take the BROWSER command words of the remote control.
//
// Configuration: "gui"/"Browser" (the browser options, read by every pane
// when it is made); the tree panes' look from "skin"/"Browser"
// ("BackgroundColor", the tree colours, the font keys and "NodeHeight").
//
// Everything here runs on the GUI thread.

#include <cstdint>
#include <functional>
#include <string>

#include <QIcon>

#include "core/base/xml_document.h"
#include "gui/form_base.h"
#include "gui/gui_categories.h"
#include "gui/gui_options.h"

class QTreeView;

namespace korvandi {

class IPlaylist;
class TBaseBrowserForm;

inline constexpr const char* kBrowserGuiCategory = "gui";
inline constexpr const char* kBrowserSection = "Browser";
inline constexpr TBrowserOptions kDefaultBrowserOptions =
    TBrowserOptions::All() - TBrowserOptions{boOldStyle, boResizablePanes};
inline constexpr const char* kBrowserCaptionAttribute = "Caption";
// The class id of the separators among the registered pane classes.
inline constexpr const char* kDummyObjectClassID = "DummyObject";
// Translated, with the caption of a folder tree pane.
inline constexpr const char* kTreeHintFormat = "%s (Tree)";

// The browser command words by number (gui_options.h names them).
enum TBrowserCommand : int {
    bcFocus,
    bcPrevious,
    bcNext,
    bcCursorUp,
    bcCursorDown,
    bcCursorLeft,
    bcCursorRight,
    bcSelect,
    bcDeselect,
    bcToggleSelect
};

// The pane icons by index (BrowserIcon).
enum TBrowserImage : int { biRecycleBin, biFolder, biDocument, biClock, biServer, biCount };
// A pane icon, 16 x 16; a null icon outside 0 to biCount - 1.
QIcon BrowserIcon(int iIndex);

// The browser options of the configuration ("gui"/"Browser").
TBrowserOptions LoadBrowserOptions(IInstanceData& iInstance);

// What every pane is; the same GUID is the factory category of the pane classes.
class IBrowser : public virtual IInterface {
public:
    static constexpr TGUID IID = kBrowserCategory;
};

// The recycle bin pane; the host keeps one open when it must.
class IRecycleBinBrowser : public virtual IInterface {
public:
    static constexpr TGUID IID = kRecycleBinBrowserCategory;
};

// A pane class as the factory holds it. Each call makes a pane without owner;
// CreateBrowserInteractive answers null when the user cancelled.
class IBrowserClass : public virtual IInstanceFormClass {
public:
    static constexpr TGUID IID = GUID("{F3FAB9D8-70A3-4E7E-91B2-958717B8FAD5}");
    virtual TBaseBrowserForm* CreateBrowser(const TRef<IInstanceData>& iInstance) = 0;
    virtual TBaseBrowserForm* CreateBrowserInteractive(const TRef<IInstanceData>& iInstance) = 0;
    virtual TBaseBrowserForm* CreateFromXML(const TRef<IInstanceData>& iInstance,
                                            const TRef<IXMLElement>& iElement) = 0;
};

// Items a pane hands over: the sender, the items, the mode the receiver
// inserts them by (0 from every pane).
using TAddPlaylistEvent = std::function<void(QObject* iSender, const TRef<IPlaylist>& iPlaylist, uint8_t iMode)>;

class TBaseBrowserForm : public TBaseInstanceForm, public IBrowser {
    Q_OBJECT

public:
    class TClass : public TBaseInstanceForm::TClass {
    public:
        using TBaseInstanceForm::TClass::TClass;
        using TBaseInstanceForm::TClass::Create;
        TRef<IFactoryClass> GetFactoryClass() const override;
        // The pane's icon (TBrowserImage).
        virtual int GetImageIndex() const = 0;
        virtual TBaseBrowserForm* CreateBrowser(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const {
            return Create(iOwner, {}, iInstance);
        }
        // Kinds that need a folder or a file ask for it first.
        virtual TBaseBrowserForm* CreateBrowserInteractive(QWidget* iOwner,
                                                           const TRef<IInstanceData>& iInstance) const {
            return CreateBrowser(iOwner, iInstance);
        }
        // The virtual constructors: with its own caption, and from a desktop element.
        virtual TBaseBrowserForm* Create(QWidget* iOwner, const std::string& iCaption,
                                         const TRef<IInstanceData>& iInstance) const = 0;
        virtual TBaseBrowserForm* CreateFromConfig(QWidget* iOwner, const TRef<IXMLElement>& iElement,
                                                   const TRef<IInstanceData>& iInstance) const {
            return Create(iOwner, iElement->GetAttribute(kBrowserCaptionAttribute), iInstance);
        }
        TBaseInstanceForm* Create(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const override {
            return CreateBrowser(iOwner, iInstance);
        }
    };

    TBaseBrowserForm(const TClass& iClass, QWidget* iOwner, std::string iCaption,
                     const TRef<IInstanceData>& iInstance);

    const TClass& BrowserClass() const { return static_cast<const TClass&>(FormClass()); }
    TBrowserOptions Options() const { return fOptions; }
    const std::string& OwnCaption() const { return fCaption; }
    void SetOwnCaption(std::string iCaption) { fCaption = std::move(iCaption); }
    void SetOnAddPlaylist(TAddPlaylistEvent iEvent) { fOnAddPlaylist = std::move(iEvent); }

    // The own caption, else the class's display name.
    virtual std::string GetCaption();
    virtual std::string GetHint() { return GetCaption(); }
    int GetImageIndex() const { return BrowserClass().GetImageIndex(); }
    // The items the presenter picked, as a new playlist (empty here).
    virtual TRef<IPlaylist> GetSelectedItems();
    virtual void Refresh() {}
    // A BROWSER command word (TBrowserCommand) and its parameter; nothing here.
    virtual void ExecuteBrowserCommand(int iCommand, const std::string& iParameter);
    // An element named by the class id, with "Caption" when the pane has its own.
    virtual TRef<IXMLElement> SaveAsXML(const TRef<IXMLDocument>& iDocument);

    // Hands GetSelectedItems to OnAddPlaylist when it holds an item.
    void AddPlaylist(uint8_t iMode);

    // A pane lives inside the host: Escape does not close it.
    void reject() override {}

private:
    std::string fCaption;
    TBrowserOptions fOptions;
    TAddPlaylistEvent fOnAddPlaylist;
};

class TBaseBrowserAdapter : public TBaseInstanceFormAdapter, public virtual IBrowserClass {
public:
    explicit TBaseBrowserAdapter(const TBaseBrowserForm::TClass& iClass)
        : TBaseInstanceFormAdapter(iClass), fBrowserClass(iClass) {}

    TBaseBrowserForm* CreateBrowser(const TRef<IInstanceData>& iInstance) override {
        return fBrowserClass.CreateBrowser(nullptr, iInstance);
    }
    TBaseBrowserForm* CreateBrowserInteractive(const TRef<IInstanceData>& iInstance) override {
        return fBrowserClass.CreateBrowserInteractive(nullptr, iInstance);
    }
    TBaseBrowserForm* CreateFromXML(const TRef<IInstanceData>& iInstance,
                                    const TRef<IXMLElement>& iElement) override {
        return fBrowserClass.CreateFromConfig(nullptr, iElement, iInstance);
    }

protected:
    const TBaseBrowserForm::TClass& fBrowserClass;
};

// The separator among the pane classes: class id "DummyObject", it makes no pane.
class TDummyBrowserClass final : public TBaseBrowserForm::TClass {
public:
    TDummyBrowserClass() : TBaseBrowserForm::TClass("TDummyObject") {}
    std::string GetClassID() const override { return kDummyObjectClassID; }
    int GetImageIndex() const override { return -1; }
    TBaseBrowserForm* Create(QWidget*, const std::string&, const TRef<IInstanceData>&) const override {
        return nullptr;
    }
    static const TDummyBrowserClass Class;
};

// A pane whose content is a tree view: the tree takes the BROWSER words
// FOCUS, the CURSOR moves and TOGGLE SELECT.
class TBaseVTBrowserForm : public TBaseBrowserForm {
    Q_OBJECT

public:
    using TBaseBrowserForm::TBaseBrowserForm;

    QTreeView* Tree() const { return fTree; }
    void ExecuteBrowserCommand(int iCommand, const std::string& iParameter) override;

protected:
    // The tree of the pane; every tree pane sets it and then loads the skin.
    void SetTree(QTreeView* iTree) { fTree = iTree; }
    // Background, colours, font and row height from "skin"/"Browser". A
    // negative "NodeHeight" raises.
    void LoadTreeSkin();

private:
    QTreeView* fTree = nullptr;
};

} // namespace korvandi
