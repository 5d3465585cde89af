#pragma once

// TCoreGUIModule: the module that plugs the common user interface into the
// factory (its windows register under the categories of gui_categories.h)
// and names the remote command words the windows of the on-air program
// understand.

#include "core/object/module.h"

namespace korvandi {

inline constexpr const char* kCoreGUIModuleDescription = "Korvandi Core GUI Module";

class TCoreGUIModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TCoreGUIModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}

    // The translated "Korvandi Core GUI Module".
    std::string GetDescription() override;
    void Initialize() override;
    // The command words of the playlist, player and browser windows, for the
    // engine's playlists and players (counted from 1), in this order: per
    // playlist its display and progress bar options, then per player of it
    // "LOAD", "EXTRAPFL" and its display and progress bar options; then the
    // browser's words.
    TRef<IStrings> GetCommandList() override;
};

} // namespace korvandi
