#pragma once

// The mode "config": the configuration program. It runs the configuration
// window on the instance until the window closes; it activates no remotes,
// connects no databases and leaves the instance out of playout mode.

#include "gui/base_main_window_class.h"

namespace korvandi {

inline constexpr const char* kConfigModeName = "config";
inline constexpr const char* kConfigIcon = "mainicon_01";

class TConfigMainWindowClass final : public TBaseMainWindowClass {
public:
    std::string GetClassID() override { return kConfigModeName; }
    void Run(const TRef<IInstanceData>& iInstance) override;
};

} // namespace korvandi
