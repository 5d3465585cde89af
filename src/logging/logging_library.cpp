/*
 * Lists the play-log interfaces once, for both registration and callers that want the list, and
 * enters them with the two module makers after the core is registered.
 */
#include "logging/logging_library.h"

#include <mutex>

#include "core/instance/core_library.h"
#include "core/object/module_registry.h"
#include "logging/http_play_log.h"
#include "logging/play_log.h"

namespace korvandi {

namespace {

// An interface missing from this table is neither registered below nor reported by
// LoggingInterfaces.
constexpr TInterfaceEntry kInterfaces[] = {
    // logging/http_play_log.h
    InterfaceEntry<IHTTPLogInterface>(),
    InterfaceEntry<IStreamingLogInterface>(),
    InterfaceEntry<IShoutcastLogInterface>(),
    InterfaceEntry<IIcecast2LogInterface>(),
    // logging/play_log.h
    InterfaceEntry<IBaseFileLogInterface>(),
    InterfaceEntry<IFileLogInterface>(),
};

} // namespace

std::span<const TInterfaceEntry> LoggingInterfaces() {
    return kInterfaces;
}

void RegisterLoggingLibrary() {
    RegisterCoreLibrary();
    static std::once_flag once;
    // If a registration throws, call_once leaves the flag unset, so the next call runs the whole
    // block again.
    std::call_once(once, [] {
        RegisterInterfaces(kInterfaces);
        RegisterModule<TCoreLoggingModule>("TCoreLoggingModule");
        RegisterModule<THTTPModule>("THTTPModule");
    });
}

} // namespace korvandi
