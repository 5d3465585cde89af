#pragma once

// The run time of a compiled script: the cell stack, the globals, the limits
// and the cancel flag, and the C++ exceptions that carry script failures.

#include <atomic>
#include <exception>
#include <memory>
#include <vector>

#include "script/script_error.h"
#include "script/script_value.h"

namespace korvandi {

// A script exception in flight: catchable by try/except in the script.
struct TScriptThrow {
    TObjectRef Exception; // a TExceptionObject
    TScriptPos Pos;
    bool Positioned = false;
};

// The end of a run that the script cannot catch: cancelled by its host.
struct TScriptAbort {
    std::string Text;
    TScriptPos Pos;
    bool Positioned = false;
};

struct TStandardClasses {
    TScriptClass Exception{"Exception", nullptr};
    TScriptClass EMessage{"EMessage", &Exception};
    TScriptClass EConvertError{"EConvertError", &Exception};
    TScriptClass EDivByZero{"EDivByZero", &Exception};
    TScriptClass ERangeError{"ERangeError", &Exception};
    TScriptClass EIntOverflow{"EIntOverflow", &Exception};
    TScriptClass EStackOverflow{"EStackOverflow", &Exception};
    TScriptClass EInvalidOp{"EInvalidOp", &Exception};
    TScriptClass EZeroDivide{"EZeroDivide", &Exception};
    TScriptClass EAbort{"EAbort", &Exception};
    TScriptClass EIntfCastError{"EIntfCastError", &Exception};
    TScriptClass EInvalidCast{"EInvalidCast", &Exception};
    TScriptClass EVariantError{"EVariantError", &Exception};
    TScriptClass EOutOfMemory{"EOutOfMemory", &Exception};
    TScriptClass EOverflow{"EOverflow", &Exception};
    std::vector<const TScriptClass*> All() const
    {
        return {&Exception, &EMessage, &EConvertError, &EDivByZero, &ERangeError, &EIntOverflow,
                &EStackOverflow, &EInvalidOp, &EZeroDivide, &EAbort, &EIntfCastError, &EInvalidCast, &EVariantError,
                &EOutOfMemory, &EOverflow};
    }
};

const TStandardClasses& StandardClasses();

[[noreturn]] void ThrowScript(const TScriptClass& iClass, std::string iMessage);

// Native failures that reach scripts as exceptions of a class of their own: a
// library maps its C++ exception type to the class its import declares, so
// that "on E: TheClass do" catches what its calls raise. Every other failure
// is an Exception. Mappings are for the whole process; the class must live
// as long. Any thread.
using TNativeExceptionTest = bool (*)(const std::exception&);
void MapNativeException(TNativeExceptionTest iTest, const TScriptClass& iClass);
template <class E>
void MapNativeException(const TScriptClass& iClass)
{
    MapNativeException([](const std::exception& iError) { return dynamic_cast<const E*>(&iError) != nullptr; }, iClass);
}
// The class a native failure becomes: of the mapped types it is, the most
// derived class; Exception when it is none of them.
const TScriptClass& ScriptClassOfNative(const std::exception& iError);
// Raises iError in the script, with its text, as an exception of that class.
[[noreturn]] void ThrowNative(const std::exception& iError);

struct TRuntimeLimits {
    int MaxCallDepth = 1000;
    size_t StackCells = 1 << 20;
    // Loop turns and calls a run may make; 0 for no limit.
    uint64_t MaxSteps = 0;
    // The bytes the run's strings and arrays may hold together.
    size_t MaxMemory = size_t(1) << 30;
};

class TRuntime {
public:
    // The stack's room is reserved, not filled: its cells are made as calls
    // first reach them, so a run pays only for the depth it uses. Growing
    // within the reserved room never moves a cell, so frames and var
    // parameters may point into it.
    explicit TRuntime(TRuntimeLimits iLimits = {}) : Limits(iLimits)
    {
        Memory.Limit = iLimits.MaxMemory;
        Stack.reserve(iLimits.StackCells);
    }

    TRuntimeLimits Limits;
    std::vector<TCell> Stack;
    // Makes the cells up to iEnd; false when that is beyond the reserved room.
    bool Reach(size_t iEnd)
    {
        if (iEnd <= Stack.size())
            return true;
        if (iEnd > Limits.StackCells)
            return false;
        Stack.resize(iEnd);
        return true;
    }
    size_t Sp = 0;
    int Depth = 0;
    std::vector<TCell> Globals;
    // The host's cancel flag, shared so that it outlives a run that ends late.
    std::shared_ptr<std::atomic<bool>> Cancel = std::make_shared<std::atomic<bool>>(false);
    // The exceptions whose handlers are running, innermost last ("raise;" re-raises it).
    std::vector<TObjectRef> Handling;

    uint64_t Steps = 0;
    // What the run's strings and arrays hold; charged while the run is the thread's (TScriptMemoryScope).
    TScriptMemory Memory;

    // Called at every loop turn and call.
    void CheckCancel()
    {
        // relaxed: the flag only asks the run to end; nothing else is published with it.
        if (Cancel->load(std::memory_order_relaxed)) [[unlikely]]
            throw TScriptAbort{"Script cancelled", {}, false};
        if (Limits.MaxSteps && ++Steps > Limits.MaxSteps) [[unlikely]]
            throw TScriptAbort{"Step limit reached", {}, false};
    }
};

struct TFrame {
    TCell* L;     // the routine's cells
    TRuntime* RT;
    TCell* G;     // the globals
    TFrame(TCell* iLocals, TRuntime* iRuntime) : L(iLocals), RT(iRuntime), G(iRuntime->Globals.data()) {}
};

} // namespace korvandi
