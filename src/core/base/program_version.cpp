// Kept apart from the other conversions: it is the only one that asks the
// platform layer, so programs and tests that never show the version do not
// pull the platform's version query in.

#include "core/base/value_conversions.h"
#include "platform/platform.h"

namespace korvandi {

std::string GetProgramVersionString(bool iWithBuild, bool iWithRelease) {
    int major = 0, minor = 0, release = 0, build = 0;
    if (!GetProgramFileVersion(major, minor, release, build)) return {};
    return FormatVersionString(major, minor, release, build, iWithBuild, iWithRelease);
}

} // namespace korvandi
