/*
 * Runs the libraries' registration functions in one fixed sequence, the core first and the GUI
 * foundation ahead of the other GUI libraries, then hands over a function that yields the command
 * line's arguments. That function captures nothing and reads the stored arguments when it is
 * called, not when it is set, so SetCommandLineArguments must have run by then.
 */
#include "app/program_assembly.h"

#include "app/command_line.h"

#include "audio/audio_library.h"
#include "audio/tools/audio_tools_library.h"
#include "config_gui/config_gui_library.h"
#include "core/instance/core_library.h"
#include "database/database_library.h"
#include "database/net/database_net_library.h"
#include "dbadmin/gui/dbadmin_gui_library.h"
#include "editors/editors_library.h"
#include "gui/gui_library.h"
#include "logging/gui/logging_gui_library.h"
#include "logging/logging_library.h"
#include "playlist/playlist_library.h"
#include "playout/gui/playout_gui_library.h"
#include "playout/gui/playout_main_window_class.h"
#include "playout/playout_library.h"
#include "remote/gui/remote_gui_library.h"
#include "remote/remote_library.h"
#include "script/gui/script_gui_library.h"
#include "script/host/script_host_library.h"
#include "script/scripting/scripting_library.h"
#include "streaming/gui/streaming_gui_library.h"
#include "streaming/streaming_library.h"

namespace korvandi {

void RegisterProgram() {
    RegisterCoreLibrary();
    RegisterScriptHostLibrary();
    RegisterLoggingLibrary();
    RegisterPlaylistLibrary();
    RegisterAudioLibrary();
    RegisterAudioToolsLibrary();
    RegisterPlayoutLibrary();
    RegisterScriptingLibrary();
    RegisterStreamingLibrary();
    RegisterDatabaseLibrary();
    RegisterRemoteLibrary();
    RegisterDatabaseNetLibrary();
    RegisterGuiLibrary();
    RegisterScriptGuiLibrary();
    RegisterPlayoutGuiLibrary();
    RegisterRemoteGuiLibrary();
    RegisterStreamingGuiLibrary();
    RegisterLoggingGuiLibrary();
    RegisterConfigGuiLibrary();
    RegisterEditorsLibrary();
    RegisterDBAdminGuiLibrary();
    // The on-air main window reads the documents to open from the command line.
    SetPlayoutParameterSource([] {
        std::vector<std::string> params;
        // Starts at 1 because GetParamStr(0) is the executable's file name: for "-mode layout" the
        // count is 2 and the list becomes "-mode", "layout".
        for (int i = 1; i <= GetParamCount(); ++i)
            params.push_back(GetParamStr(i));
        // Options stay in the list beside their values, so the receiver has to tell a document
        // from them.
        return params;
    });
}

} // namespace korvandi
