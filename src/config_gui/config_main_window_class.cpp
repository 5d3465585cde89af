/*
 * Hands the runner a lambda that builds the configuration window, with its icon and translated
 * caption.
 */
#include "config_gui/config_main_window_class.h"

#include "config_gui/config_form.h"
#include "core/base/translate.h"

namespace korvandi {

void TConfigMainWindowClass::Run(const TRef<IInstanceData>& iInstance) {
    RunMainForm({kConfigIcon, _(kConfigFormCaption), [&] { return new TConfigForm(iInstance); }});
}

} // namespace korvandi
