#pragma once

// The check that list-document fuzz targets share: what loads saves, what was
// saved loads again, and the second save equals the first once the writer has
// normalised the input.

#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/xml_document.h"
#include "core/object/persistent_list.h"

namespace korvandi::test {

// The list saved, or its empty save when the text does not load.
template <class TMakeList>
std::string LoadAndSaveList(std::string_view iText, TMakeList iMakeList, bool iWithMetadata, bool& oLoaded) {
    auto list = iMakeList();
    oLoaded = false;
    try {
        TRef<IXMLDocument> document = LoadXMLFromString(iText);
        if (TRef<IXMLElement> root = document->GetDocumentElement()) {
            list->LoadFromXML(root);
            oLoaded = true;
        }
    } catch (const Exception&) {
        // Broken documents fail with their error; whatever loaded before stays and must save.
    }
    return list->GetXMLUTF8(ofNone, iWithMetadata);
}

template <class TMakeList>
void CheckListRoundTrip(std::string_view iText, TMakeList iMakeList, bool iWithMetadata) {
    bool loaded = false;
    const std::string first = LoadAndSaveList(iText, iMakeList, iWithMetadata, loaded);
    const std::string second = LoadAndSaveList(first, iMakeList, iWithMetadata, loaded);
    if (!loaded) std::abort(); // what the list wrote must load
    const std::string third = LoadAndSaveList(second, iMakeList, iWithMetadata, loaded);
    if (!loaded || third != second) std::abort();
}

} // namespace korvandi::test
