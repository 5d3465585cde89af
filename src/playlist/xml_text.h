#pragma once

// Text elements of item documents that read back exactly. Documents are read
// without white-space-only text, so such a text is written as a CDATA section,
// which the reader keeps.

#include <string_view>

#include "core/xml_document.h"

namespace korvandi {

// Creates an element with the text, appends it to iParent and returns it.
TRef<IXMLElement> AddExactTextElement(const TRef<IXMLNode>& iParent, std::string_view iName,
                                      std::string_view iText);

} // namespace korvandi
