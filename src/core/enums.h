#pragma once

// All shared enumerations with their texts and sets.

#include "core/enums_item.h"   // IWYU pragma: export
#include "core/enums_player.h" // IWYU pragma: export
#include "core/enums_system.h" // IWYU pragma: export
