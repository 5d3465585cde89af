// Feeds arbitrary bytes to the template editor's "Load" as an hour template
// file: a file that does not read leaves the shown template as it was, and
// a template that was read writes a text that reads back the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/object/factory.h"
#include "database/database_library.h"
#include "database/db_template.h"
#include "dbadmin/hour_template_slots.h"
#include "fuzz_support.h"
#include "playlist/items/region_container_db_template_item.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// The set-up lambda runs once, on the first call, so the classes are registered a single time and
// later inputs reuse the same instance.
TFakeInstance& Instance() {
    return OneInstance([](TFakeInstance& iInstance) {
        RegisterDatabaseLibrary();
        IFactory& factory = *iInstance.GetFactory();
        factory.RegisterClass(IDBTemplateItem::IID, TRandomDBTemplateItem::ClassInfo.GetFactoryClass(), 0);
        factory.RegisterClass(IDBTemplateItem::IID, TSpecificDBTemplateItem::ClassInfo.GetFactoryClass(), 0);
        factory.RegisterClass(IDBTemplateItem::IID,
                              TRegionContainerDBTemplateItem::ClassInfo.GetFactoryClass(), 0);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    // One path serves the whole run: each input overwrites the file, and the template written back
    // later overwrites it again.
    static const std::string file = RunFolder() + "hour.xml";
    WriteBytes(file, bytes);

    const TRef<IInstanceData> instance(&Instance());
    TRef<IDBTemplate> shown = CreateDBTemplate(instance);
    // Starting with one item lets a failed read that drops or adds items show up in the comparison
    // with the earlier text.
    shown->LoadFromXML(LoadXMLFromString(R"(<DBTemplate><DBTemplateItem Class="Specific" Item="1"/></DBTemplate>)")
                           ->GetDocumentElement());
    // The ID and name are set after the load and before the snapshot, so they are the last values
    // given before the file is read.
    shown->SetID(4);
    shown->SetName("Shown");
    const std::string before = shown->GetXMLUTF8(ofNone, false);
    try {
        ReadTemplateFile(shown, file);
    } catch (const Exception&) {
        if (shown->GetXMLUTF8(ofNone, false) != before) Fail("a file that failed changed the template", bytes);
        return 0;
    }
    if (shown->GetID() != 4 || shown->GetName() != "Shown") Fail("a file changed the template's row", bytes);
    // The reference is the template's own text, not the input, which may be laid out differently
    // and still be read.
    const std::string written = shown->GetXMLUTF8(ofNone, false);
    WriteBytes(file, written);
    // A new template is used, so nothing left over from the first read can make the two texts
    // agree.
    TRef<IDBTemplate> again = CreateDBTemplate(instance);
    try {
        ReadTemplateFile(again, file);
    } catch (const Exception& e) {
        Fail("a written template does not read back", written);
    }
    if (again->GetXMLUTF8(ofNone, false) != written) Fail("a template reads back differently", written);
    return 0;
}
