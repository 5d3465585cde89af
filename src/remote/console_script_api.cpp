/*
 * Describes to scripts, in constant tables, the interfaces of the RM4200D and D.MAX consoles, and
 * finds the native remotes behind the script functions. Each table row names an interface, its
 * parent and its GUID and points to an array of method texts; two functions hand the tables out as
 * spans. Both remote lookups run through one template, which goes from the instance to its remote
 * controller and on to the item with the wanted GUID.
 */
#include "remote/console_script_api.h"

#include <fmt/printf.h>

#include "core/object/base_list.h"
#include "core/object/instance_data.h"
#include "remote/dhd_actions.h"

namespace korvandi {

namespace {

constexpr const char* kRM4200DRemoteMethods[] = {
    "Function GetCommunicationMode : TCommunicationMode",
    "Procedure SetCommunicationMode( iValue : TCommunicationMode)",
    "Function GetSerialPort : string",
    "Procedure SetSerialPort( iValue : string)",
    "Function GetHostname : string",
    "Procedure SetHostname( iValue : string)",
    "Function GetTCPPort : word",
    "Procedure SetTCPPort( iValue : word)",
    "Function GetLogicOnCommand( iIndex : integer) : string",
    "Procedure SetLogicOnCommand( iIndex : integer; iValue : string)",
    "Function GetLogicOffCommand( iIndex : integer) : string",
    "Procedure SetLogicOffCommand( iIndex : integer; iValue : string)",
    "Procedure SendPacket( iID : cardinal; iData : AnsiString)",
    "Procedure SetMonitorChannel( iNumber : byte; iLeft, iRight : word)",
    "Procedure SetPFL( iChannel : word; iValue, iAutoMute : boolean)",
    "Procedure SetAllPFLOff",
    "Procedure SetFaderOn( iChannel : word; iValue : boolean)",
    "Procedure SetLogic( iAddress : word; iValue : boolean)",
};
constexpr const char* kChannelValueMethods[] = {
    "Function GetChannel : word",
    "Procedure SetChannel( iValue : word)",
    "Function GetValue : boolean",
    "Procedure SetValue( iValue : boolean)",
};
constexpr const char* kSetPFLMethods[] = {
    "Function GetAutoMute : boolean",
    "Procedure SetAutoMute( iValue : boolean)",
};
// The value pair is spelled out again because this interface descends from IRM4200DAction, which
// adds no methods, and not from IRM4200DChannelValueAction.
constexpr const char* kSetLogicMethods[] = {
    "Function GetAddress : word",
    "Procedure SetAddress( iValue : word)",
    "Function GetValue : boolean",
    "Procedure SetValue( iValue : boolean)",
};

// A parent that belongs to this table stands in an earlier row, so reading from the front meets it
// before its children; keep that order when adding a row. Empty braces add nothing to what is
// inherited: IRM4200DSetFaderOnAction lives on the four channel and value methods of its parent.
constexpr TScriptInterfaceDeclaration kRM4200DInterfaces[] = {
    {"IRM4200DRemote", "IRemote", IRM4200DRemote::IID, kRM4200DRemoteMethods},
    {"IRM4200DAction", "IRemoteAction", IRM4200DAction::IID, {}},
    {"IRM4200DSetAllPFLOffAction", "IRM4200DAction", IRM4200DSetAllPFLOffAction::IID, {}},
    {"IRM4200DChannelValueAction", "IRM4200DAction", IRM4200DChannelValueAction::IID, kChannelValueMethods},
    {"IRM4200DSetPFLAction", "IRM4200DChannelValueAction", IRM4200DSetPFLAction::IID, kSetPFLMethods},
    {"IRM4200DSetFaderOnAction", "IRM4200DChannelValueAction", IRM4200DSetFaderOnAction::IID, {}},
    {"IRM4200DSetLogicAction", "IRM4200DAction", IRM4200DSetLogicAction::IID, kSetLogicMethods},
};

constexpr const char* kDMAXRemoteMethods[] = {
    "Function GetCommand( iKey : TDMAXKey; iChannel : byte; iStatus : boolean) : string",
    "Procedure SetCommand( iKey : TDMAXKey; iChannel : byte; iStatus : boolean; iValue : string)",
    "Function GetChannelOfFader( iFader : byte) : byte",
    "Procedure SetGoStatus( iFader : byte; iStatus : boolean)",
};

constexpr TScriptInterfaceDeclaration kDMAXInterfaces[] = {
    {"IDMAXRemote", "IBaseComPortRemote", IDMAXRemote::IID, kDMAXRemoteMethods},
};

template <class I> TRef<I> LocateRemote(IInstanceData& iInstance, int iIndex) {
    try {
        const TRef<IRemoteController> controller = iInstance.GetRemoteController();
        // Raised inside the try, so a missing controller is wrapped by the catch below like a
        // failed search.
        if (!controller) throw EListError(kNoSuchItem);
        return FindItemByGUID<I>(*controller, iIndex);
    } catch (const std::exception& e) {
        // The caught text goes in as the argument for %s and not as the format, so a percent sign
        // in it does no harm.
        throw Exception(fmt::sprintf(kUnableToLocateRemote, e.what()));
    }
}

} // namespace

std::span<const TScriptInterfaceDeclaration> RM4200DScriptInterfaces() {
    return kRM4200DInterfaces;
}

TRef<IRM4200DRemote> RM4200DRemote(IInstanceData& iInstance, int iIndex) {
    return LocateRemote<IRM4200DRemote>(iInstance, iIndex);
}

std::span<const TScriptInterfaceDeclaration> DMAXScriptInterfaces() {
    return kDMAXInterfaces;
}

TRef<IDMAXRemote> DMAXRemote(IInstanceData& iInstance, int iIndex) {
    return LocateRemote<IDMAXRemote>(iInstance, iIndex);
}

} // namespace korvandi
