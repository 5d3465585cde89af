/*
 * Holds the core's table of interfaces and registers it, together with two module classes, once
 * per process. CoreInterfaces hands out the table as a view and works whether or not registration
 * has run. RegisterCoreLibrary passes the same table to RegisterInterfaces and then registers the
 * modules, so both functions draw on one list and cannot disagree. The table is constant, and the
 * only state that changes here is the once flag inside RegisterCoreLibrary.
 */
#include "core/instance/core_library.h"

#include <mutex>

#include "core/base/korvandi_stream.h"
#include "core/base/mutex.h"
#include "core/base/shared_memory.h"
#include "core/base/strings_adapter.h"
#include "core/base/temp_file.h"
#include "core/base/xml_document.h"
#include "core/config/config_object.h"
#include "core/config/config_object_list.h"
#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/contracts/audio_contracts.h"
#include "core/contracts/database_contracts.h"
#include "core/contracts/main_window_class.h"
#include "core/contracts/notification_script_plugin.h"
#include "core/contracts/playlist_contracts.h"
#include "core/contracts/playout_contracts.h"
#include "core/contracts/progress_indicator.h"
#include "core/contracts/scripting_contracts.h"
#include "core/instance/audio_device_config.h"
#include "core/instance/audio_device_list.h"
#include "core/instance/database_list.h"
#include "core/instance/file_manager.h"
#include "core/instance/log_interface.h"
#include "core/instance/logger.h"
#include "core/instance/serial_port_manager.h"
#include "core/object/base_list.h"
#include "core/object/base_message.h"
#include "core/object/client_list.h"
#include "core/object/factory.h"
#include "core/object/factory_class.h"
#include "core/object/instance_data.h"
#include "core/object/instance_object.h"
#include "core/object/log_entry.h"
#include "core/object/message_dispatcher.h"
#include "core/object/module.h"
#include "core/object/module_registry.h"
#include "core/object/observable.h"
#include "core/object/observable_list.h"
#include "core/object/persistent_list.h"
#include "core/object/persistent_list_item.h"
#include "core/object/update_object.h"

namespace korvandi {

namespace {

// One entry for each interface type, grouped under the header that the comment above the group
// names; the groups follow the alphabetical order of the header file names, leaving their
// directories aside. A new core interface needs its header included above and a line in its group
// here. Without that line it is missing both from CoreInterfaces and from what RegisterCoreLibrary
// registers, and nothing in this table makes the compiler point that out. Being constexpr, the
// array is built at compile time, so it is ready before any code runs, including the initialisers
// of static objects elsewhere.
constexpr TInterfaceEntry kInterfaces[] = {
    // core/contracts/audio_contracts.h
    InterfaceEntry<IAudioDevice>(),
    InterfaceEntry<IAutoCueEngine>(),
    InterfaceEntry<IAudioSource>(),
    InterfaceEntry<IChainedStart>(),
    InterfaceEntry<IItemSourceMaker>(),
    InterfaceEntry<IMultiAudioSource>(),
    // core/instance/audio_device_config.h
    InterfaceEntry<IAudioDeviceConfig>(),
    // core/instance/audio_device_list.h
    InterfaceEntry<IAudioDeviceList>(),
    // core/object/base_list.h
    InterfaceEntry<IBaseList>(),
    // core/object/base_message.h
    InterfaceEntry<IBaseMessage>(),
    // core/object/client_list.h
    InterfaceEntry<IClientList>(),
    // core/config/config_object.h
    InterfaceEntry<IConfigObject>(),
    InterfaceEntry<IObserveAdapter>(),
    // core/config/config_object_list.h
    InterfaceEntry<IConfigObjectList>(),
    // core/config/configuration.h
    InterfaceEntry<IConfiguration>(),
    // core/contracts/database_contracts.h
    InterfaceEntry<IDatabase>(),
    InterfaceEntry<IDatabaseSearchHandler>(),
    InterfaceEntry<IDatabaseTree>(),
    // core/instance/database_list.h
    InterfaceEntry<IDatabaseList>(),
    // core/object/factory.h
    InterfaceEntry<IFactory>(),
    // core/object/factory_class.h
    InterfaceEntry<IFactoryClass>(),
    // core/instance/file_manager.h
    InterfaceEntry<IFileManager>(),
    // core/object/instance_data.h
    InterfaceEntry<IRunnable>(),
    InterfaceEntry<IInstanceData>(),
    InterfaceEntry<IKorvandiInstance>(),
    // core/object/instance_object.h
    InterfaceEntry<IDebugObject>(),
    // core/base/korvandi_stream.h
    InterfaceEntry<IKorvandiStream>(),
    // core/object/log_entry.h
    InterfaceEntry<ILogEntry>(),
    InterfaceEntry<ILogEntryList>(),
    // core/instance/log_interface.h
    InterfaceEntry<ILogInterface>(),
    InterfaceEntry<ILogInterfaceList>(),
    // core/instance/logger.h
    InterfaceEntry<ILogger>(),
    // core/contracts/main_window_class.h
    InterfaceEntry<IMainWindowClass>(),
    // core/object/message_dispatcher.h
    InterfaceEntry<IMessageDispatcher>(),
    // core/object/module.h
    InterfaceEntry<IModule>(),
    InterfaceEntry<IModuleList>(),
    InterfaceEntry<IEventsModule>(),
    InterfaceEntry<IMixEditorModule>(),
    InterfaceEntry<IMultiInstanceModule>(),
    // core/base/mutex.h
    InterfaceEntry<IMutex>(),
    // core/contracts/notification_script_plugin.h
    InterfaceEntry<INotificationScriptPlugin>(),
    // core/object/observable.h
    InterfaceEntry<IObservable>(),
    // core/object/observable_list.h
    InterfaceEntry<IObservableList>(),
    // core/object/persistent_list.h
    InterfaceEntry<IFactoryObjectList>(),
    InterfaceEntry<IPersistentList>(),
    // core/object/persistent_list_item.h
    InterfaceEntry<IPersistentListItem>(),
    InterfaceEntry<IPersistentListItemMetadata>(),
    // core/contracts/playlist_contracts.h
    InterfaceEntry<IAddablePlaylistItem>(),
    InterfaceEntry<IDBAddablePlaylistItem>(),
    InterfaceEntry<IAddableCueDataItem>(),
    InterfaceEntry<IPlaylistItem>(),
    InterfaceEntry<IFilePlaylistItem>(),
    InterfaceEntry<IFileTypeHandler>(),
    InterfaceEntry<IFileTypeHandlerClass>(),
    InterfaceEntry<ICueSheetImport>(),
    InterfaceEntry<IFileStorageClass>(),
    InterfaceEntry<IPlaylist>(),
    InterfaceEntry<IMultiPlaylistItemMetadata>(),
    InterfaceEntry<IMultiPlaylist>(),
    InterfaceEntry<IContainerPlaylistItem>(),
    InterfaceEntry<IRegionContainerPlaylistItem>(),
    InterfaceEntry<IRecycleBinPlaylist>(),
    InterfaceEntry<IBreakPlaylistItem>(),
    InterfaceEntry<ICommandPlaylistItem>(),
    InterfaceEntry<IDummyPlaylistItem>(),
    InterfaceEntry<ISilencePlaylistItem>(),
    InterfaceEntry<IInfiniteSilencePlaylistItem>(),
    InterfaceEntry<IURLPlaylistItem>(),
    InterfaceEntry<IStreamPlaylistItem>(),
    InterfaceEntry<INetworkFilePlaylistItem>(),
    // core/contracts/playout_contracts.h
    InterfaceEntry<IAction>(),
    InterfaceEntry<IEmergencyAction>(),
    InterfaceEntry<IActionList>(),
    InterfaceEntry<IEventListItem>(),
    InterfaceEntry<IEventList>(),
    InterfaceEntry<IEngine>(),
    InterfaceEntry<IEngineInfo>(),
    // core/contracts/progress_indicator.h
    InterfaceEntry<IProgressIndicator>(),
    // core/config/remote_controller.h
    InterfaceEntry<IRemote>(),
    InterfaceEntry<IRemoteController>(),
    // core/contracts/scripting_contracts.h
    InterfaceEntry<IScriptingModule>(),
    InterfaceEntry<INotificationScript>(),
    InterfaceEntry<INotificationScriptList>(),
    // core/instance/serial_port_manager.h
    InterfaceEntry<IComPort>(),
    InterfaceEntry<ISerialPortManager>(),
    // core/base/shared_memory.h
    InterfaceEntry<ISharedMemory>(),
    InterfaceEntry<ISharedMemoryFile>(),
    // core/base/strings_adapter.h
    InterfaceEntry<IStrings>(),
    // core/base/temp_file.h
    InterfaceEntry<ITempFile>(),
    // core/object/update_object.h
    InterfaceEntry<IUpdateObject>(),
    // core/base/xml_document.h
    InterfaceEntry<IXMLNode>(),
    InterfaceEntry<IXMLElement>(),
    InterfaceEntry<IXMLDocument>(),
};

} // namespace

// The table has internal linkage, so other source files reach it through this function. The span
// copies nothing: it points at the static array, takes its length from the array type and stays
// valid for the whole run, so a caller may keep it. An added entry changes the length by itself,
// with no count to maintain.
std::span<const TInterfaceEntry> CoreInterfaces() {
    return kInterfaces;
}

// May be called any number of times and from several threads. The first call does the work,
// callers that arrive meanwhile wait in call_once until it has finished, and later ones return at
// once. So whoever returns normally from here finds the registration done. The function must not
// be called again from inside the lambda, since call_once would then wait for itself.
void RegisterCoreLibrary() {
    // The flag has a constexpr constructor, so it needs no initialisation at run time and the
    // function can already be called while static objects are being set up.
    static std::once_flag once;
    std::call_once(once, [] {
        // The interfaces go in first, so they are all registered by the time a module class is. If
        // one of these calls throws, the exception reaches the caller and the flag stays unset.
        // The next call then starts again from this line, repeating the steps that had already
        // succeeded.
        RegisterInterfaces(kInterfaces);
        // The name is a literal of its own and does not follow the type: after renaming the class,
        // the old name would still be the one registered until the string is changed too.
        RegisterModule<TEventsModule>("TEventsModule");
        RegisterModule<TMultiInstanceModule>("TMultiInstanceModule");
    });
}

} // namespace korvandi
