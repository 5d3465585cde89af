/*
 * Gives scripts the REST, mixer, MIDI and parallel-port functions by binding their declarations to
 * thin methods that pass each call on to native code. Declaring happens while a script compiles,
 * through RegisterFunctions or, for the parallel port, through an import plug-in; the calls follow
 * when the script runs. Native mixers and ports reach the script wrapped in adapters. MIDI also
 * flows the other way: BindEvents looks up the script's event routines, and ReceiveMessage then
 * passes messages on towards them.
 */
#include "remote/remote_script_plugins.h"

#include "core/base/translate.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "remote/hardware/mixer_actions.h"
#include "remote/hardware/parallel_port.h"
#include "remote/rest/rest_routes.h"
#include "script/host/script_answer_lists.h"
#include "script/host/script_core_objects.h"
#include "script/script_interfaces.h"
#include "script_bindings/InpOut32.h"
#include "script_bindings/InpOut32Answers.h"
#include "script_bindings/KorvandiInterfaces.h"
#include "script_bindings/Midi.h"
#include "script_bindings/Mixer.h"
#include "script_bindings/REST.h"

namespace korvandi {

const TClassInfo TRESTScriptPlugin::ClassInfo = ScriptPluginClassInfo<TRESTScriptPlugin>("TRESTScriptPlugin");
const TClassInfo TMixerScriptPlugin::ClassInfo = ScriptPluginClassInfo<TMixerScriptPlugin>("TMixerScriptPlugin");
const TClassInfo TMidiScriptPlugin::ClassInfo = ScriptPluginClassInfo<TMidiScriptPlugin>("TMidiScriptPlugin");
const TClassInfo TMidiNotificationScriptPlugin::ClassInfo =
    TClassInfo::Of<TMidiNotificationScriptPlugin>("TMidiNotificationScriptPlugin").Queue(TQueueKind::qkNone);
const TClassInfo TInpOut32ScriptPlugin::ClassInfo = ScriptPluginClassInfo<TInpOut32ScriptPlugin>("TInpOut32ScriptPlugin");
const TClassInfo TInpOut32Module::ClassInfo = TClassInfo::Of<TInpOut32Module>("TInpOut32Module");

// --- REST -------------------------------------------------------------------------------

void TRESTScriptPlugin::RegisterFunctions(IKorvandiScript& iScript) {
    bindings::REST::Declare(CompilingEngine(iScript), this);
}

// Catches nothing, so what PostRESTCommand raises leaves this method for its caller.
void TRESTScriptPlugin::RESTExecuteCommand(const std::string& iURL, const std::string& iCommand) {
    PostRESTCommand(GetInstance(), iURL, iCommand);
}

// --- Mixer ------------------------------------------------------------------------------

void TMixerScriptPlugin::RegisterFunctions(IKorvandiScript& iScript) {
    bindings::Mixer::Declare(CompilingEngine(iScript), this);
}

int32_t TMixerScriptPlugin::MixerCount() {
    // The namespace is needed: without it the name finds this member first and the method calls
    // itself without end.
    return korvandi::MixerCount();
}

// The member hides the free function of the same name here too, hence korvandi::Mixer. The adapter
// made here answers IMixer alone.
TNativeRef TMixerScriptPlugin::Mixer(int32_t iIndex) {
    // Open while scripts hold it; its methods go to the native mixer.
    return ScriptAdapterOf<TScriptCoreObject, KORVANDI_SCRIPT_ANSWER(bindings::KorvandiInterfaces, IMixer, TScriptCoreObject)>(
        TRef<IInterface>(korvandi::Mixer(iIndex).Get()));
}

// --- MIDI -------------------------------------------------------------------------------

void TMidiScriptPlugin::RegisterFunctions(IKorvandiScript& iScript) {
    bindings::Midi::Declare(CompilingEngine(iScript), this);
}

// The plug-in holds no device itself. Opening, sending and closing meet only through the device
// number in the shared table, so the calls may come through different plug-in objects.
void TMidiScriptPlugin::MidiOutOpen(int32_t iDevice) {
    TMidiOutputTable::Instance().Open(iDevice);
}

void TMidiScriptPlugin::MidiOutClose(int32_t iDevice) {
    TMidiOutputTable::Instance().Close(iDevice);
}

void TMidiScriptPlugin::MidiOut(int32_t iDevice, uint8_t iStatus, uint8_t iData1, uint8_t iData2) {
    TMidiOutputTable::Instance().Out(iDevice, iStatus, iData1, iData2);
}

void TMidiScriptPlugin::MidiOutSysEx(int32_t iDevice, const std::string& iData) {
    TMidiOutputTable::Instance().SysEx(iDevice, iData);
}

void TMidiScriptPlugin::MidiOutListDevices() {
    TMidiOutputTable::Instance().ListDevices();
}

uint32_t TMidiScriptPlugin::midiOutGetNumDevs() {
    return TMidiOutputTable::Instance().DeviceCount();
}

// Builds the handlers and the list of message types together, so that a type is listed exactly
// when its handler exists. Clearing the list first keeps a second call from doubling its entries.
void TMidiNotificationScriptPlugin::BindEvents(INotificationScriptHost& iScript) {
    using enum TEventParamKind;
    TMidiNotifications::TMessageProc onMessage;
    TMidiNotifications::TSysExProc onSysEx;
    fTypes.clear();
    // The routine is empty when the script does not declare the event with these parameter kinds;
    // the event is then neither bound nor listed.
    if (auto routine = iScript.GetEventRoutine(kOnMidiMessageProcedure, {epOrdinal, epOrdinal, epOrdinal, epOrdinal})) {
        // Captures the routine by value, as the handler is called long after this scope and its
        // variable are gone.
        onMessage = [routine](int32_t iDevice, int32_t iStatus, int32_t iData1, int32_t iData2) {
            routine({TVariant(iDevice), TVariant(iStatus), TVariant(iData1), TVariant(iData2)});
        };
        fTypes.emplace_back(kMsgMidiMessage);
    }
    if (auto routine = iScript.GetEventRoutine(kOnMidiSysExProcedure, {epOrdinal, epString})) {
        onSysEx = [routine](int32_t iDevice, const std::string& iData) { routine({TVariant(iDevice), TVariant(iData)}); };
        fTypes.emplace_back(kMsgMidiSysEx);
    }
    // Runs also when the script declares neither event; both handlers are then empty.
    fNotifications.Bind(std::move(onMessage), std::move(onSysEx));
}

// Filled by BindEvents, so the list is empty until that has run.
std::vector<std::string> TMidiNotificationScriptPlugin::GetMessageTypes() {
    return fTypes;
}

void TMidiNotificationScriptPlugin::ReceiveMessage(const TRef<IBaseMessage>& iMessage) {
    if (iMessage) fNotifications.ReceiveMessage(*iMessage);
}

// --- Parallel port ----------------------------------------------------------------------

void TPSImport_InpOut32Interface::CompileImport(TScriptEngine& ioEngine) {
    // Passes the class as a template argument and no object, unlike the other Declare calls:
    // IOPort is static and needs none.
    bindings::InpOut32::Declare<TPSImport_InpOut32Interface>(ioEngine);
}

// The port answers IIOPort (generated from InpOut32.map).
TNativeRef TPSImport_InpOut32Interface::IOPort(uint16_t iPort) {
    return ScriptAdapterOf<TScriptCoreObject KORVANDI_INPOUT32_ANSWERS_OF_TScriptCoreObject(KORVANDI_SCRIPT_ANSWER_ROW)>(
        TRef<IInterface>(korvandi::IOPort(iPort).Get()));
}

// Makes a new import plug-in for each call and hands its ownership to the script.
// RegisterFunctions can stay empty because CompileImport declares everything.
void TInpOut32ScriptPlugin::AddImportPlugins(IKorvandiScript& iScript) {
    iScript.AddImportPlugin(std::make_unique<TPSImport_InpOut32Interface>());
}

std::string TInpOut32Module::GetDescription() {
    return _(kInpOut32ModuleDescription);
}

// The base class initializes first. The instance must have its factory by now, since the pointer
// is used without a test.
void TInpOut32Module::Initialize() {
    TBaseModule::Initialize();
    GetInstance()->GetFactory()->RegisterClass(IScriptPlugin::IID, TInpOut32ScriptPlugin::ClassInfo.GetFactoryClass(), 0);
}

} // namespace korvandi
