/*
 * Enters the script host's two interfaces, the plug-in's and the host's own, into the interface
 * registry, after the core library has registered its part.
 */
#include "script/host/script_host_library.h"

#include <mutex>

#include "core/instance/core_library.h"
#include "script/host/script_host.h"

namespace korvandi {

namespace {

constexpr TInterfaceEntry kInterfaces[] = {
    // script/host/script_host.h
    InterfaceEntry<IScriptPlugin>(),
    InterfaceEntry<IKorvandiScript>(),
};

} // namespace

std::span<const TInterfaceEntry> ScriptHostInterfaces() {
    return kInterfaces;
}

void RegisterScriptHostLibrary() {
    // Stands outside the once flag, so every call reaches it.
    RegisterCoreLibrary();
    static std::once_flag once;
    std::call_once(once, [] { RegisterInterfaces(kInterfaces); });
}

} // namespace korvandi
