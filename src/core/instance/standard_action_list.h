#pragma once

// The standard action lists (on air, off air, pre-listening on and off, ...),
// each kept in its file in the data folder's "config" folder.

#include <string>

#include "core/base/enums_player.h"
#include "core/base/interface.h"

namespace korvandi {

class IActionList;
class IInstanceData;

// A new list made by the instance's factory, loaded from the list's file when
// there is one. A file that fails to load is reported to the system log as a
// warning ("Error loading %s: %s") and the list stays as far as it was loaded;
// oError, when given, receives that text (empty when the file loaded or there is none).
TRef<IActionList> LoadStandardActionList(IInstanceData& iInstance, TStandardActionList iKind,
                                         std::string* oError = nullptr);
void SaveStandardActionList(IInstanceData& iInstance, TStandardActionList iKind, IActionList& iList);

} // namespace korvandi
