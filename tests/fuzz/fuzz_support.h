#pragma once

// What several fuzz targets share: the one instance of a run and the
// document element of the bytes fed in.

#include <string_view>

#include "core/base/xml_document.h"
#include "support/fake_instance.h"

namespace korvandi::test {

// One instance for the whole run (its dispatcher's threads are costly to
// start), handed to iSetUp once when it is made. Each set-up (each lambda)
// has an instance of its own.
template <class TSetUp> TFakeInstance& OneInstance(TSetUp iSetUp) {
    static TFakeInstance* instance = [&] {
        TFakeInstance* made = TFakeInstance::Create().Detach();
        iSetUp(*made);
        return made;
    }();
    return *instance;
}

// The document element of iBytes; null when they are no XML (the parser's
// own business) or hold no element. oDocument keeps the document.
inline TRef<IXMLElement> DocumentRoot(std::string_view iBytes, TRef<IXMLDocument>& oDocument) {
    try {
        oDocument = LoadXMLFromString(iBytes);
    } catch (const Exception&) {
        return nullptr;
    }
    return oDocument->GetDocumentElement();
}

} // namespace korvandi::test
