// Feeds arbitrary bytes to the event list's loader the way an event list file
// (".kve") is opened, with the built-in action classes registered: a document
// whose element is "EventList", or one that holds "EventList" elements. Checks:
// what the list holds afterwards (loaded, or left by a load that raised) saves
// a text that loads again, and that text saves the very same way. The bytes
// are read twice: as they are, and with each line's first byte chosen among
// fragments of the event elements (the parser is a library the fuzzer cannot
// look into).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/xml_document.h"
#include "fuzz_support.h"
#include "line_starts.h"
#include "playout/core_module.h"
#include "playout/event_list.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kFragments[] = {
    "<EventList>", "</EventList>", "<Event>", "</Event>", "<Year>", "<Month>", "<Day>", "<Weekday>",
    "<Hour>", "<Minute>", "<Second>", "<Expiration>", "<LastExecution>", "<Description>", "<ActionList>",
    "<Action Class=\"Command\"><Command>", "</Command></Action>", "</ActionList>", "<Korvandi>", "",
};

struct TLists {
    TRef<TEventList> File, Again;
};

TLists& Lists() {
    static TLists* lists = [] {
        TFakeInstance& instance = OneInstance([](TFakeInstance& iInstance) {
            CreateObject<TCoreModule>(TRef<IInstanceData>(&iInstance))->Initialize();
        });
        auto* made = new TLists;
        made->File = CreateObject<TEventList>(TRef<IInstanceData>(&instance));
        made->Again = CreateObject<TEventList>(TRef<IInstanceData>(&instance));
        return made;
    }();
    return *lists;
}

std::string Reload(TEventList& ioList, const std::string& iText) {
    try {
        ioList.LoadFromXML(LoadXMLFromString(iText)->GetDocumentElement());
    } catch (const Exception& error) {
        Fail(std::string("what the list saved does not load: ") + error.what(), iText);
    }
    return ioList.GetXMLUTF8(ofNone, false);
}

void Check(std::string_view iBytes) {
    TLists& lists = Lists();
    const std::string filename = RunFolder() + "events.kve";
    WriteBytes(filename, iBytes);
    try {
        lists.File->LoadFromFile(filename);
    } catch (const Exception&) {
        // Not a document, or an event that does not read.
    }
    const std::string saved = lists.File->GetXMLUTF8(ofNone, false);
    const std::string second = Reload(*lists.Again, saved);
    if (Reload(*lists.Again, second) != second) Fail("the list saves differently once read back", second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    Check(bytes);
    Check(fuzz::WithLineStarts(bytes, kFragments, "\n"));
    return 0;
}
