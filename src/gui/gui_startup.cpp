/*
 * Sets up the Qt side of the program once per application and holds its title, with thread
 * assertions in place of a lock.
 */
#include "gui/gui_startup.h"

#include <QCoreApplication>

#include "gui/date_edits.h"
#include "gui/gui_translator.h"
#include "gui/qt_main_thread.h"

namespace korvandi {

namespace {

std::string gApplicationTitle;

} // namespace

void StartGuiApplication() {
    AssertGuiThread();
    QCoreApplication* application = QCoreApplication::instance();
    // The translator is a direct child of the application, so finding one means setup has already
    // run.
    if (application->findChild<TGettextTranslator*>(QString(), Qt::FindDirectChildrenOnly)) return;
    QCoreApplication::installTranslator(new TGettextTranslator(application));
    UseLocaleFormats();
}

std::string ApplicationTitle() {
    AssertGuiThread();
    return gApplicationTitle;
}

void SetApplicationTitle(const std::string& iTitle) {
    AssertGuiThread();
    gApplicationTitle = iTitle;
}

} // namespace korvandi
