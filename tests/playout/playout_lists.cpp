// The playout engine's list makers for the items of this binary.
#include "support/playout_lists.h"
