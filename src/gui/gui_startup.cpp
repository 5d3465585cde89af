#include "gui/gui_startup.h"

#include <QCoreApplication>

#include "gui/gui_translator.h"
#include "gui/qt_main_thread.h"

namespace korvandi {

void StartGuiApplication() {
    AssertGuiThread();
    QCoreApplication* application = QCoreApplication::instance();
    if (application->findChild<TGettextTranslator*>(QString(), Qt::FindDirectChildrenOnly)) return;
    QCoreApplication::installTranslator(new TGettextTranslator(application));
}

} // namespace korvandi
