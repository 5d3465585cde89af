/*
 * Implements a playlist that reads its size limit from the configuration when created and cuts its
 * tail back to that limit as an update closes.
 */
#include "playlist/recycle_bin_playlist.h"

#include "core/config/configuration.h"

namespace korvandi {

const TClassInfo TRecycleBinPlaylist::ClassInfo = ListClassInfo<TRecycleBinPlaylist>("TRecycleBinPlaylist");

TRecycleBinPlaylist::TRecycleBinPlaylist(const TCreateArgs& iArgs) : TPlaylist(iArgs) {
    // Without a configuration the limit stays at the default of 100.
    if (TRef<IConfiguration> config = GetInstance()->GetConfig())
        fMaxSize =
            config->ReadInteger(ccMain, kRecycleBinSection, kRecycleBinSizeKey, kDefaultRecycleBinSize);
}

// With a limit of 100 and 103 items, indexes 102, 101 and 100 go, in that order.
void TRecycleBinPlaylist::IncUpdateState() {
    if (IsDestroying()) return;
    TPlaylist::IncUpdateState();
    // The deletions join the change being announced.
    if (fMaxSize > 0)
        while (GetCount() > fMaxSize)
            Delete(GetCount() - 1);
}

} // namespace korvandi
