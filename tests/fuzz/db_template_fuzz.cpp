// Feeds arbitrary bytes to the hour template reader, with the slot kinds the
// program registers, and checks that a template that was read writes a text
// that reads back and is then written the very same way.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/object/factory.h"
#include "database/database_library.h"
#include "database/db_template.h"
#include "fuzz_support.h"
#include "playlist/items/region_container_db_template_item.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

TFakeInstance& Instance() {
    return OneInstance([](TFakeInstance& iInstance) {
        RegisterDatabaseLibrary();
        IFactory& factory = *iInstance.GetFactory();
        factory.RegisterClass(IDBTemplateItem::IID, TRandomDBTemplateItem::ClassInfo.GetFactoryClass(), 0);
        factory.RegisterClass(IDBTemplateItem::IID, TSpecificDBTemplateItem::ClassInfo.GetFactoryClass(), 0);
        factory.RegisterClass(IDBTemplateItem::IID,
                              TRegionContainerDBTemplateItem::ClassInfo.GetFactoryClass(), 0);
        factory.RegisterClass(IDBTemplateItem::IID,
                              TCategoryContainerDBTemplateItem::ClassInfo.GetFactoryClass(), 0);
        factory.RegisterClass(IDBTemplateItem::IID,
                              TNextFromCategoryDBTemplateItem::ClassInfo.GetFactoryClass(), 0);
        factory.RegisterClass(IDBTemplateItem::IID,
                              TAllFromCategoryDBTemplateItem::ClassInfo.GetFactoryClass(), 0);
    });
}

// The template's text, or nothing when iText is no template the reader takes.
bool Written(std::string_view iText, std::string& oWritten) {
    TRef<IXMLDocument> document;
    TRef<IXMLElement> root = DocumentRoot(iText, document);
    if (!root) return false;
    TRef<IDBTemplate> hour = CreateDBTemplate(TRef<IInstanceData>(&Instance()));
    try {
        hour->LoadFromXML(root);
    } catch (const Exception&) {
        return false;
    }
    oWritten = hour->GetXMLUTF8(ofNone, false);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    std::string first;
    if (!Written(std::string_view(reinterpret_cast<const char*>(iData), iSize), first)) return 0;
    std::string second;
    if (!Written(first, second)) {
        std::fprintf(stderr, "a written template does not read back:\n%s\n", first.c_str());
        std::abort();
    }
    std::string third;
    if (!Written(second, third) || third != second) {
        std::fprintf(stderr, "a template reads back differently:\n%s\n%s\n", second.c_str(), third.c_str());
        std::abort();
    }
    return 0;
}
