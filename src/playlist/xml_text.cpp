/*
 * Adds an element whose text reads back unchanged, using a CDATA section when the text consists
 * only of spaces, tabs and line breaks.
 */
#include "playlist/xml_text.h"

namespace korvandi {

TRef<IXMLElement> AddExactTextElement(const TRef<IXMLNode>& iParent, std::string_view iName,
                                      std::string_view iText) {
    // An empty text is not blank in this sense and takes the plain path.
    const bool blankOnly = !iText.empty() && iText.find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (!blankOnly) return AddXMLTextElement(iParent, iName, iText);
    TRef<IXMLElement> element = AddXMLTextElement(iParent, iName, {});
    element->AppendChild(element->GetOwnerDocument()->CreateCDATASection(iText));
    return element;
}

} // namespace korvandi
