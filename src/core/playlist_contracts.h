#pragma once

// The playlist model's interfaces as far as the core framework needs them: the
// key under which item classes are registered with the factory, and what the
// factory and the lists rely on. The playlist model extends them.

#include "core/persistent_list.h"

namespace korvandi {

// A playlist item; item classes are registered with the factory under its GUID.
class IPlaylistItem : public virtual IPersistentListItem {
public:
    static constexpr TGUID IID = GUID("{3F7CD9B8-D90C-46AC-9373-720A1423AB4C}");
};

// An item that plays an audio file.
class IFilePlaylistItem : public virtual IPlaylistItem {
public:
    static constexpr TGUID IID = GUID("{25B41388-72A2-41CE-A08C-6D976D3ADF62}");
};

} // namespace korvandi
