/*
 * Keeps the process-wide table from interface GUID to probe, which registration fills under an
 * exclusive lock and SupportsGUID reads under a shared one.
 */
#include "core/base/interface_query.h"

#include <map>
#include <shared_mutex>

namespace korvandi {

namespace {

struct TProbeRegistry {
    std::shared_mutex Lock;
    std::map<TGUID, TInterfaceProbe> Probes;
};

TProbeRegistry& Registry() {
    // Built on first use, so registration works even during static initialization.
    static TProbeRegistry registry;
    return registry;
}

} // namespace

void RegisterInterfaceProbe(const TGUID& iIID, TInterfaceProbe iProbe) {
    TProbeRegistry& registry = Registry();
    std::unique_lock lock(registry.Lock);
    registry.Probes[iIID] = iProbe;
}

void RegisterInterfaces(std::span<const TInterfaceEntry> iEntries) {
    TProbeRegistry& registry = Registry();
    // One lock for the whole list: a look-up sees none or all of it.
    std::unique_lock lock(registry.Lock);
    for (const TInterfaceEntry& entry : iEntries)
        registry.Probes[entry.IID] = entry.Probe;
}

bool SupportsGUID(IInterface* iObject, const TGUID& iIID) {
    if (!iObject) return false;
    // The pointer is copied out and the probe runs unlocked, so it does not hold up registration.
    TInterfaceProbe probe = nullptr;
    {
        TProbeRegistry& registry = Registry();
        std::shared_lock lock(registry.Lock);
        auto found = registry.Probes.find(iIID);
        if (found != registry.Probes.end()) probe = found->second;
    }
    return probe && probe(iObject);
}

} // namespace korvandi
