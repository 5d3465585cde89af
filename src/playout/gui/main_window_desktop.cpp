/*
 * Carries out the commands on desktop and playlist files: it asks the user what is needed and has
 * the engine or the playlist dialogs do the work. NewDesktopClick and OpenDesktopExecute go
 * through QuerySaveDesktop first and stop when it returns false. The desktop's file name and
 * modified flag stay in the engine and are read afresh for each use. The engine must exist for
 * everything here but UpdateCaption.
 */
#include "playout/gui/main_window_desktop.h"

#include <fmt/printf.h>

#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/contracts/playout_contracts.h"
#include "gui/gui_startup.h"
#include "gui/modal_prompts.h"
#include "gui/playlist_dialogs.h"
#include "gui/progress_window.h"
#include "gui/window_helpers.h"
#include "platform/platform.h"
#include "playlist/item_helpers.h"
#include "playout/cart_wall_control.h"
#include "playout/gui/main_form.h"
#include "playout/gui/playout_main_window_class.h"
#include "playout/playback_engine.h"

namespace korvandi {

TMainWindowDesktop::TMainWindowDesktop(TMainWindowLinks iLinks) : fLinks(std::move(iLinks)) {}

// A configured full caption wins and leaves the file out. Otherwise the title joins the program's
// name and the engine's file name, so for a.kvd it ends in " - a.kvd"; an empty name or an absent
// engine gives the untitled text.
void TMainWindowDesktop::UpdateCaption() {
    const std::string full =
        fLinks.Instance->GetConfig()->ReadString(kGuiCategory, kMainWindowSection, kFullCaptionKey, "");
    if (!full.empty()) {
        fLinks.Window->setWindowTitle(QString::fromStdString(full));
        return;
    }
    const std::string file = fLinks.Engine ? fLinks.Engine->GetDesktopFilename() : std::string();
    // The installation label is empty: the caption names the program and the desktop.
    fLinks.Window->setWindowTitle(QString::fromStdString(std::string(kPlayoutApplicationTitle) + " - " +
                                                         (file.empty() ? _(kUntitledText) : file)));
}

void TMainWindowDesktop::OpenDesktop(const std::string& iFileName) {
    try {
        fLinks.Engine->LoadDesktop(iFileName);
    } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
    }
    // Runs after a failed load too, so the title names whatever file the engine reports then.
    UpdateCaption();
}

// QuerySaveDesktop passes this result on, so false keeps a changed desktop from being closed or
// replaced.
bool TMainWindowDesktop::SaveDesktop() {
    try {
        fLinks.Engine->SaveDesktop();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TMainWindowDesktop::SaveDesktopAs() {
    TFileDialogRequest request;
    request.Title = _("Save Desktop");
    request.Filter = GetDesktopSaveFilter();
    request.FileName = fLinks.Engine->GetDesktopFilename();
    request.InitialFolder = ReadDefaultDirectory(*fLinks.Instance->GetConfig(), ddSaveDesktop, "");
    request.DefaultExtensions = {"kvd", "kvt", ""};
    request.Save = true;
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    // A cancelled dialog counts as not saved, which also stops a command waiting on
    // QuerySaveDesktop.
    if (!answer || answer->Files.empty()) return false;
    try {
        fLinks.Engine->SaveDesktopAs(answer->Files.front());
    } catch (const std::exception& e) {
        ShowErrorMessage(e.what());
        return false;
    }
    UpdateCaption();
    return true;
}

bool TMainWindowDesktop::QuerySaveDesktop() {
    // Without changes, or with the confirmation option off, the caller goes on and no question is
    // shown.
    if (!fLinks.Engine->GetModified() || !fLinks.Options.Contains(mfoSaveConfirmation)) return true;
    const std::string file = fLinks.Engine->GetDesktopFilename();
    const std::string question =
        file.empty() ? _(kDesktopModifiedQuestion) : fmt::sprintf(_(kSaveChangesQuestion), file);
    const int answer = ModalPrompts().ShowMessage(
        {question, TPromptType::Custom, ApplicationTitle(), 2, 0, {_("Yes"), _("No"), _("Cancel")}});
    // The answer is a position in the button list: 0 is Yes, 1 is No, 2 is Cancel. Reordering the
    // captions would change what these tests mean.
    if (answer == 2) return false;
    if (answer == 1) return true;
    // Yes lets the caller go on only if the save succeeds. A desktop without a file name needs the
    // dialog, and cancelling that gives false as well.
    return file.empty() ? SaveDesktopAs() : SaveDesktop();
}

void TMainWindowDesktop::NewDesktopClick() {
    if (!QuerySaveDesktop()) return;
    fLinks.Engine->NewDesktop();
    // Without a cart wall window the command ends here; with one, the carts are closed unless the
    // cart wall's options keep them open.
    if (!fLinks.CartWall()) return;
    if (const TRef<ICartWallControl> cartWall = fLinks.Engine->GetCartwallControl())
        if (!cartWall->GetOptions().Contains(cwcoKeepOpen)) cartWall->CloseAll();
}

// The option alone is not enough: with no playlist there is no index 0 to open, so the command
// falls back to the desktop.
void TMainWindowDesktop::OpenClick() {
    if (fLinks.Options.Contains(mfoOpenSavePlaylist) && fLinks.Engine->GetPlaybackControlCount() > 0)
        OpenPlaylist(0);
    else
        OpenDesktopExecute();
}

void TMainWindowDesktop::SaveClick() {
    if (fLinks.Options.Contains(mfoOpenSavePlaylist) && fLinks.Engine->GetPlaybackControlCount() > 0)
        SavePlaylist(0);
    else
        SaveDesktopExecute();
}

void TMainWindowDesktop::OpenDesktopExecute() {
    // Asked before the file dialog, so Cancel ends the command before a file is chosen.
    if (!QuerySaveDesktop()) return;
    TFileDialogRequest request;
    request.Title = _("Open Desktop");
    request.Filter = GetDesktopOpenFilter();
    request.InitialFolder = ReadDefaultDirectory(*fLinks.Instance->GetConfig(), ddOpenDesktop, "");
    request.DefaultExtensions = {"kvd"};
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    if (answer && !answer->Files.empty()) OpenDesktop(answer->Files.front());
}

void TMainWindowDesktop::SaveDesktopExecute() {
    if (fLinks.Engine->GetDesktopFilename().empty())
        SaveDesktopAs();
    else
        SaveDesktop();
}

void TMainWindowDesktop::SaveDesktopDefaultExecute() {
    if (!ConfirmYesNo(_(kSaveDefaultQuestion), false)) return;
    const std::string target =
        IncludeTrailingPathDelimiter(fLinks.Instance->GetRootFolder()) + kStandardDesktopFile;
    // The second question appears only when the file is already there; No to either question
    // leaves it untouched.
    if (FileExists(target) && !ConfirmYesNo(fmt::sprintf(_(kOverwriteQuestion), target), false)) return;
    fLinks.Engine->SaveDesktopAs(target);
    UpdateCaption();
}

// iPlaylist has to be a valid index; OpenClick checks the count before passing 0. The desktop is
// not replaced, so nothing is asked about saving it.
void TMainWindowDesktop::OpenPlaylist(int iPlaylist) {
    const TRef<IPlaylist> playlist = fLinks.Engine->GetPlaybackControl(iPlaylist);
    OpenPlaylistWithProgress(fLinks.Instance, playlist, _("Open Playlist"), nullptr, nullptr, true);
}

void TMainWindowDesktop::SavePlaylist(int iPlaylist) {
    const TRef<IPlaylist> playlist = fLinks.Engine->GetPlaybackControl(iPlaylist);
    std::string fileName;
    ExecuteSavePlaylistDialog(fLinks.Instance, playlist, _("Save playlist"), MakeRef<TProgressFormWrapper>(),
                              fileName);
}

} // namespace korvandi
