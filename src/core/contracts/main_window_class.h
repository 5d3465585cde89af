#pragma once

// What the start-up needs of the main window kinds that the GUI subsystems
// register: each runs one mode of the program ("playout", "config", ...).
// Modules register them with the factory under kMainWindowClassCategory,
// with the mode name as class id.

#include "core/object/factory_class.h"
#include "platform/exception.h"

namespace korvandi {

// Shown translated.
inline constexpr const char* kMainWindowTypeDescription = "Main window";
// What the factory's generic creation raises on a main window kind.
inline constexpr const char* kCallRunInstead = "Call Run() instead.";

inline constexpr TGUID kMainWindowClassCategory = GUID("{7E8D7CDD-8488-4B1F-834F-8A956E65CF16}");

class IMainWindowClass : public virtual IFactoryClass {
public:
    static constexpr TGUID IID = GUID("{F1B4F65B-1B71-44F9-A829-FBD3EF49A2AA}");
    // Whether the mode opens windows, so that it cannot run without a
    // display; the start-up asks before it makes any folder.
    virtual bool NeedsDisplay() = 0;
    // Runs the mode; returns when its last window has closed.
    virtual void Run(const TRef<IInstanceData>& iInstance) = 0;
};

// Raised by Run when the mode cannot do its work for a reason its person can
// mend (another program holds the port it serves at). The text is for that
// person and is in the system log already; a mode with windows shows it in a
// box (gui/base_main_window_class.h), and the start-up writes it to standard
// error and ends with its own status.
class EModeFailed : public Exception {
public:
    using Exception::Exception;
};

} // namespace korvandi
