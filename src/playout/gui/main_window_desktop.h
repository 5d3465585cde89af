#pragma once

// TMainWindowDesktop: the on-air main window's desktop and playlist files.
// It opens and saves the engine's desktop (asking whether to save a changed
// one first), saves the default template, opens and saves the playlists, and
// keeps the window's caption naming the desktop.

#include <string>

#include "playout/gui/main_window_parts.h"

namespace korvandi {

class TMainWindowDesktop {
public:
    explicit TMainWindowDesktop(TMainWindowLinks iLinks);

    // True when closing (or replacing the desktop) may go on: nothing to
    // save, saved, or the user chose not to save.
    bool QuerySaveDesktop();
    // Loads the desktop; a failure shows its text and leaves the engine as
    // the load left it.
    void OpenDesktop(const std::string& iFileName);
    bool SaveDesktop();
    bool SaveDesktopAs();
    void UpdateCaption();

    void NewDesktopClick();
    // "Open" and "Save" work on the first playlist where the window's
    // options ask for it, else on the desktop.
    void OpenClick();
    void SaveClick();
    void OpenDesktopExecute();
    void SaveDesktopExecute();
    void SaveDesktopDefaultExecute();
    void OpenPlaylist(int iPlaylist);
    void SavePlaylist(int iPlaylist);

private:
    TMainWindowLinks fLinks;
};

} // namespace korvandi
