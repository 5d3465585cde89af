#pragma once

// The factory categories through which modules plug windows into the user
// interface. The factory keeps, per category, the classes registered under
// it in registration order; every entry answers IFactoryClass and, where
// noted, a richer interface.

#include "core/base/guid.h"
#include "core/contracts/main_window_class.h"

namespace korvandi {

// Configuration dialogs for one object (IConfigFormAdapter, form_base.h).
inline constexpr TGUID kConfigFormCategory = GUID("{13D2D4D6-1681-4179-BFF6-A5AE1C0BAEF7}");
// Plug-ins of the notification script host.
inline constexpr TGUID kNotificationScriptPluginCategory = GUID("{ACB9E607-206A-4DF7-8D22-FD8E625A7FE0}");
// Main window kinds (IMainWindowClass) are kMainWindowClassCategory, which
// the start-up reads (core/contracts/main_window_class.h).
// Tool windows (screen objects) of the on-air window's layout.
inline constexpr TGUID kToolWindowCategory = GUID("{044C6005-9F54-4E4A-9B4C-9D1E35CD09AB}");
// Browser panes offered to the user.
inline constexpr TGUID kBrowserCategory = GUID("{2E157EF2-D98D-4C5A-8C10-FD463B21C249}");
// The recycle bin pane; the browser host adds the first class when it must show one.
inline constexpr TGUID kRecycleBinBrowserCategory = GUID("{1D4C9130-6BC7-44AE-88FB-612B06817EF1}");
// The directory pane of a hot directory.
inline constexpr TGUID kDirectoryBrowserCategory = GUID("{C48BF3EC-7D3E-49E0-87E9-C0B58435AC9D}");
// The directory tree pane of a hot directory whose entry begins with "+".
inline constexpr TGUID kDirectoryTreeBrowserCategory = GUID("{C349A942-09D4-4EC1-A030-9593EEF94BB3}");
// Pages of the configuration program and of the control panel of the running
// program (IConfigPageAdapter); a class may stand under both.
inline constexpr TGUID kConfigPageCategory = GUID("{71FD2D00-FE00-4AAD-BE2D-C061AB61F5F8}");
inline constexpr TGUID kRuntimeConfigPageCategory = GUID("{68B41B3E-5643-45AB-B19F-68E96FC8EABF}");
// Pages of the item properties dialog.
inline constexpr TGUID kItemPageCategory = GUID("{A749BB09-8EC7-4C7A-BAEA-A26A44185D74}");
// Cue editors (IInstanceFormClass).
inline constexpr TGUID kCueEditorCategory = GUID("{CFE61657-4E38-424F-BA45-8C1F02D06B93}");

} // namespace korvandi
