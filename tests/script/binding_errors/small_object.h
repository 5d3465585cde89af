#pragma once

// The script object of the cases that must not compile: ISmall of
// bindgen_small.pas bound straight to the native interface N.
#include "script_bindings/Small.h"

template <class N>
struct TSmallObject : korvandi::TNativeObject {
    const korvandi::TScriptMethodTable* FindInterface(const std::string&) const override
    {
        return &korvandi::bindings::Small::ISmallTable<TSmallObject, N>();
    }
    template <class I>
    I& Native() const
    {
        return *fNative;
    }
    N* fNative = nullptr;
};
