#pragma once

#include <cstdint>

#include "core/object/base_message.h"

namespace korvandi {

// An object that others watch: observers are message handles that get its
// change messages.
class IObservable : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{8532953B-320D-418B-A447-AC95DFAC368B}");
    // The same handle may be added twice and then gets every message twice.
    virtual void AddObserver(TMessageHandle iHandle) = 0;
    // Removes every entry of the handle; unknown handles are ignored.
    virtual void RemoveObserver(TMessageHandle iHandle) = 0;
    virtual TObjectID GetObjectID() = 0;
};

} // namespace korvandi
