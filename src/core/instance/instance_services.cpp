/*
 * Builds the file manager directly and the recycle bin through the registered playlist maker,
 * which is tested first so that a missing one gives null, not an exception.
 */
#include "core/instance/instance_services.h"

#include "core/contracts/playlist_contracts.h"
#include "core/instance/playlist_makers.h"

namespace korvandi {

namespace instance_services {

TRef<IFileManager> CreateFileManager(const TRef<IInstanceData>& iInstance) {
    return CreateObject<TFileManager>(iInstance);
}
TRef<IRecycleBinPlaylist> CreateRecycleBin(const TRef<IInstanceData>& iInstance) {
    const TPlaylistMakers& makers = PlaylistMakers();
    return makers.CreateRecycleBin ? makers.CreateRecycleBin(iInstance) : nullptr;
}

} // namespace instance_services

} // namespace korvandi
