#pragma once

// TCoreModule: the first module of every instance. It has no behaviour of its
// own; it registers the classes the core contributes, so that documents can
// name them and editors offer them: the item kinds (all, those a user may
// add, those a database template may add), the system's own playlist
// filters, the built-in actions and the track marker.

#include "core/module.h"

namespace korvandi {

inline constexpr const char* kCoreModuleDescription = "Korvandi Core Module";

// Factory categories without methods: item kinds a user may add by hand, item
// kinds a database template may add, cue points a user may add.
class IAddablePlaylistItem : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{D74131BA-3E15-4E0E-98DA-53792C55F130}");
};
class IDBAddablePlaylistItem : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{4FAC831D-72F9-490A-9E6E-EF66CF734198}");
};
class IAddableCueDataItem : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{D297E19B-096C-43EC-86E7-F8011FFA131E}");
};

class TCoreModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TCoreModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

// Makes the core module part of the product's module set (first in its
// order); call before instances are created. Calling it again changes nothing.
void RegisterCoreModule();

} // namespace korvandi
