#pragma once

// What the GUI modes do once their Qt application exists, before the first
// window: the program's texts for Qt (one translator over the program's
// catalogue, see gui_translator.h).

namespace korvandi {

// On the GUI thread, with a QApplication made. Installs the translator once
// per application; later calls change nothing. The translator lives as long
// as the application.
void StartGuiApplication();

} // namespace korvandi
