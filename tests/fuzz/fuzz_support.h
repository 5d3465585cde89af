#pragma once

// What several fuzz targets share: the one instance of a run, the document
// element of the bytes fed in, a folder for the files a target reads, and
// the report of a broken rule.

#include <stdlib.h>

#include <cstdio>
#include <string>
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

// A folder of the run's own under TMPDIR (else /tmp), made on first use, with
// "/" at its end.
inline const std::string& RunFolder() {
    static const std::string folder = [] {
        const char* base = getenv("TMPDIR");
        std::string name = std::string(base && *base ? base : "/tmp") + "/korvandi-fuzz-XXXXXX";
        if (!mkdtemp(name.data())) abort();
        return name + "/";
    }();
    return folder;
}

// iBytes as the file iPath, written whole.
inline void WriteBytes(const std::string& iPath, std::string_view iBytes) {
    std::FILE* file = std::fopen(iPath.c_str(), "wb");
    if (!file || std::fwrite(iBytes.data(), 1, iBytes.size(), file) != iBytes.size()) abort();
    std::fclose(file);
}

// Stops the run at a broken rule, with what broke it and the text it broke on.
[[noreturn]] inline void Fail(std::string_view iWhat, std::string_view iText) {
    std::fprintf(stderr, "%.*s:\n%.*s\n", static_cast<int>(iWhat.size()), iWhat.data(),
                 static_cast<int>(iText.size()), iText.data());
    abort();
}

} // namespace korvandi::test
