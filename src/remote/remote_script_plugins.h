#pragma once

// The script plug-ins of the remote-control subsystem, each registered by its
// module under IScriptPlugin and declared from its file under resources/:
//   TRESTScriptPlugin: RESTExecuteCommand (the REST module);
//   TMixerScriptPlugin: MixerCount and Mixer (the mixer module);
//   TMidiScriptPlugin: the MIDI output functions (the MIDI module), with
//     TMidiNotificationScriptPlugin, which calls a notification script's
//     ONMIDIMESSAGE and ONMIDISYSEX;
//   TInpOut32ScriptPlugin: IOPort and the interface IIOPort (the InpOut32
//     module, TInpOut32Module).

#include <cstdint>
#include <string>

#include "core/contracts/notification_script_plugin.h"
#include "core/object/instance_object.h"
#include "core/object/module.h"
#include "remote/hardware/midi_remote.h"
#include "script/host/script_plugins.h"
#include "script/script_value.h"

namespace korvandi {

inline constexpr const char* kInpOut32ModuleDescription = "inpout32.dll";

class TRESTScriptPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TRESTScriptPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    void AddImportPlugins(IKorvandiScript&) override {}
    void RegisterFunctions(IKorvandiScript& iScript) override;
    void Detach() override {}

    // Sends iCommand to the instance at iURL and waits for its answer; raises
    // on a failed connection, a time-out or an answer that is no success.
    void RESTExecuteCommand(const std::string& iURL, const std::string& iCommand);
};

class TMixerScriptPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TMixerScriptPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    void AddImportPlugins(IKorvandiScript&) override {}
    // Declares MixerCount and Mixer.
    void RegisterFunctions(IKorvandiScript& iScript) override;
    void Detach() override {}

    // The number of mixer devices of the system.
    static int32_t MixerCount();
    // Mixer(iIndex): a script's IMixer for device iIndex; raises when the
    // device cannot be opened.
    static TNativeRef Mixer(int32_t iIndex);
};

// The functions share the process's table of MIDI outputs (TMidiOutputTable).
class TMidiScriptPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TMidiScriptPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    void AddImportPlugins(IKorvandiScript&) override {}
    void RegisterFunctions(IKorvandiScript& iScript) override;
    void Detach() override {}

    static void MidiOutOpen(int32_t iDevice);
    static void MidiOutClose(int32_t iDevice);
    static void MidiOut(int32_t iDevice, uint8_t iStatus, uint8_t iData1, uint8_t iData2);
    static void MidiOutSysEx(int32_t iDevice, const std::string& iData);
    static void MidiOutListDevices();
    static uint32_t midiOutGetNumDevs();
};

class TMidiNotificationScriptPlugin final : public TInstanceObject, public virtual INotificationScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TMidiNotificationScriptPlugin(const TCreateArgs& iArgs) : TInstanceObject(iArgs) {}
    void RegisterFunctions(INotificationScriptHost&) override {}
    // Takes ONMIDIMESSAGE (four ordinals) and ONMIDISYSEX (an ordinal and a
    // string) when the script declares them so.
    void BindEvents(INotificationScriptHost& iScript) override;
    std::vector<std::string> GetMessageTypes() override;
    void ReceiveMessage(const TRef<IBaseMessage>& iMessage) override;

private:
    TMidiNotifications fNotifications;
    std::vector<std::string> fTypes;
};

// Declares IIOPort and IOPort to the compiler.
class TPSImport_InpOut32Interface final : public TScriptImportPlugin {
public:
    std::string GetName() const override { return "TPSImport_InpOut32Interface"; }
    void CompileImport(TScriptEngine& ioEngine) override;

    // A script's IIOPort for the register at iPort; raises "Error loading
    // inpout32.dll." when it cannot be reached.
    static TNativeRef IOPort(uint16_t iPort);
};

class TInpOut32ScriptPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TInpOut32ScriptPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    // Attaches TPSImport_InpOut32Interface, which declares IOPort with the
    // interface it returns.
    void AddImportPlugins(IKorvandiScript& iScript) override;
    void RegisterFunctions(IKorvandiScript&) override {}
    void Detach() override {}
};

class TInpOut32Module final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TInpOut32Module(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
