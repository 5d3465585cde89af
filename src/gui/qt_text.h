#pragma once

// Text between the system's UTF-8 strings and Qt's: a string as it stands, and
// a text of the system's own in the user's language.

#include <QString>

#include <string>

#include "core/base/translate.h"

namespace korvandi {

inline QString Text(const std::string& iText) {
    return QString::fromStdString(iText);
}

inline QString Translated(const char* iText) {
    return QString::fromStdString(_(iText));
}

} // namespace korvandi
