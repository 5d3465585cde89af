#pragma once

// The generated lists of which native objects answer the interfaces of a
// declaration file (script_bindings/<name>Answers.h, written by
// korvandi_bindgen --answers from the file and its map), as makers run them.

#include "script/host/script_core_objects.h"

// A maker's test of a row of a generated KORVANDI_<PLACE>_ADAPTERS list
// (script_bindings/<name>Answers.h): when the object iObject has the native
// interface N, its script value is the adapter A answering every interface
// of A's list (ANSWERS) the object has. The rows go derived before base.
#define KORVANDI_SCRIPT_ANSWER_ROW(D, I, N, A) , KORVANDI_SCRIPT_ANSWER_AS(D, I, A, N)
#define KORVANDI_SCRIPT_ADAPTER_IF_HAS(N, A, ANSWERS)                                                     \
    if (dynamic_cast<N*>(iObject.Get()))                                                                 \
        return ::korvandi::ScriptAdapterOf<A ANSWERS(KORVANDI_SCRIPT_ANSWER_ROW)>(iObject);
