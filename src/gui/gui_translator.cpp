#include "gui/gui_translator.h"

#include <cstring>

#include "core/base/translate.h"

namespace korvandi {

QString TGettextTranslator::translate(const char*, const char* iSourceText, const char*, int) const {
    // The empty key would fetch the catalogue's header.
    if (!iSourceText || !*iSourceText) return {};
    const std::string translated = Translate(iSourceText);
    if (translated == iSourceText) return {};
    return QString::fromStdString(translated);
}

} // namespace korvandi
