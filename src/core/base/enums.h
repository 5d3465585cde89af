#pragma once

// All shared enumerations with their texts and sets.

#include "core/base/enums_item.h"   // IWYU pragma: export
#include "core/base/enums_player.h" // IWYU pragma: export
#include "core/base/enums_system.h" // IWYU pragma: export
