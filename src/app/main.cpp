#include "app/command_line.h"
#include "app/stand_in_instance.h"
#include "app/startup.h"
#include "platform/crash_reporter.h"

int main(int argc, char** argv) {
    korvandi::InstallCrashReporter();
    korvandi::SetCommandLineArguments(argc, argv);
    return korvandi::ProgramMain(korvandi::MakeStandInInstance);
}
