#pragma once

// The browser panes that show files and playlists:
// - the folder list ("Folder"): the playable files of one folder;
// - the folder tree ("Folder Tree"): one folder as a tree of its subfolders
//   and playable files;
// - the playlist file pane ("Playlist"): the items of one playlist file;
// - the recycle bin pane ("Recycle Bin"): the items recently removed from
//   the on-air playlists, with the time each was started, following the live
//   recycle bin.
//
// The folder panes are views of the file system (QFileSystemModel, which
// follows changes on disk with "DirectoryAutoUpdate"); a file is listed when
// its extension is one of the instance's supported extensions. Their drags
// carry the files' URLs, which the playlist windows take as a file drop. The
// folder panes offer no context menu (there is no shell menu to show). The
// playlist panes show their playlist in the text playlist view, a drag
// source of the program's own kind. A double click on an item hands it to
// the host (AddPlaylist(0)).

#include <string>

#include "playout/gui/browser_form.h"

class QFileSystemModel;
class QAbstractItemModel;

namespace korvandi {

class IRecycleBinPlaylist;
class TDurationColumnModel;
class TTextPlaylistTreeView;

inline constexpr const char* kDirectoryAttribute = "Directory";
inline constexpr const char* kFilenameAttribute = "Filename";
inline constexpr const char* kAddFolderTitle = "Add Folder";
inline constexpr const char* kAddPlaylistTitle = "Add Playlist";
inline constexpr const char* kCannotRenameFile = "Cannot rename \"%s\" to \"%s\".";

// A folder pane class: makes a pane for a given folder.
class IDirectoryBrowserClass : public virtual IBrowserClass {
public:
    static constexpr TGUID IID = GUID("{1E8AEB3B-9F0B-492F-AB77-4FDD3D14A1B7}");
    virtual TBaseBrowserForm* CreateForDirectory(const TRef<IInstanceData>& iInstance,
                                                 const std::string& iFolder) = 0;
};

// ---- Playlist panes -------------------------------------------------------------

class TBasePlaylistBrowserForm : public TBaseVTBrowserForm {
    Q_OBJECT

public:
    // iPlaylist is the playlist the pane shows for its life.
    TBasePlaylistBrowserForm(const TClass& iClass, QWidget* iOwner, std::string iCaption,
                             const TRef<IInstanceData>& iInstance, const TRef<IPlaylist>& iPlaylist);

    TTextPlaylistTreeView* View() const { return fView; }
    const TRef<IPlaylist>& Playlist() const { return fPlaylist; }
    // The view's selection, copied with metadata.
    TRef<IPlaylist> GetSelectedItems() override;

private:
    TRef<IPlaylist> fPlaylist;
    TTextPlaylistTreeView* fView = nullptr;
};

class TRecycleBinBrowserForm final : public TBasePlaylistBrowserForm, public IRecycleBinBrowser {
    Q_OBJECT

public:
    struct TClass final : TBaseBrowserForm::TClass {
        TClass() : TBaseBrowserForm::TClass("TRecycleBinBrowserForm") {}
        std::string GetClassID() const override { return "RecycleBinBrowser"; }
        std::string GetClassDescription() const override;
        int GetImageIndex() const override { return biRecycleBin; }
        TBaseBrowserForm* Create(QWidget* iOwner, const std::string& iCaption,
                                 const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TRecycleBinBrowserForm(QWidget* iOwner, std::string iCaption, const TRef<IInstanceData>& iInstance);
};

class TPlaylistFileBrowserForm final : public TBasePlaylistBrowserForm {
    Q_OBJECT

public:
    struct TClass final : TBaseBrowserForm::TClass {
        TClass() : TBaseBrowserForm::TClass("TPlaylistFileBrowserForm") {}
        std::string GetClassID() const override { return "PlaylistFileBrowser"; }
        std::string GetClassDescription() const override;
        int GetImageIndex() const override { return biDocument; }
        // The file dialog of the playlist formats; null when cancelled.
        TBaseBrowserForm* CreateBrowserInteractive(QWidget* iOwner,
                                                   const TRef<IInstanceData>& iInstance) const override;
        TBaseBrowserForm* Create(QWidget* iOwner, const std::string& iCaption,
                                 const TRef<IInstanceData>& iInstance) const override;
        TBaseBrowserForm* CreateFromConfig(QWidget* iOwner, const TRef<IXMLElement>& iElement,
                                           const TRef<IInstanceData>& iInstance) const override;
        TBaseBrowserForm* CreateForFile(QWidget* iOwner, const std::string& iFilename, const std::string& iCaption,
                                        const TRef<IInstanceData>& iInstance) const;
    };
    static const TClass Class;

    // The file is read once the pane is made, when the event loop runs next
    // (never inside the caller, which may hold the engine's lock); a file
    // that cannot be read shows its error and leaves the pane empty.
    TPlaylistFileBrowserForm(QWidget* iOwner, std::string iFilename, std::string iCaption,
                             const TRef<IInstanceData>& iInstance);

    const std::string& Filename() const { return fFilename; }
    // Reads the file again; a file that cannot be read raises and leaves the content.
    void Refresh() override;
    TRef<IXMLElement> SaveAsXML(const TRef<IXMLDocument>& iDocument) override;

private:
    std::string fFilename;
};

// ---- Folder panes -----------------------------------------------------------

class TBaseDirectoryBrowserForm : public TBaseVTBrowserForm {
    Q_OBJECT

public:
    class TClass : public TBaseBrowserForm::TClass {
    public:
        using TBaseBrowserForm::TClass::TClass;
        TRef<IFactoryClass> GetFactoryClass() const override;
        int GetImageIndex() const override { return biFolder; }
        // The folder dialog "Add Folder"; null when cancelled.
        TBaseBrowserForm* CreateBrowserInteractive(QWidget* iOwner,
                                                   const TRef<IInstanceData>& iInstance) const override;
        TBaseBrowserForm* Create(QWidget* iOwner, const std::string& iCaption,
                                 const TRef<IInstanceData>& iInstance) const override {
            return CreateForDirectory(iOwner, {}, iCaption, iInstance);
        }
        TBaseBrowserForm* CreateFromConfig(QWidget* iOwner, const TRef<IXMLElement>& iElement,
                                           const TRef<IInstanceData>& iInstance) const override;
        virtual TBaseBrowserForm* CreateForDirectory(QWidget* iOwner, const std::string& iFolder,
                                                     const std::string& iCaption,
                                                     const TRef<IInstanceData>& iInstance) const = 0;
    };

    const std::string& Folder() const { return fFolder; }
    QFileSystemModel* FileSystem() const { return fFileSystem; }
    // The own caption, else the folder.
    std::string GetCaption() override;
    // The selected files, imported with a progress window.
    TRef<IPlaylist> GetSelectedItems() override;
    // Reads the folder anew.
    void Refresh() override;
    TRef<IXMLElement> SaveAsXML(const TRef<IXMLDocument>& iDocument) override;

protected:
    // iWithFolders: subfolders are listed (the tree) or not (the list).
    TBaseDirectoryBrowserForm(const TClass& iClass, QWidget* iOwner, std::string iFolder, std::string iCaption,
                              const TRef<IInstanceData>& iInstance, bool iWithFolders);
    // The view over the model (the file system or a model above it); shown at the folder.
    void SetView(QTreeView* iView, QAbstractItemModel* iModel);
    // The model index of the folder in the view's model.
    QModelIndex ViewRootIndex();
    // A view's index in the file system model.
    QModelIndex SourceIndex(const QModelIndex& iIndex) const;

private:
    void DoubleClicked(const QModelIndex& iIndex);

    std::string fFolder;
    QFileSystemModel* fFileSystem = nullptr;
};

class TDirectoryBrowserAdapter final : public TBaseBrowserAdapter, public virtual IDirectoryBrowserClass {
public:
    explicit TDirectoryBrowserAdapter(const TBaseDirectoryBrowserForm::TClass& iClass)
        : TBaseBrowserAdapter(iClass), fDirectoryClass(iClass) {}
    TBaseBrowserForm* CreateForDirectory(const TRef<IInstanceData>& iInstance,
                                         const std::string& iFolder) override {
        return fDirectoryClass.CreateForDirectory(nullptr, iFolder, {}, iInstance);
    }

private:
    const TBaseDirectoryBrowserForm::TClass& fDirectoryClass;
};

// The files of the folder as a list.
class TDirectoryBrowserForm final : public TBaseDirectoryBrowserForm {
    Q_OBJECT

public:
    struct TClass final : TBaseDirectoryBrowserForm::TClass {
        TClass() : TBaseDirectoryBrowserForm::TClass("TDirectoryBrowserForm") {}
        std::string GetClassID() const override { return "DirectoryBrowser"; }
        std::string GetClassDescription() const override;
        TBaseBrowserForm* CreateForDirectory(QWidget* iOwner, const std::string& iFolder,
                                             const std::string& iCaption,
                                             const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TDirectoryBrowserForm(QWidget* iOwner, std::string iFolder, std::string iCaption,
                          const TRef<IInstanceData>& iInstance);

    // The Duration column's model; none without "FileDuration".
    TDurationColumnModel* Durations() const { return fDurations; }
    // Forgets the durations read and reads the folder anew.
    void Refresh() override;

private:
    TDurationColumnModel* fDurations = nullptr;
};

// The folder as a tree of its subfolders and files.
class TDirectoryTreeBrowserForm final : public TBaseDirectoryBrowserForm {
    Q_OBJECT

public:
    struct TClass final : TBaseDirectoryBrowserForm::TClass {
        TClass() : TBaseDirectoryBrowserForm::TClass("TDirectoryTreeBrowserForm") {}
        std::string GetClassID() const override { return "DirectoryTreeBrowser"; }
        std::string GetClassDescription() const override;
        TBaseBrowserForm* CreateForDirectory(QWidget* iOwner, const std::string& iFolder,
                                             const std::string& iCaption,
                                             const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    TDirectoryTreeBrowserForm(QWidget* iOwner, std::string iFolder, std::string iCaption,
                              const TRef<IInstanceData>& iInstance);
    // "%s (Tree)" with the caption.
    std::string GetHint() override;
};

// Enters the pane classes into the factory, in the order of the host's Add
// menu, and under the categories the host looks for a recycle bin, a folder
// list and a folder tree.
void RegisterBrowserClasses(IFactory& iFactory);

} // namespace korvandi
