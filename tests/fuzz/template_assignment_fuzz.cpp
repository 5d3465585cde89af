// Feeds arbitrary bytes to the template assignment import as a file: a file
// the import refuses leaves the week as it was; one it takes holds only the
// listed templates, and what it exports imports back to the same week.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/errors.h"
#include "dbadmin/template_assignment_grid.h"
#include "fuzz_support.h"

using namespace korvandi;
using namespace korvandi::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    static const std::string file = RunFolder() + "assignments.xml";
    WriteBytes(file, bytes);

    TTemplateAssignmentGrid grid;
    grid.SetCategories({"Music", "Ads"});
    grid.SetTemplates({{7, "Alpha"}, {3, "Beta"}});
    grid.SetCurrentCategory(1);
    grid.Fill(1, 1, 0, 0, 3);
    const TWeekTemplates before = grid.Week(1);
    try {
        grid.Import(file);
    } catch (const Exception&) {
        if (grid.Week(1) != before) Fail("a refused file changed the week", bytes);
        return 0;
    }
    for (int day = 1; day <= 7; ++day)
        for (int hour = 0; hour < 24; ++hour) {
            const int32_t id = grid.Get(1, day, hour);
            if (id != 0 && id != 3 && id != 7) Fail("an unlisted template was taken", bytes);
            if (grid.Get(0, day, hour) != 0) Fail("another category changed", bytes);
        }
    const TWeekTemplates imported = grid.Week(1);
    grid.Export(file);
    grid.Fill(1, 7, 0, 23, 0);
    bool missing = true;
    try {
        missing = grid.Import(file);
    } catch (const Exception& e) {
        Fail("an exported week does not import", e.what());
    }
    if (missing || grid.Week(1) != imported) Fail("an exported week imports differently", bytes);
    return 0;
}
