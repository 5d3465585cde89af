// Feeds arbitrary bytes to the CUE sheet import the way a sheet beside an audio
// file is read, and checks that the tracks it makes write to XML, read back and
// write again to the same text. The bytes are read twice: as they are, and with
// each line's first byte chosen among the sheet's keywords (the patterns are
// matched inside a library the fuzzer cannot look into, so it would hardly
// find them itself).

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/value_conversions.h"
#include "fuzz_support.h"
#include "line_starts.h"
#include "playlist/items/cue_data.h"
#include "support/fake_instance.h"

using namespace korvandi;

namespace {

constexpr const char* kLineStarts[] = {
    "  TRACK 01 AUDIO", "  TRACK 02 MODE1/2352", "    INDEX 01 ", "    INDEX 00 00:00:00",
    "    TITLE \"",     "    PERFORMER \"",      "FILE \"",       "",
};

struct TFixture {
    TRef<test::TFakeInstance> Instance = test::TFakeInstance::Create();
    TRef<TCueData> Sheet, Back;
    std::string File = test::RunFolder() + "sheet.cue";
    TFixture() {
        RegisterCueDataItemClasses(*Instance->GetFactory());
        Sheet = CreateObject<TCueData>(Instance);
        Back = CreateObject<TCueData>(Instance);
    }
};

void Check(TFixture& ioFixture, std::string_view iBytes) {
    // Plain calls: a file stream's buffer costs more than the import under the sanitizers.
    const int file = ::open(ioFixture.File.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0 || ::write(file, iBytes.data(), iBytes.size()) != static_cast<ssize_t>(iBytes.size()))
        std::abort();
    ::close(file);
    try {
        ioFixture.Sheet->LoadFromCueSheet(ioFixture.File);
    } catch (const EConvertError&) {
        // An INDEX number beyond the integer range; the tracks before it stay.
    }
    const std::string written = ioFixture.Sheet->GetXMLUTF8(ofNone, false);
    ioFixture.Back->LoadFromXML(LoadXMLFromString(written)->GetDocumentElement());
    if (ioFixture.Back->GetCount() != ioFixture.Sheet->GetCount()) std::abort();
    if (ioFixture.Back->GetXMLUTF8(ofNone, false) != written) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    static TFixture fixture;
    const std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    Check(fixture, bytes);
    Check(fixture, fuzz::WithLineStarts(bytes, kLineStarts, "\r\n"));
    return 0;
}
