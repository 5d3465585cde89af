// Feeds arbitrary text to the player window's XML layout reader with the
// window's named parts. Whatever the document, building either raises or
// leaves every part inside the panel it was given, and the height it answers
// is never negative.

#include <QApplication>
#include <QLabel>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/xml_document.h"
#include "playout/gui/player_form.h"

using namespace korvandi;

namespace {

QApplication& Application() {
    static int argc = 1;
    static char name[] = "player_layout_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *application;
}

} // namespace

// Qt's font set-up keeps a few hundred bytes of fontconfig's for the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    Application();
    const std::string_view text(reinterpret_cast<const char*>(iData), iSize);
    TRef<IXMLDocument> document;
    try {
        document = LoadXMLFromString(text);
    } catch (const std::exception&) {
        return 0;
    }
    QWidget panel;
    new TAlignLayout(&panel);
    TLayoutControls controls;
    for (const char* name : {"Title", "Artist", "Waveform", "ProgressBar", "VolumeSlider", "Name", "State",
                             "Time", "Status", "StartButton", "StopButton"})
        controls.emplace_back(name, new QLabel(QString::fromLatin1(name), &panel));
    try {
        if (BuildPlayerLayout(&panel, controls, document->GetDocumentElement(), 90) < 0) std::abort();
    } catch (const std::exception&) {
        return 0;
    }
    for (const auto& [name, control] : controls)
        if (control != &panel && !panel.isAncestorOf(control)) std::abort();
    return 0;
}
