#pragma once

// The run time of a compiled script: the cell stack, the globals, the limits
// and the cancel flag, and the C++ exceptions that carry script failures.

#include <algorithm>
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
    std::vector<const TScriptClass*> All() const
    {
        return {&Exception, &EMessage, &EConvertError, &EDivByZero, &ERangeError, &EIntOverflow,
                &EStackOverflow, &EInvalidOp, &EZeroDivide, &EAbort, &EIntfCastError, &EInvalidCast, &EVariantError};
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
    // Calls a run may nest; 0 for no fixed limit: the depth is then bounded
    // by the native stack the run has (its overflow is "Stack overflow").
    int MaxCallDepth = 0;
    // Cells all frames together may take (16 bytes each).
    size_t StackCells = size_t(1) << 26;
    // Loop turns and calls a run may make; 0 for no limit.
    uint64_t MaxSteps = 0;
};

// Where the cell stack stood before a frame was pushed.
struct TStackMark {
    size_t Chunk;
    size_t Sp;
};

class TRuntime {
public:
    explicit TRuntime(TRuntimeLimits iLimits = {}) : Limits(iLimits) {}

    TRuntimeLimits Limits;

    // The cell stack: chunks made as calls first reach them, so a run pays
    // only for the depth it uses. A chunk never moves, so frames and var
    // parameters may point into it. A frame's cells are zeroed ones; the
    // caller zeroes them again when it pops the frame.
    TCell* Push(size_t iCount, TStackMark& oMark)
    {
        oMark = {fChunk, fSp};
        if (fChunks.empty() || fSp + iCount > fChunkSizes[fChunk]) [[unlikely]] {
            size_t next = fChunks.empty() ? 0 : fChunk + 1;
            if (next == fChunks.size() || fChunkSizes[next] < iCount) {
                size_t size = std::max(kChunkCells, iCount);
                size_t old = next < fChunks.size() ? fChunkSizes[next] : 0;
                if (fReservedCells - old + size > Limits.StackCells)
                    return nullptr;
                std::unique_ptr<TCell[]> chunk(new TCell[size]);
                if (next == fChunks.size()) {
                    fChunks.push_back(std::move(chunk));
                    fChunkSizes.push_back(size);
                } else {
                    fChunks[next] = std::move(chunk);
                    fChunkSizes[next] = size;
                }
                fReservedCells += size - old;
            }
            fChunk = next;
            fSp = 0;
        }
        TCell* cells = fChunks[fChunk].get() + fSp;
        fSp += iCount;
        return cells;
    }
    void Pop(const TStackMark& iMark)
    {
        fChunk = iMark.Chunk;
        fSp = iMark.Sp;
    }
    int Depth = 0;
    // The label a goto in flight goes to.
    size_t GotoLabel = 0;
    std::vector<TCell> Globals;
    // The host's cancel flag, shared so that it outlives a run that ends late.
    std::shared_ptr<std::atomic<bool>> Cancel = std::make_shared<std::atomic<bool>>(false);
    // The exceptions whose handlers are running, innermost last ("raise;" re-raises it).
    std::vector<TObjectRef> Handling;

    uint64_t Steps = 0;

private:
    static constexpr size_t kChunkCells = size_t(1) << 16;
    std::vector<std::unique_ptr<TCell[]>> fChunks;
    std::vector<size_t> fChunkSizes;
    size_t fChunk = 0;
    size_t fSp = 0;
    size_t fReservedCells = 0;

public:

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
