#include "dbadmin/playlist_contents_import.h"

#include <algorithm>

#include "core/contracts/progress_indicator.h"
#include "core/object/base_list.h"
#include "database/korvandi_db.h"

namespace korvandi {

std::vector<int> CategoryGroupSelection(IKorvandiDB& iDatabase, const std::string& iGroup) {
    std::vector<int> selection;
    TUpdateBracket bracket(iDatabase);
    const TRef<ISQLPreparedStatement> query =
        iDatabase.GetConnection()->PrepareStatement("SELECT idx FROM playlist_categories WHERE groupname=?");
    query->SetString(1, iGroup);
    const TRef<ISQLResultSet> rows = query->ExecuteQuery();
    while (rows->Next()) {
        const int64_t category = rows->GetLong(1);
        if (category >= 0 && category < kMaxContentsCategories) selection.push_back(static_cast<int>(category));
    }
    return selection;
}

int SavePlaylistContents(IKorvandiDB& iDatabase, const std::vector<TRef<IPlaylist>>& iPlaylists,
                         std::vector<int> iSelection, IProgressIndicator* iProgress) {
    std::sort(iSelection.begin(), iSelection.end());
    int saved = 0;
    for (const TRef<IPlaylist>& playlist : iPlaylists) {
        const int tag = playlist->GetTag();
        if (tag >= 0 && tag < static_cast<int>(iSelection.size())) {
            iDatabase.SavePlaylist(playlist->GetBaseTime(), iSelection[static_cast<size_t>(tag)], playlist);
            ++saved;
        }
        if (iProgress) iProgress->StepIt();
    }
    return saved;
}

} // namespace korvandi
