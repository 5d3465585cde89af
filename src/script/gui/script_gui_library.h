#pragma once

// The registration of the script library of forms and controls: the core
// script plug-in attaches the imports Controls, StdCtrls and Forms from then on.

namespace korvandi {

void RegisterScriptGuiLibrary();

} // namespace korvandi
