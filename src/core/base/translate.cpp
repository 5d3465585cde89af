#include "core/base/translate.h"

#include <clocale>
#include <cstdlib>
#include <libintl.h>

#ifdef __GLIBC__
// Counts catalogue changes; raising it makes gettext drop the translations it cached.
extern "C" int _nl_msg_cat_cntr;
#endif

namespace korvandi {

void SelectTranslationDomain(const std::string& iLocaleFolder) {
    std::setlocale(LC_MESSAGES, "");
    textdomain(kTranslationDomain);
    bindtextdomain(kTranslationDomain, iLocaleFolder.c_str());
    bind_textdomain_codeset(kTranslationDomain, "UTF-8");
}

void SelectLanguage(const std::string& iLocale) {
    if (iLocale.empty()) return;
    // gettext's own way to choose the language over the locale's.
    setenv("LANGUAGE", iLocale.c_str(), 1);
#ifdef __GLIBC__
    ++_nl_msg_cat_cntr;
#endif
}

std::string Translate(const char* iText) {
    return dgettext(kTranslationDomain, iText);
}

std::string Translate(const std::string& iText) {
    return Translate(iText.c_str());
}

} // namespace korvandi
