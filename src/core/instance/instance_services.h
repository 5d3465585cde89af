#pragma once

// Makers of two services of the application instance: the file manager, and
// the recycle bin, which comes from the playlist model the core cannot link.
// The instance and the core's tests make them through these.

#include <string>

#include "core/contracts/playlist_contracts.h"
#include "core/instance/file_manager.h"
#include "core/object/instance_data.h"
#include "core/object/update_object.h"

namespace korvandi {

// ---- Makers ---------------------------------------------------------------

namespace instance_services {

TRef<IFileManager> CreateFileManager(const TRef<IInstanceData>& iInstance);
// The playlist model's bin (playlist_makers.h); null when no model is registered.
TRef<IRecycleBinPlaylist> CreateRecycleBin(const TRef<IInstanceData>& iInstance);

} // namespace instance_services

} // namespace korvandi
