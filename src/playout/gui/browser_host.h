#pragma once

// The browser host: the window the on-air main window docks beside its
// playlists, holding any number of browser panes (browser_form.h). It offers
// a tool bar (Refresh, Add with the menu of pane classes and hot folders,
// Close), renaming of a pane from the header's menu, the remote command
// "BROWSER " followed by a command word, and it keeps its panes in the
// desktop file as a desktop plug-in of the engine (element "Browsers").
//
// Two presentations: TOldBrowserHostForm shows one tab per pane,
// TNewBrowserHostForm stacks the panes in a navigation pane with one button
// per pane. Both derive from TBaseBrowserHostForm, which holds all the
// behaviour except the presentation.
//
// Configuration: "gui"/"Browser" (options, "DefaultClass"), "gui"/"HotDirs"
// ("Item0", "Item1" ... up to the first empty), "skin"/"BrowserToolbar" and
// "skin"/"Browser" (tool bar and navigation pane look).
//
// GUI thread only.

#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "core/base/interfaced_object.h"
#include "core/object/base_message.h"
#include "gui/multi_row_tabs.h"
#include "playout/gui/browser_form.h"
#include "playout/playback_engine.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace korvandi {

class TVCLMessageQueue;

inline constexpr const char* kBrowsersNode = "Browsers";
inline constexpr const char* kActivePageAttribute = "ActivePage";
inline constexpr const char* kNoDirectoryBrowserClass = "No directory browser class found.";
inline constexpr const char* kRenameBrowserTitle = "Rename browser";
inline constexpr const char* kRenameBrowserPrompt = "Enter new name (blank=default):";

class TBaseBrowserHostForm : public QWidget, public TSemiInterfacedObject, public IEngineDesktopPlugin {
    Q_OBJECT

public:
    ~TBaseBrowserHostForm() override;

    const TRef<IInstanceData>& Instance() const { return fInstance; }
    TBrowserOptions Options() const { return fOptions; }
    void SetOnAddPlaylist(TAddPlaylistEvent iEvent) { fOnAddPlaylist = std::move(iEvent); }

    int GetBrowserCount() const { return static_cast<int>(fPanes.size()); }
    TBaseBrowserForm* GetBrowser(int iIndex) const { return fPanes.at(iIndex).get(); }
    // The class the Add button makes ("DefaultClass", else the first real one).
    const TRef<IBrowserClass>& DefaultClass() const { return fDefaultClass; }
    QToolBar* Toolbar() const { return fToolbar; }
    QMenu* AddMenu() const { return fAddMenu; }
    QMenu* HeaderMenu() const { return fHeaderMenu; }

    virtual void ExecuteBrowserCommand(int iCommand, const std::string& iParameter);
    virtual void UpdateBrowserCaption(int iIndex) { (void)iIndex; }
    void CloseAll();
    virtual int GetActiveIndex() const = 0;
    virtual void SetActiveIndex(int iIndex) = 0;
    // The host takes the pane over (it frees it with RemoveBrowser or CloseAll).
    virtual void AddBrowser(TBaseBrowserForm* iPane);
    virtual void RemoveBrowser(int iIndex);

    // Adds a recycle bin pane unless one is open.
    void EnsureRecycleBin();
    // A pane of the folder-list class (or, with "+" before the folder, of
    // the folder-tree class) for the folder, added to the host; the hot
    // folder entries of the Add menu open theirs through it.
    TBaseBrowserForm* AddDirectoryBrowser(const std::string& iEntry);

    // The tool bar and the header menu.
    void AddClick();
    void RefreshClick();
    void CloseClick();
    void RenameClick();
    // Runs the BROWSER words the command text holds.
    void ExecuteCommandText(const std::string& iCommand);

    // The element "Browsers" with every pane and, with one active, "ActivePage".
    TRef<IXMLElement> SaveBrowsers(const TRef<IXMLDocument>& iDocument);
    // Replaces the panes by those the element names; unknown classes are skipped.
    void LoadBrowsers(const TRef<IXMLNode>& iElement);

    // IEngineDesktopPlugin
    void LoadDesktopData(const TRef<IXMLNode>& iXML) override;
    void SaveDesktopData(const TRef<IXMLDocument>& iDocument, const TRef<IXMLElement>& iRoot,
                         bool iAsTemplate) override;
    void ClearDesktopData() override;

protected:
    TBaseBrowserHostForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    QWidget* MainPanel() const { return fMainPanel; }
    void showEvent(QShowEvent* iEvent) override;

private:
    void BuildAddMenu();
    void ReadToolbarSkin();
    void HandleMessage(const TRef<IBaseMessage>& iMessage);
    // Adds what a class made, unless it made nothing.
    void AddCreated(TBaseBrowserForm* iPane);

    TRef<IInstanceData> fInstance;
    std::unique_ptr<TVCLMessageQueue> fQueue;
    TBrowserOptions fOptions;
    std::vector<std::unique_ptr<TBaseBrowserForm>> fPanes;
    TRef<IBrowserClass> fDefaultClass;
    std::vector<std::string> fHotDirs;
    bool fToolbarAutoSize = false;
    bool fToolbarCaptions = true;
    bool fFirstShow = true;
    TAddPlaylistEvent fOnAddPlaylist;
    QToolBar* fToolbar = nullptr;
    QMenu* fAddMenu = nullptr;
    QMenu* fHeaderMenu = nullptr;
    QWidget* fMainPanel = nullptr;
};

// One tab per pane.
class TOldBrowserHostForm final : public TBaseBrowserHostForm {
    Q_OBJECT

public:
    TOldBrowserHostForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    TMultiRowTabWidget* PageControl() const { return fPages; }
    void UpdateBrowserCaption(int iIndex) override;
    int GetActiveIndex() const override;
    void SetActiveIndex(int iIndex) override;
    void AddBrowser(TBaseBrowserForm* iPane) override;
    void RemoveBrowser(int iIndex) override;

private:
    TMultiRowTabWidget* fPages;
};

// The navigation pane of the new host: a header with the active pane's
// caption (its context menu is the host's header menu), the active pane,
// and a stack of page buttons, one per pane; captions too long for the
// pane's width are cut with an ellipsis. With "ResizablePanes" the
// button stack can be resized and minimised by its splitter. Without an
// active page the pane is white.
class TBrowserNavigationPane final : public QWidget {
    Q_OBJECT

public:
    TBrowserNavigationPane(QWidget* iParent, bool iResizable);

    int PageCount() const { return static_cast<int>(fButtons.size()); }
    int ActivePage() const { return fActive; }
    void SetActivePage(int iIndex);
    void AddPage(QWidget* iPage, const QString& iCaption, const QIcon& iIcon, const QString& iHint);
    // The page's widget leaves the pane (the caller frees it).
    void RemovePage(int iIndex);
    void SetPageCaption(int iIndex, const QString& iCaption, const QString& iHint);
    QLabel* Header() const { return fHeader; }
    QToolButton* PageButton(int iIndex) const { return fButtons.at(iIndex); }
    // The colours of "skin"/"Browser" that replace the pane's own.
    void ApplySkin(IConfiguration& iConfig);

protected:
    void paintEvent(QPaintEvent* iEvent) override;
    void resizeEvent(QResizeEvent* iEvent) override;

private:
    // The page's caption on its button and the active one's in the header,
    // cut with an ellipsis where the pane is too narrow for it.
    void ShowCaption(int iIndex);
    void ShowHeader();

    QLabel* fHeader;
    QStackedWidget* fStack;
    QSplitter* fSplitter = nullptr;
    QWidget* fButtonPanel;
    std::vector<QToolButton*> fButtons;
    // The captions whole, one per page.
    std::vector<QString> fCaptions;
    int fActive = -1;
    QString fButtonStyle;
};

// The panes in a navigation pane.
class TNewBrowserHostForm final : public TBaseBrowserHostForm {
    Q_OBJECT

public:
    TNewBrowserHostForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance);

    TBrowserNavigationPane* NavigationPane() const { return fPane; }
    void UpdateBrowserCaption(int iIndex) override;
    int GetActiveIndex() const override;
    void SetActiveIndex(int iIndex) override;
    void AddBrowser(TBaseBrowserForm* iPane) override;
    void RemoveBrowser(int iIndex) override;

private:
    TBrowserNavigationPane* fPane;
};

// The host the options ask for (boOldStyle: tabs).
TBaseBrowserHostForm* CreateBrowserHost(QWidget* iOwner, const TRef<IInstanceData>& iInstance);

} // namespace korvandi
