#pragma once

// TCoreModule: the first module of every instance. It has no behaviour of its
// own; it registers the classes the core contributes, so that documents can
// name them and editors offer them: the item kinds (all, those a user may
// add, those a database template may add), the system's own playlist
// filters, the built-in actions and the track marker.

#include "core/object/module.h"

namespace korvandi {

inline constexpr const char* kCoreModuleDescription = "Korvandi Core Module";

class TCoreModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TCoreModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
