#pragma once

// The screen object classes of the on-air windows and their dialogs, entered
// into the factory in the order the tool window list and the configuration
// program offer them.

namespace korvandi {

class IFactory;

// The screen objects under the tool window category, then their dialogs
// under the configuration dialog category.
void RegisterScreenObjectClasses(IFactory& iFactory);

} // namespace korvandi
