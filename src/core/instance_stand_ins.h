#pragma once

// The services of the application instance that are not built yet, each as
// the smallest stand-in behind the interface its real implementation offers.
// The instance makes these services through the makers at the end of this
// file, so a real service replaces its stand-in here (interface and maker)
// without touching the instance's order of construction.

#include <string>

#include "core/file_manager.h"
#include "core/instance_data.h"
#include "core/playlist_contracts.h"
#include "core/update_object.h"

namespace korvandi {

// ---- Makers ---------------------------------------------------------------

namespace instance_services {

TRef<IFileManager> CreateFileManager(const TRef<IInstanceData>& iInstance);
// The playlist model's bin (playlist_makers.h); null when no model is registered.
TRef<IRecycleBinPlaylist> CreateRecycleBin(const TRef<IInstanceData>& iInstance);

} // namespace instance_services

} // namespace korvandi
