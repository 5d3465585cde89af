#pragma once

// Display texts are written in English and looked up in the translation
// catalogue of the program's domain. Texts written to documents,
// configuration and commands are never translated.

#include <string>

namespace korvandi {

// The program's translation domain: catalogues are named Korvandi.mo.
inline constexpr const char* kTranslationDomain = "Korvandi";

// Selects the user's language for messages and binds the program's domain to
// the catalogues below iLocaleFolder (<folder>/<language>/LC_MESSAGES/). Only
// the messages category follows the user's locale: numbers in documents keep
// their "." whatever the language.
void SelectTranslationDomain(const std::string& iLocaleFolder);

// Selects the language of the messages (a locale name such as "de" or
// "fr_FR"); an empty name keeps the user's own language.
void SelectLanguage(const std::string& iLocale);

// The translation of a display text (UTF-8), or the text itself.
std::string Translate(const char* iText);
std::string Translate(const std::string& iText);
// Short form for display texts, also the keyword the catalogue extraction looks for.
inline std::string _(const char* iText) {
    return Translate(iText);
}

} // namespace korvandi
