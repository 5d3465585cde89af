/*
 * Binds the gettext domain to a locale folder, with UTF-8 output whatever the locale's own
 * encoding, and looks texts up there; an untranslated text comes back unchanged.
 */
#include "core/translate.h"

#include <clocale>
#include <libintl.h>

namespace korvandi {

void SelectTranslationDomain(const std::string& iLocaleFolder) {
    std::setlocale(LC_MESSAGES, "");
    textdomain(kTranslationDomain);
    bindtextdomain(kTranslationDomain, iLocaleFolder.c_str());
    bind_textdomain_codeset(kTranslationDomain, "UTF-8");
}

std::string Translate(const char* iText) {
    return dgettext(kTranslationDomain, iText);
}

std::string Translate(const std::string& iText) {
    return Translate(iText.c_str());
}

} // namespace korvandi
