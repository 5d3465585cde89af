#pragma once

// Encodings that scripts' values cross in, shared by the script host's
// libraries.

#include <string>
#include <string_view>

namespace korvandi {

// Base64 with the standard alphabet and "=" padding (EncodeBase64 of
// core/base/value_conversions.h writes it). Skips blanks and line breaks and
// fails, leaving oBytes alone, on anything else that does not belong.
bool DecodeBase64Strict(std::string_view iText, std::string& oBytes);

} // namespace korvandi
