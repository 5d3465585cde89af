#pragma once

// The run time of a compiled script: the cell stack, the globals, the limits
// and the cancel flag, and the C++ exceptions that carry script failures.

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

#include "platform/clock.h"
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

// The host's word that a run is to end, given from any thread: the run ends
// at its next loop turn or call ("Script cancelled"), and at once from a
// Sleep; a request to a server looks at the flag while it waits. Given once,
// it stays given.
class TScriptCancel {
public:
    // relaxed: the flag only asks the run to end; nothing else is published with it.
    bool Raised() const { return fRaised.load(std::memory_order_relaxed); }
    // The flag itself, for a client that looks at one while it waits.
    const std::atomic<bool>& Flag() const { return fRaised; }
    // Any thread: wakes the run's waits.
    void Raise();
    // Waits on the process clock until the tick count reaches iDeadline
    // (kNoDeadline: for ever) or the word is given; true when it is.
    bool WaitUntil(uint64_t iDeadline);

private:
    std::atomic<bool> fRaised{false};
    TEvent fGiven{true, false};
};

struct TRuntimeLimits {
    // Calls a run may nest. There is no fixed limit by default: the depth is
    // bounded by the native stack the run has (its overflow is "Stack overflow").
    int MaxCallDepth = std::numeric_limits<int>::max();
    // Cells all frames together may take (16 bytes each).
    size_t StackCells = size_t(1) << 26;
    // Loop turns and calls a run may make; 0 for no limit.
    uint64_t MaxSteps = 0;
    // The bytes the run's strings and arrays may hold together.
    size_t MaxMemory = size_t(1) << 30;
    // How long a run may take, in milliseconds of the process clock; 0 for
    // no limit. A run that a native call made from inside another run
    // belongs to that run's time.
    uint64_t MaxRunMilliseconds = 0;
};

// Where the cell stack stood before a frame was pushed.
struct TStackMark {
    size_t Chunk;
    TCell* Top;
    TCell* End;
};

class TRuntime {
public:
    explicit TRuntime(TRuntimeLimits iLimits = {}) : Limits(iLimits)
    {
        Memory.Limit = iLimits.MaxMemory;
        SetDeadline(0);
    }

    TRuntimeLimits Limits;

    // The cell stack: chunks made as calls first reach them, so a run pays
    // only for the depth it uses. A chunk never moves, so frames and var
    // parameters may point into it. A frame's cells are zeroed ones; the
    // caller zeroes them again when it pops the frame.
    TCell* Push(size_t iCount, TStackMark& oMark)
    {
        oMark = {fChunk, fTop, fEnd};
        if (size_t(fEnd - fTop) <= iCount) [[unlikely]]
            return PushChunk(iCount);
        TCell* cells = fTop;
        fTop += iCount;
        return cells;
    }
    void Pop(const TStackMark& iMark)
    {
        fChunk = iMark.Chunk;
        fTop = iMark.Top;
        fEnd = iMark.End;
    }
    int Depth = 0;
    // The label a goto in flight goes to.
    size_t GotoLabel = 0;
    std::vector<TCell> Globals;
    // The host's cancel, shared so that it outlives a run that ends late.
    std::shared_ptr<TScriptCancel> Cancel = std::make_shared<TScriptCancel>();
    // The exceptions whose handlers are running, innermost last ("raise;" re-raises it).
    std::vector<TObjectRef> Handling;

    uint64_t Steps = 0;
    // The tick count of the process clock at which the run in progress
    // reaches its time limit; 0 while none is set (TRunClock).
    uint64_t Deadline = 0;
    // What the run's strings and arrays hold; charged while the run is the thread's (TScriptMemoryScope).
    TScriptMemory Memory;

private:
    // Push when the frame does not fit into the room left in the chunk:
    // the next chunk, made or grown as needed; null beyond the limit.
    TCell* PushChunk(size_t iCount);
    static constexpr size_t kChunkCells = size_t(1) << 16;
    std::vector<std::unique_ptr<TCell[]>> fChunks;
    std::vector<size_t> fChunkSizes;
    size_t fChunk = 0;
    TCell* fTop = nullptr; // the first free cell of the chunk in use (null before the first frame)
    TCell* fEnd = nullptr;
    size_t fReservedCells = 0;

    // The step at which CheckCancel looks at the step limit and the clock next.
    uint64_t fNextCheck = std::numeric_limits<uint64_t>::max();
    // The clock is read once in this many steps: a loop turn costs a count and
    // a comparison, and a run ends at most this many steps after its time.
    static constexpr uint64_t kStepsPerClockRead = 1024;
    void CheckLimits();

public:
    // Called at every loop turn and call.
    void CheckCancel()
    {
        if (Cancel->Raised()) [[unlikely]]
            ThrowCancelled();
        if (++Steps >= fNextCheck) [[unlikely]]
            CheckLimits();
    }
    // Called before every native call, which may itself take long (a sleep, a
    // request): a run past its time ends before it starts another.
    void CheckTime();
    // Sets Deadline (0: none) and when the clock is read next.
    void SetDeadline(uint64_t iTicks);
    // The script's Sleep: waits iMilliseconds of the process clock, and ends
    // at once when the run is cancelled or reaches its time limit, which it
    // raises then as a loop turn would.
    void Sleep(uint64_t iMilliseconds);
    // The tick count a wait on behalf of the run gives up at for the run's
    // time limit: Deadline, kNoDeadline when the run has none.
    uint64_t WaitDeadline() const { return Deadline ? Deadline : kNoDeadline; }
    [[noreturn]] static void ThrowCancelled();
};

// A run's time from its start to its end: the outermost run on a runtime sets
// the deadline and clears it when it ends; a run inside it (a script routine a
// native function calls back) counts toward the same time.
class TRunClock {
public:
    explicit TRunClock(TRuntime& ioRuntime);
    ~TRunClock();
    TRunClock(const TRunClock&) = delete;
    TRunClock& operator=(const TRunClock&) = delete;

private:
    TRuntime& fRuntime;
    bool fOwner;
};

// While a run waits for a person (a modal form), its time stands still: the
// deadline moves on by the time waited. A run inside the wait (a click's
// handler) has a time of its own. A null runtime pauses nothing.
class TRunClockPause {
public:
    explicit TRunClockPause(TRuntime* ioRuntime);
    ~TRunClockPause();
    TRunClockPause(const TRunClockPause&) = delete;
    TRunClockPause& operator=(const TRunClockPause&) = delete;

private:
    TRuntime* fRuntime;
    uint64_t fLeft = 0; // milliseconds the run had left, when it had a deadline
    bool fPaused = false;
};

struct TFrame {
    TCell* L;     // the routine's cells
    TRuntime* RT;
    TCell* G;     // the globals
    TFrame(TCell* iLocals, TRuntime* iRuntime) : L(iLocals), RT(iRuntime), G(iRuntime->Globals.data()) {}
};

} // namespace korvandi
