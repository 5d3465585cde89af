/*
 * Stores the arguments and registers the libraries before ProgramMain, which parses the former and
 * makes the instance.
 */
#include "app/command_line.h"
#include "app/instance_adapter.h"
#include "app/program_assembly.h"
#include "app/startup.h"
#include "platform/crash_reporter.h"

int main(int argc, char** argv) {
    korvandi::InstallCrashReporter();
    korvandi::SetCommandLineArguments(argc, argv);
    korvandi::RegisterProgram();
    return korvandi::ProgramMain(korvandi::MakeKorvandiInstance);
}
