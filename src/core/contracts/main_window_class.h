#pragma once

// What the start-up needs of the main window kinds that the GUI subsystems
// register: each runs one mode of the program ("playout", "config", ...).
// Modules register them with the factory under kMainWindowClassCategory,
// with the mode name as class id.

#include "core/object/factory_class.h"

namespace korvandi {

// Shown translated.
inline constexpr const char* kMainWindowTypeDescription = "Main window";
// What the factory's generic creation raises on a main window kind.
inline constexpr const char* kCallRunInstead = "Call Run() instead.";

inline constexpr TGUID kMainWindowClassCategory = GUID("{7E8D7CDD-8488-4B1F-834F-8A956E65CF16}");

class IMainWindowClass : public virtual IFactoryClass {
public:
    static constexpr TGUID IID = GUID("{F1B4F65B-1B71-44F9-A829-FBD3EF49A2AA}");
    // Runs the mode; returns when its last window has closed.
    virtual void Run(const TRef<IInstanceData>& iInstance) = 0;
};

} // namespace korvandi
