#include "app/command_line.h"
#include "app/instance_adapter.h"
#include "app/startup.h"
#include "audio/bass_asio_module.h"
#include "audio/bass_audio_module.h"
#include "audio/tools/auto_cue_engine.h"
#include "platform/crash_reporter.h"
#include "playlist/playlist.h"

int main(int argc, char** argv) {
    korvandi::InstallCrashReporter();
    korvandi::SetCommandLineArguments(argc, argv);
    korvandi::RegisterPlaylistModel();
    korvandi::RegisterBassAudioModule();
    korvandi::RegisterBassASIOModule();
    korvandi::RegisterAutoCueModule();
    return korvandi::ProgramMain(korvandi::MakeKorvandiInstance);
}
