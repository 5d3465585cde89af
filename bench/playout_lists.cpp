// The playout engine's list makers for the items the benchmarks make.
#include "support/playout_lists.h"
