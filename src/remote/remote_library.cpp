/*
 * Enters the remote library's interfaces, script objects and modules into the program's
 * registries. RegisterRemoteLibrary() first has the playout and streaming libraries register, then
 * makes its own entries once per process. Two further plugins are registered through hooks instead
 * of a module. RemoteInterfaces() exposes the same interface table that the registration uses, so
 * both stay in step.
 */
#include "remote/remote_library.h"

#include <mutex>

#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module_registry.h"
#include "playout/playout_library.h"
#include "remote/base_remote.h"
#include "remote/consoles/dhd_actions.h"
#include "remote/consoles/dmax_remote.h"
#include "remote/consoles/sas_actions.h"
#include "remote/consoles/sas_transports.h"
#include "remote/desktop/hotkey_remote.h"
#include "remote/desktop/wm_client_remote.h"
#include "remote/hardware/iowarrior_remote.h"
#include "remote/hardware/joystick_remote.h"
#include "remote/hardware/midi_remote.h"
#include "remote/hardware/mixer_actions.h"
#include "remote/hardware/parallel_port.h"
#include "remote/remote_action.h"
#include "remote/remote_script_objects.h"
#include "remote/remote_script_plugins.h"
#include "remote/rest/encoder_rest_plugin.h"
#include "remote/rest/rest_plugin.h"
#include "remote/rest/rest_routes.h"
#include "remote/rest/rest_server.h"
#include "remote/serial_remote.h"
#include "streaming/streaming_library.h"

namespace korvandi {

namespace {

// Built at compile time and grouped by declaring header. A new interface of this library needs a
// line here to reach both RegisterInterfaces() and the callers of RemoteInterfaces().
constexpr TInterfaceEntry kInterfaces[] = {
    // remote/remote_action.h
    InterfaceEntry<IRemoteAction>(),
    // remote/rest/rest_plugin.h
    InterfaceEntry<IRESTPlugin>(),
    // remote/rest/rest_routes.h
    InterfaceEntry<IBaseRESTAction>(),
    InterfaceEntry<IRESTExecuteCommandAction>(),
    // remote/rest/rest_server.h
    InterfaceEntry<IRESTRemote>(),
    // remote/serial_remote.h
    InterfaceEntry<IBaseComPortRemote>(),
    // remote/consoles/dhd_remote.h, remote/consoles/dhd_actions.h, remote/consoles/dmax_remote.h
    InterfaceEntry<IRM4200DRemote>(),
    InterfaceEntry<IRM4200DAction>(),
    InterfaceEntry<IRM4200DChannelValueAction>(),
    InterfaceEntry<IRM4200DSetPFLAction>(),
    InterfaceEntry<IRM4200DSetAllPFLOffAction>(),
    InterfaceEntry<IRM4200DSetFaderOnAction>(),
    InterfaceEntry<IRM4200DSetLogicAction>(),
    InterfaceEntry<IDMAXRemote>(),
    // remote/consoles/sas_remote.h, sas_transports.h, sas_actions.h
    InterfaceEntry<ISASRemote>(),
    InterfaceEntry<ISerialSASRemote>(),
    InterfaceEntry<IIPSASRemote>(),
    InterfaceEntry<ISASAction>(),
    InterfaceEntry<ISASSourceAction>(),
    InterfaceEntry<ISASSourceLevelAction>(),
    InterfaceEntry<ISASSetFaderLevelAction>(),
    InterfaceEntry<ISASSetFaderInputGainAction>(),
    InterfaceEntry<ISASSetPFLOnAction>(),
    InterfaceEntry<ISASSetPFLOffAction>(),
    InterfaceEntry<ISASSetFaderStartOnAction>(),
    InterfaceEntry<ISASSetFaderStartOffAction>(),
    InterfaceEntry<ISASSetGPIAction>(),
    InterfaceEntry<ISASSetGPIOnAction>(),
    InterfaceEntry<ISASSetGPIOffAction>(),
    // remote/desktop/hotkey_remote.h, wm_client_remote.h, remote/hardware/joystick_remote.h
    InterfaceEntry<IBaseHotkeyRemote>(),
    InterfaceEntry<IWMClientRemote>(),
    InterfaceEntry<IJoystickRemote>(),
    // remote/hardware/midi_remote.h
    InterfaceEntry<IMidiRemote>(),
    // remote/hardware/iowarrior_remote.h
    InterfaceEntry<IIOWarriorRemote>(),
    // remote/hardware/mixer_actions.h
    InterfaceEntry<IBaseMixerAction>(),
    InterfaceEntry<IMixer>(),
    // remote/hardware/parallel_port.h
    InterfaceEntry<IIOPort>(),
};

// The instance registers the playlist route itself, after its last module.
void RegisterPlaylistReadPlugin(IInstanceData& iInstance) {
    // An instance without a factory is passed over without an error.
    if (IFactory* factory = iInstance.GetFactory())
        factory->RegisterClass(IRESTPlugin::IID, TPlaylistReadRESTPlugin::ClassInfo.GetFactoryClass(), 0);
}

} // namespace

// The span refers to the static table, so it stays valid for the whole run and nothing is copied.
std::span<const TInterfaceEntry> RemoteInterfaces() {
    return kInterfaces;
}

void RegisterRemoteLibrary() {
    // These two calls stand outside the once flag and so run on each call, ahead of this library's
    // own entries.
    RegisterPlayoutLibrary();
    RegisterStreamingLibrary();
    static std::once_flag once;
    // Concurrent callers wait here until the first has finished, so none returns with the entries
    // half made. If the function throws, the flag stays unset and the next call runs it again from
    // the start.
    std::call_once(once, [] {
        RegisterInterfaces(kInterfaces);
        RegisterRemoteScriptObjects();
        // Each module is registered under the exact text of its class name. Keep the two alike
        // when adding one, and note that the string is not checked against the type by the
        // compiler.
        RegisterModule<TCoreRemoteModule>("TCoreRemoteModule");
        RegisterModule<TSASModule>("TSASModule");
        RegisterModule<TWindowsJoystickModule>("TWindowsJoystickModule");
        RegisterModule<TWMClientModule>("TWMClientModule");
        RegisterModule<TWindowsMixerModule>("TWindowsMixerModule");
        RegisterModule<TWindowsMidiModule>("TWindowsMidiModule");
        RegisterModule<TIOWarriorModule>("TIOWarriorModule");
        RegisterModule<TRESTModule>("TRESTModule");
        RegisterModule<TInpOut32Module>("TInpOut32Module");
        RegisterModule<TDMAXModule>("TDMAXModule");
        RegisterModule<TDHDModule>("TDHDModule");
        // A hook receives the instance and registers with that instance's factory, so the lambda
        // itself needs no instance. The playlist hook is entered before the encoder hook.
        RegisterAfterModulesHook(&RegisterPlaylistReadPlugin);
        RegisterAfterModulesHook(&RegisterEncoderRESTPlugin);
    });
}

} // namespace korvandi
