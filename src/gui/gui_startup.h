#pragma once

// What the GUI modes do once their Qt application exists, before the first
// window: the program's texts for Qt (one translator over the program's
// catalogue, see gui_translator.h), the date and time conventions of Qt's
// locale for every date shown (date_edits.h), and the application's title.

#include <string>

namespace korvandi {

// On the GUI thread, with a QApplication made. Installs the translator and
// the locale's conventions once per application; later calls change nothing.
// The translator lives as long as the application.
void StartGuiApplication();

// The application's title: the caption of custom messages and the name the
// main window kinds give the program. Kept apart from Qt's application
// display name, which the platform would append to every window title.
// GUI thread.
std::string ApplicationTitle();
void SetApplicationTitle(const std::string& iTitle);

} // namespace korvandi
