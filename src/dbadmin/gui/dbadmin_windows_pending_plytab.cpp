// Until the batch playlist windows are part of the program: the playlist
// tab's calls of them say so and change nothing.

#include "core/base/errors.h"
#include "core/base/strings_adapter.h"
#include "database/exchange/db_exchange.h"
#include "core/base/translate.h"
#include "dbadmin/gui/dbadmin_windows.h"
#include "gui/modal_prompts.h"

namespace korvandi {

namespace {

// Returns normally after reporting, so a caller with a result still has to supply it itself.
void NotAvailable() {
    ShowErrorMessage("The batch playlist windows are not available in this build.");
}

} // namespace

void ExecuteBatchPlaylistImport(QWidget*, const TRef<IKorvandiDB>&, const TRef<IInstanceData>&, int, TDateTime,
                                const std::vector<TRef<IPlaylist>>& playlists) {
    // Checked before the notice so that an empty list ends in the EMessage alone. With one
    // playlist or more, the notice is shown and the call returns normally.
    if (playlists.empty()) throw EMessage(_("No playlists."));
    NotAvailable();
}

void ExecuteBatchPlaylistExport(QWidget*, const TRef<IKorvandiDB>&, const TRef<IInstanceData>&, int, TDateTime) {
    NotAvailable();
}

std::optional<TPlaylistContentsFiles> ExecutePlaylistImportSelectFiles(QWidget*, const TRef<IInstanceData>&) {
    NotAvailable();
    // An empty optional is what this call gives after Cancel, so the playlist tab takes its path
    // for no files chosen.
    return std::nullopt;
}

std::optional<std::vector<int>> ExecutePlaylistImportPreview(QWidget*, const TRef<IKorvandiDB>&,
                                                             const TRef<IInstanceData>&,
                                                             const std::vector<TRef<IPlaylist>>&,
                                                             const std::vector<int>&) {
    NotAvailable();
    // The selection passed in is not handed back. An empty optional reads as Cancel, while an
    // empty vector would read as OK with no category selected.
    return std::nullopt;
}

} // namespace korvandi
