#pragma once

// The tagging tool ("tag" mode): a browser host on the left and, on the
// right, the item properties dialog of the file the user opens (by a double
// click in a pane or by dropping a playlist of the program onto the right
// panel), embedded in the window, so that a file's cue points, texts and
// attributes are edited and saved without the on-air program.
//
// Configuration: "gui"/"TagMain" (window position), "gui"/"Browser" (the
// host's options, read by the host).
//
// GUI thread only.

#include <QPointer>
#include <QWidget>

#include <string>

#include "core/base/interfaced_object.h"
#include "core/object/instance_data.h"
#include "gui/base_main_window_class.h"

class QLabel;

namespace korvandi {

class IPlaylist;
class TBaseBrowserHostForm;
class TEditPlaylistItemForm;

inline constexpr const char* kTagModeName = "tag";
inline constexpr const char* kTagIcon = "mainicon_02";
inline constexpr const char* kTagFormCaption = "KorvandiTag";
inline constexpr const char* kTagWindowSection = "TagMain";
inline constexpr const char* kTagHintText = "Double click an audio file to start tagging.";
inline constexpr const char* kTagInitErrorsText = "%d error(s) occured during initialization.";
// The folder of the pane the window opens with when neither the desktop nor the home folder exists.
inline constexpr const char* kTagStartFolder = "Desktop";

class TTagFilesForm final : public QWidget {
    Q_OBJECT

public:
    explicit TTagFilesForm(const TRef<IInstanceData>& iInstance);
    ~TTagFilesForm() override;

    TBaseBrowserHostForm* BrowserHost() const { return fBrowserHost; }
    // The folder the window's tree opens on: the desktop folder, else the home folder.
    static std::string StartFolder();
    QWidget* RightPanel() const { return fRightPanel; }
    // The dialog shown in the right panel, or null.
    TEditPlaylistItemForm* Dialog() const { return fDialog.data(); }

    // Frees the open item dialogs and embeds one for the playlist's first item.
    void OpenPlaylist(const TRef<IPlaylist>& iPlaylist);

protected:
    void showEvent(QShowEvent* iEvent) override;
    bool eventFilter(QObject* iWatched, QEvent* iEvent) override;

private:
    void ShowInitializationErrors();
    static void FreeOpenDialogs();

    TRef<IInstanceData> fInstance;
    bool fFirstShow = true;
    TBaseBrowserHostForm* fBrowserHost = nullptr;
    QWidget* fBrowserPanel = nullptr;
    QWidget* fRightPanel = nullptr;
    QLabel* fHint = nullptr;
    QPointer<TEditPlaylistItemForm> fDialog;
};

// The mode "tag": the tagging tool. Activates the remotes when the global
// option "remotes for tagging" is on, connects the databases and runs the
// tagging window until it closes.
class TTagMainWindowClass final : public TBaseMainWindowClass {
public:
    std::string GetClassID() override { return kTagModeName; }
    void Run(const TRef<IInstanceData>& iInstance) override;
};

} // namespace korvandi
