#pragma once

// TPlayoutModule: the module of the on-air program. It registers the main
// window kind "playout" (playout_main_window_class.h). It lives with the
// on-air windows, above the engine, so the engine's library holds no window;
// RegisterPlayoutGuiLibrary supplies its maker.

#include "core/object/module.h"

namespace korvandi {

inline constexpr const char* kPlayoutModuleDescription = "Playout";

class TPlayoutModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TPlayoutModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    // The translated "Playout".
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
