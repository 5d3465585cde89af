#pragma once

// Regionalization: a player feeds the common programme and one output per
// configured region, and region containers carry one playlist per region.
// The module registers the hour template slot that builds region containers;
// the region names are edited as one list and read by the instance at
// start-up.

#include <string>
#include <vector>

#include "core/object/module.h"

namespace korvandi {

class IConfiguration;

// Shown translated.
inline constexpr const char* kRegionsModuleDescription = "Regionalization support";

class TRegionsModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TRegionsModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

// The names an editor shows: those of regions 1, 2, ... (the common region
// is not edited).
std::vector<std::string> GetEditableRegionNames(IInstanceData& iInstance);
// Replaces the stored names: the section is erased, then line i (from 1) is
// written as "Item<i>", empty lines too, so an empty line ends the list the
// instance reads at its next start.
void SaveRegionNames(IConfiguration& iConfiguration, const std::vector<std::string>& iLines);

} // namespace korvandi
