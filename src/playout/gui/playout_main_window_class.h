#pragma once

// The on-air main window kinds and their start. TBasePlayoutMainWindowClass
// runs every on-air mode: the single-instance check, the splash window,
// playout mode, the play-log back ends, the remotes and the databases, then
// the kind's main form on Qt's event loop until it closes. The kind
// "playout" (TPlayoutMainWindowClass) runs the automatically arranged main
// window; the playout module registers it (playout_module.h).

#include <functional>
#include <string>
#include <vector>

#include "gui/base_main_window_class.h"

class QWidget;

namespace korvandi {

inline constexpr const char* kPlayoutModeName = "playout";
inline constexpr const char* kPlayoutApplicationTitle = "Korvandi";
inline constexpr const char* kPlayoutIcon = "mainicon_01";

// The running on-air instance, set while an on-air mode runs.
TRef<IInstanceData> PlayoutInstance();

// The program's command-line parameters after its name, which the main
// window scans for "-o". The program's assembly sets the source; without one
// there are none.
using TParameterSource = std::function<std::vector<std::string>()>;
void SetPlayoutParameterSource(TParameterSource iSource);
std::vector<std::string> PlayoutParameters();

class TBasePlayoutMainWindowClass : public TBaseMainWindowClass {
public:
    // The translated "Main window".
    std::string GetClassDescription() override;
    // Empty.
    std::string GetClassTypeDescription() override { return {}; }
    // Runs the on-air GUI; returns when the main form has closed, or at once
    // when another on-air program of the installation runs (after asking it
    // to restore its window).
    void Run(const TRef<IInstanceData>& iInstance) override;

    // Whether the check for another program of the installation applies: the
    // global option "only one instance", or no multiple-instances module.
    static bool SingleInstanceApplies(IInstanceData& iInstance);

protected:
    // The kind's main form, made after the engine's services are up; it
    // makes and initialises the playout engine itself.
    virtual QWidget* CreateMainForm() = 0;
};

class TPlayoutMainWindowClass final : public TBasePlayoutMainWindowClass {
public:
    std::string GetClassID() override { return kPlayoutModeName; }

protected:
    QWidget* CreateMainForm() override;
};

} // namespace korvandi
