// The main window's cart wall window (TCartWallForm): made after the player
// windows, embedded in the main window or as a window of its own; its
// default cart set loaded when the main window first shows; freed with the
// main window.

#include <QWidget>

#include "core/config/configuration.h"
#include "core/instance/logger.h"
#include "gui/window_helpers.h"
#include "playout/cart_wall_control.h"
#include "playout/gui/cart_wall_form.h"
#include "playout/gui/main_form.h"
#include "playout/playback_engine.h"

namespace korvandi {

void TMainForm::CreateCartWall() {
    const TRef<ICartWallControl> cartWall = fEngine->GetCartwallControl();
    if (!cartWall) return;
    IConfiguration& config = *fInstance->GetConfig();
    fCartWallOwnWindow = config.ReadOnOff(kGuiCategory, kCartwallSection, kCartwallOwnWindowKey, false);
    // A window of its own has no parent: it gets its own task bar entry, and
    // the main window frees it (DestroyCartWall).
    auto* form = new TCartWallForm(fCartWallOwnWindow ? nullptr : this, fCartWallOwnWindow, cartWall, fInstance);
    fCartWallForm = form;
    fCartWallWindowOptions =
        ReadCartwallWindowOptions(config, kGuiCategory, kCartwallSection, kDefaultCartwallWindowOptions);
    fCartWallEmbeddedOptions =
        ReadCartwallEmbeddedOptions(config, kGuiCategory, kCartwallSection, kDefaultCartwallEmbeddedOptions);
    if (fCartWallOwnWindow) {
        // Closing the main window ends the program also while the cart wall stays open.
        form->setAttribute(Qt::WA_QuitOnClose, false);
        form->setWindowFlag(Qt::WindowStaysOnTopHint, fCartWallWindowOptions.Contains(cwwoAlwaysOnTop));
    } else {
        PlaceCartWall();
    }
}

void TMainForm::LoadDefaultCartSet() {
    auto* form = static_cast<TCartWallForm*>(fCartWallForm);
    if (!form) return;
    const std::string set = fInstance->GetConfig()->ReadString(ccMain, kCartwallSection, kDefaultCartSetKey, "");
    if (set.empty()) return;
    try {
        form->LoadCartSet(set);
    } catch (const std::exception& e) {
        InstanceLog(*fInstance, lcError, e.what());
    }
}

void TMainForm::ShowOwnCartWallWindow() {
    auto* form = static_cast<TCartWallForm*>(fCartWallForm);
    if (!form || !fCartWallOwnWindow) return;
    MoveToMonitor(*form, kCartwallSection, false, [form] {
        form->AdjustWidth();
        form->AdjustHeight();
    });
    form->setVisible(fCartWallWindowOptions.Contains(cwwoOpenAtStartup));
}

void TMainForm::DestroyCartWall() {
    if (!fCartWallForm) return;
    if (fCartWallOwnWindow && fCartWallWindowOptions.Contains(cwwoRememberPosition))
        WriteWindowPosition(fInstance, kCartwallSection, *fCartWallForm);
    delete fCartWallForm;
    fCartWallForm = nullptr;
}

} // namespace korvandi
