/*
 * Throws the error that CreateObjectByClassID ends in when no class matches.
 */
#include "core/base/class_lookup.h"

#include <fmt/format.h>

#include "platform/exception.h"

namespace korvandi {

void RaiseUnknownClass(std::string_view iClassID) {
    throw Exception(fmt::format(fmt::runtime(kUnknownClass), iClassID));
}

} // namespace korvandi
