#pragma once

// What a receiver served on a dispatcher's "DispatchThread" may know of the
// batch of messages it is served from (message_dispatcher.h).

#include "core/object/base_message.h"

namespace korvandi {

// True while the calling thread runs the DispatchThread's callback for
// iHandle and a later message for iHandle waits in the batch being
// delivered: a receiver may leave announcing what it gathered to the last
// of a burst of messages.
bool MoreQueuedFor(TMessageHandle iHandle);

} // namespace korvandi
