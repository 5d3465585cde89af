#include "app/command_line.h"
#include "app/instance_adapter.h"
#include "app/startup.h"
#include "audio/bass_asio_module.h"
#include "audio/bass_audio_module.h"
#include "audio/tools/auto_cue_engine.h"
#include "audio/tools/mixdown.h"
#include "platform/crash_reporter.h"
#include "playlist/digas_playlist_importer.h"
#include "playlist/kvpe_playlist_exporter.h"
#include "playlist/playlist.h"
#include "playlist/regions_module.h"
#include "playout/playout_model.h"

int main(int argc, char** argv) {
    korvandi::InstallCrashReporter();
    korvandi::SetCommandLineArguments(argc, argv);
    korvandi::RegisterPlaylistModel();
    korvandi::RegisterPlayoutModel();
    korvandi::RegisterBassAudioModule();
    korvandi::RegisterBassASIOModule();
    korvandi::RegisterAutoCueModule();
    korvandi::RegisterMixdownModule();
    korvandi::RegisterDigASModule();
    korvandi::RegisterRegionsModule();
    korvandi::RegisterPlaylistExportModule();
    return korvandi::ProgramMain(korvandi::MakeKorvandiInstance);
}
