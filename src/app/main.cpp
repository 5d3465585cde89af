#include "app/command_line.h"
#include "app/instance_adapter.h"
#include "app/startup.h"
#include "core/factory.h"
#include "platform/crash_reporter.h"
#include "playlist/action_list.h"
#include "playlist/playlist.h"

int main(int argc, char** argv) {
    korvandi::InstallCrashReporter();
    korvandi::SetCommandLineArguments(argc, argv);
    korvandi::SetDefaultActionListMaker(&korvandi::CreateKeptActionList);
    korvandi::RegisterPlaylistModel();
    return korvandi::ProgramMain(korvandi::MakeKorvandiInstance);
}
