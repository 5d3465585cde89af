/*
 * Registers the playlist and playout models, then the audio, cue, mixdown, import, file type,
 * region and export modules. It keeps no state of its own, so whether a repeated call is harmless
 * rests with each function called here.
 */
#include "app/program_modules.h"

#include "audio/bass_asio_module.h"
#include "audio/bass_audio_module.h"
#include "audio/tools/auto_cue_engine.h"
#include "audio/tools/mixdown.h"
#include "playlist/digas_playlist_importer.h"
#include "playlist/kvpe_playlist_exporter.h"
#include "playlist/mp3_file_type_handler.h"
#include "playlist/playlist.h"
#include "playlist/regions_module.h"
#include "playout/playout_model.h"

namespace korvandi {

void RegisterProgramModules() {
    RegisterPlaylistModel();
    RegisterPlayoutModel();
    // The order among the modules is the product's table (module_registry.h), not this one.
    RegisterBassAudioModule();
    RegisterBassASIOModule();
    RegisterAutoCueModule();
    RegisterMixdownModule();
    RegisterDigASModule();
    RegisterAudioFileTypesModule();
    RegisterRegionsModule();
    RegisterPlaylistExportModule();
}

} // namespace korvandi
