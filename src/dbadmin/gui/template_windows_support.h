#pragma once

// What the template, assignment and week grid windows share.

#include "core/object/instance_object.h"
#include "database/korvandi_db.h"

namespace korvandi {

// The instance a connection belongs to.
inline TRef<IInstanceData> InstanceOfDatabase(IKorvandiDB& iDatabase) {
    if (auto* object = dynamic_cast<TInstanceObject*>(&iDatabase)) return object->GetInstance();
    return nullptr;
}

} // namespace korvandi
