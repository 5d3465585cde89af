#pragma once

// What scripts see of the DHD RM4200D and Barth D.MAX consoles: the type and
// constant declarations, the interfaces in the order of their methods, and the
// native lookups behind the script functions "RM4200DRemote" and "DMAXRemote".
// The script plug-ins that bind them read everything from here.

#include <span>

#include "remote/dhd_remote.h"
#include "remote/dmax_remote.h"

namespace korvandi {

inline constexpr const char* kUnableToLocateRemote = "Unable to locate remote: %s";

// One interface as scripts declare it: name, parent, GUID and methods.
struct TScriptInterfaceDeclaration {
    const char* Name;
    const char* Parent;
    TGUID IID;
    std::span<const char* const> Methods;
};

// One type or constant, as declared to the compiler.
struct TScriptTypeDeclaration {
    const char* Name;
    const char* Declaration;
};

// --- DHD RM4200D -----------------------------------------------------------------------------

inline constexpr TScriptTypeDeclaration kRM4200DScriptTypes[] = {
    {"TCommunicationMode", "( cmSerial, cmTCP )"},
};
inline constexpr const char* kRM4200DMaxAddressConstant = "MAX_RM4200D_ADDRESS";
inline constexpr const char* kRM4200DRemoteFunction = "function RM4200DRemote(iIndex: integer): IRM4200DRemote;";

// The interfaces in the order they are registered.
std::span<const TScriptInterfaceDeclaration> RM4200DScriptInterfaces();

// The iIndex-th (from 0) RM4200D remote of the instance's remote controller;
// raises "Unable to locate remote: %s" with the lookup's message.
TRef<IRM4200DRemote> RM4200DRemote(IInstanceData& iInstance, int iIndex);

// --- Barth D.MAX ------------------------------------------------------------------------------

inline constexpr TScriptTypeDeclaration kDMAXScriptTypes[] = {
    {"TDMAXKey", "( dkFader, dkPFL, dkNext )"},
};
inline constexpr const char* kDMAXInputMinConstant = "DMAX_INPUT_MIN";
inline constexpr const char* kDMAXInputMaxConstant = "DMAX_INPUT_MAX";
inline constexpr const char* kDMAXRemoteFunction = "function DMAXRemote(iIndex: integer): IDMAXRemote;";

std::span<const TScriptInterfaceDeclaration> DMAXScriptInterfaces();

// The iIndex-th (from 0) D.MAX remote; raises as RM4200DRemote does.
TRef<IDMAXRemote> DMAXRemote(IInstanceData& iInstance, int iIndex);

} // namespace korvandi
