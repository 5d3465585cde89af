// Calls, assignments, loops and exception handling of the executable tree.

#include "script/script_statements.h"

#include <bit>
#include <cassert>

namespace korvandi {

// Fills one cell of the callee from an argument evaluated in the caller's frame f. Depending on
// mode and type the cell gets an address, a bare word, a copy of its own or a shared object.
void PassArgument(TFrame& f, const TParamInfo& iParam, TExpr& iArg, TCell& oCell, TObjectRef& oKeep)
{
    if (iParam.Mode == TParamMode::Var || iParam.Mode == TParamMode::Out) {
        oCell.P = iArg.Addr(f, &oKeep);
        // The keeper goes into the parameter cell as well, so that what the address points into
        // lives as long as the parameter does.
        oCell.R = oKeep;
        return;
    }
    if (iParam.Type->Kind == TTypeKind::Float)
        oCell.D = iArg.D(f);
    else if (!iParam.Type->IsManaged())
        oCell.I = WrapInteger(iParam.Type, iArg.I(f));
    else if (iParam.Type->IsAggregateValue() && iParam.Mode != TParamMode::Const) {
        // By value the routine gets its own copy, so its changes do not reach the caller. A const
        // aggregate takes the last branch and is passed without CopyCell.
        TCell value;
        iArg.V(f, value);
        CopyCell(iParam.Type, value, oCell);
    } else
        iArg.V(f, oCell);
}

// Checks what TScriptCall::RunPlain relies on: a script body to run, no slots to initialize, and
// cells that hold nothing but a word. SlotTypes covers the result and the parameters as well as
// the locals.
bool PlainFrame(const TRoutine& iRoutine)
{
    if (iRoutine.External || !iRoutine.Defined || !iRoutine.Body || !iRoutine.InitSlots.empty())
        return false;
    for (const TType* type : iRoutine.SlotTypes) {
        switch (type->Kind) {
        case TTypeKind::Integer:
        case TTypeKind::Float:
        case TTypeKind::Boolean:
        case TTypeKind::Char:
        case TTypeKind::Enum: break;
        default: return false; // an object, or a word with its keeper (pointers, procedural values)
        }
    }
    // The mode needs a test of its own: a var Integer is a plain type, but its cell would carry an
    // address and a keeper in R, which RunPlain's release does not drop.
    for (const TParamInfo& param : iRoutine.Signature.Params)
        if (param.Mode == TParamMode::Var || param.Mode == TParamMode::Out)
            return false;
    return true;
}

// The result comes back as the raw 64-bit word of slot 0: an integer, or the bits of a double. I,
// D and V each turn it into what their caller expects.
[[gnu::always_inline]] inline int64_t TScriptCall::RunPlain(TFrame& f)
{
    // As RunRoutine, without what only frames with objects need: no cell
    // holds a reference, so passing and releasing the cells moves words.
    struct TPlainFrameGuard {
        TRuntime& RT;
        TCell* Cells;
        size_t Count;
        TStackMark Mark;
        ~TPlainFrameGuard()
        {
            // Cleared on the way out, also when the body throws, because RunPlain itself does not
            // clear cells on entry. It has to happen before Pop, while the cells still belong to
            // this frame.
            for (size_t i = 0; i < Count; ++i) {
                assert(!Cells[i].R);
                Cells[i].I = 0;
            }
            RT.Pop(Mark);
            --RT.Depth;
        }
    };
    TRuntime& rt = *f.RT;
    const TRoutine& routine = *Routine;
    const size_t count = routine.SlotTypes.size();
    TStackMark mark;
    TCell* locals = EnterFrame(rt, count, mark);
    // The guard stands before the arguments are evaluated: one of them may throw, and the frame
    // has to be given back then too.
    TPlainFrameGuard guard{rt, locals, count, mark};
    const bool function = routine.Signature.Result != nullptr;
    // A function keeps its result in slot 0 and its parameters from slot 1 on; a procedure's
    // parameters start at slot 0.
    TCell* params = locals + (function ? 1 : 0);
    const std::vector<TParamInfo>& signature = routine.Signature.Params;
    // ArgReads counts only when it has an entry for each argument; otherwise they are read through
    // the virtual I.
    const bool bound = ArgReads.size() == Args.size();
    for (size_t i = 0; i < Args.size(); ++i) {
        const TType* type = signature[i].Type;
        if (type->Kind == TTypeKind::Float)
            params[i].D = Args[i]->D(f);
        else
            params[i].I = WrapInteger(type, bound ? ArgReads[i].Get(*Args[i], f) : Args[i]->I(f));
    }
    TFrame frame(locals, &rt);
    RunStatement(*routine.Body, frame);
    // The word is copied out before the guard's destructor clears the cell.
    return function ? locals[0].I : 0;
}

int64_t TScriptCall::I(TFrame& f)
{
    if (Routine->Plain)
        return RunPlain(f);
    return TExpr::I(f);
}

double TScriptCall::D(TFrame& f)
{
    if (!Routine->Plain)
        return TExpr::D(f);
    int64_t word = RunPlain(f);
    // A Float result is reinterpreted, since the word holds the bits of the double; an integer
    // result is converted, 3 becoming 3.0.
    return Type->Kind == TTypeKind::Float ? std::bit_cast<double>(word) : double(word);
}

void TScriptCall::V(TFrame& f, TCell& oCell)
{
    if (Routine->Plain) {
        int64_t word = RunPlain(f);
        // oCell may still hold an object from earlier use, so R is dropped along with the new
        // word. A procedure leaves oCell as it was.
        if (Routine->Signature.Result) {
            oCell.I = word;
            oCell.R.Reset();
        }
        return;
    }
    const TSignature& signature = Routine->Signature;
    RunRoutine(*f.RT, *Routine, [&](TCell* iParams) {
        for (size_t i = 0; i < Args.size(); ++i) {
            // keep may end with each round: PassArgument has put a reference of its own into the
            // parameter cell.
            TObjectRef keep;
            PassArgument(f, signature.Params[i], *Args[i], iParams[i], keep);
        }
    }, oCell);
}

void TNativeCall::V(TFrame& f, TCell& oCell)
{
    CallNative(f, Native->Signature, Args, oCell, [this](TNativeArgs& iArgs) { Native->Call(iArgs); });
}

// Runs a procedural value for native code. The arguments are finished cells instead of
// expressions; var and out parameters write through to ioArgs, and a null oResult drops the
// result.
void TScriptProcedure::Call(std::vector<TCell>& ioArgs, TCell* oResult) const
{
    if (!fRoutine)
        ThrowScript(StandardClasses().Exception, "Call of a nil procedural value");
    const TSignature& signature = fRoutine->Signature;
    if (ioArgs.size() != signature.Params.size())
        ThrowScript(StandardClasses().Exception, "Wrong number of arguments for '" + fRoutine->Name + "'");
    TCell ignored;
    TScriptMemoryScope memory(&fRuntime->Memory);
    const TRunClock clock(*fRuntime);
    // Native code may call back from outside a run (an event of a form).
    RunOnScriptStack([&] { RunRoutine(*fRuntime, *fRoutine, [&](TCell* iParams) {
        for (size_t i = 0; i < ioArgs.size(); ++i) {
            const TParamInfo& param = signature.Params[i];
            if (param.Mode == TParamMode::Var || param.Mode == TParamMode::Out)
                iParams[i].P = &ioArgs[i];
            else if (param.Type->IsAggregateValue() && param.Mode != TParamMode::Const)
                CopyCell(param.Type, ioArgs[i], iParams[i]);
            else
                iParams[i] = ioArgs[i];
        }
    }, oResult ? *oResult : ignored); });
}

// Evaluates iValue and stores it in the form iType asks for. The evaluation comes first in each
// branch, so if it throws, ioCell is unchanged. Unmanaged types set only the word and leave R
// alone.
void StoreValue(TFrame& f, TExpr& iValue, const TType* iType, TCell& ioCell)
{
    if (iType->Kind == TTypeKind::Float) {
        double value = iValue.D(f);
        // The cell holds a double, so a 32-bit type is rounded here: 0.1 is stored as
        // 0.10000000149011612.
        ioCell.D = iType->Bits == 32 ? double(float(value)) : value;
    } else if (!iType->IsManaged()) {
        ioCell.I = WrapInteger(iType, iValue.I(f));
    } else {
        TCell value;
        iValue.V(f, value);
        if (iType->IsAggregateValue())
            CopyCell(iType, value, ioCell);
        else {
            // The word goes along with the object: for an interface it is the method table.
            ioCell.I = value.I;
            ioCell.R = std::move(value.R);
        }
    }
}

TFlow TAssign::Exec(TFrame& f)
{
    TCell value;
    // The value is complete before the address is taken, because evaluating it can run script code
    // that moves the target, as when a function called on the right resizes the array on the left.
    StoreValue(f, *Value, Target->Type, value);
    TObjectRef keep;
    TCell* target = Target->Addr(f, &keep);
    target->I = value.I; // all of the union: doubles too
    target->R = std::move(value.R);
    return TFlow::Next;
}

// Appends in place. Doubling the capacity when the buffer is full keeps a loop of appends from
// copying the whole text each time.
TFlow TAppendString::Exec(TFrame& f)
{
    // The whole right side is evaluated before the target changes, as for any assignment.
    TCell part;
    std::string tail;
    for (TExprPtr& expr : Parts) {
        if (expr->Type->Kind == TTypeKind::Char) { // bytes only: the checker converts WideChars
            tail += char(expr->I(f));
            continue;
        }
        expr->V(f, part);
        // A large tail is memory of the script too: it has to fit beside what the script holds.
        if (tail.size() + CellString(part).size() > kUncheckedText)
            CheckScriptMemory(tail.size() + CellString(part).size());
        tail += CellString(part);
    }
    // The last part may be the target's own text: let go of it, so that the target is not copied before it grows.
    part.R.Reset();
    TObjectRef keep;
    TCell* target = Target->Addr(f, &keep);
    std::string& text = MutableCellString(*target);
    size_t needed = text.size() + tail.size();
    if (needed <= text.capacity()) {
        text += tail;
        return TFlow::Next;
    }
    // A new buffer with room to grow into, or of the exact length when only
    // that fits the script's memory beside the old one, which lives until
    // the text is copied.
    size_t grown = std::max(needed, 2 * text.capacity());
    // With 100 bytes in a capacity of 100 and a tail of 10, 200 bytes are tried first and 110 if
    // those do not fit.
    if (!ScriptMemoryFits(grown))
        grown = needed;
    CheckScriptMemory(grown);
    // Built apart and swapped in, so the target keeps its old text if the allocation throws.
    std::string larger;
    larger.reserve(grown);
    larger += text;
    larger += tail;
    text.swap(larger);
    static_cast<TStringObject*>(target->R.Get())->Recharge();
    return TFlow::Next;
}

TFlow TAssignStringChar::Exec(TFrame& f)
{
    int64_t index = Index->I(f);
    int64_t value = Value->I(f);
    TObjectRef keep;
    TCell* target = Target->Addr(f, &keep);
    // Indexes are 1-based: 'abc' takes 1 to 3. The length is read after Index and Value have run,
    // since either may change the string. Testing for less than 1 first keeps negative values out
    // of the unsigned cast.
    if (index < 1 || uint64_t(index) > CellString(*target).size())
        ThrowScript(StandardClasses().ERangeError, "Range check error");
    MutableCellString(*target)[size_t(index - 1)] = char(value);
    return TFlow::Next;
}

TFlow TIfChain::Exec(TFrame& f)
{
    for (TBranch& branch : Branches) {
        bool holds;
        // Only the condition is inside the try: its failure is placed at its own branch, while
        // errors of the branch's body keep their own place.
        try {
            holds = branch.IntTest ? branch.IntTest->Test(f) : branch.Condition->I(f) != 0;
        } catch (...) {
            RethrowAt(branch.Pos);
        }
        if (holds)
            return RunStatement(*branch.Then, f);
    }
    return Else ? RunStatement(*Else, f) : TFlow::Next;
}

TFlow TWhile::Exec(TFrame& f)
{
    while (Condition->I(f)) {
        TFlow flow = RunStatement(*Body, f);
        if (flow == TFlow::Break)
            break;
        // Relies on Exit and Goto being the last values of TFlow. They are handed on to the
        // enclosing statement, whereas Break is used up here and becomes Next.
        if (flow >= TFlow::Exit) // Exit or Goto
            return flow;
        f.RT->CheckCancel();
    }
    return TFlow::Next;
}

TFlow TRepeat::Exec(TFrame& f)
{
    for (;;) {
        TFlow flow = RunStatement(*Body, f);
        if (flow == TFlow::Break)
            break;
        if (flow >= TFlow::Exit) // Exit or Goto
            return flow;
        // Here a true condition ends the loop, the reverse of TWhile, and the cancel flag is
        // looked at only if another round follows.
        if (Condition->I(f))
            break;
        f.RT->CheckCancel();
    }
    return TFlow::Next;
}

// Both bounds and the variable's address are taken once, so changes the body makes to the bounds
// do not alter the number of rounds. An empty range, such as 5 to 4, leaves the variable
// untouched.
TFlow TForInt::Exec(TFrame& f)
{
    int64_t start = Start->I(f);
    int64_t end = End->I(f);
    if (Down ? start < end : start > end)
        return TFlow::Next;
    TObjectRef keep;
    TCell* variable = Variable->Addr(f, &keep);
    for (int64_t i = start;; Down ? --i : ++i) {
        // The count is kept in i: what the body assigns to the variable is overwritten in the next
        // round.
        variable->I = i;
        TFlow flow = RunStatement(*Body, f);
        if (flow == TFlow::Break)
            break;
        if (flow >= TFlow::Exit) // Exit or Goto
            return flow;
        // Tested before the step, so i does not overflow when end is the largest int64_t. After 1
        // to 3 the variable stays at 3.
        if (i == end)
            break;
        f.RT->CheckCancel();
    }
    return TFlow::Next;
}

// The selector is evaluated once; labels are evaluated in order until the first match, and later
// branches are not looked at.
TFlow TCase::Exec(TFrame& f)
{
    TCell selector;
    Selector->V(f, selector);
    for (TBranch& branch : Branches) {
        for (auto& [low, high] : branch.Labels) {
            bool match;
            if (Strings) {
                TCell label;
                low->V(f, label);
                match = CellString(label) == CellString(selector);
                if (high && !match) {
                    TCell last;
                    high->V(f, last);
                    // Ranges of strings compare bytewise: 'b'..'d' takes 'cat' but not 'dog',
                    // which sorts after 'd'.
                    match = CellString(label) <= CellString(selector) && CellString(selector) <= CellString(last);
                }
            } else {
                match = high ? low->I(f) <= selector.I && selector.I <= high->I(f) : low->I(f) == selector.I;
            }
            if (match)
                return RunStatement(*branch.Body, f);
        }
    }
    return Else ? RunStatement(*Else, f) : TFlow::Next;
}

TFlow TTryFinally::Exec(TFrame& f)
{
    TFlow flow;
    try {
        flow = RunStatement(*Body, f);
    } catch (...) {
        // The flow of the finally part is dropped here, as the exception goes on. If the part
        // throws itself, its exception replaces the first one.
        RunStatement(*Finally, f);
        throw;
    }
    TFlow after = RunStatement(*Finally, f);
    // A jump made in the finally part wins; otherwise the body's own flow, such as Exit, is
    // resumed.
    return after != TFlow::Next ? after : flow;
}

TFlow TTryExcept::Exec(TFrame& f)
{
    // The exception is copied out so that handlers run after the C++ catch block has ended. Only
    // TScriptThrow is caught: a TScriptAbort passes through, out of reach of the script's
    // handlers.
    TObjectRef caught;
    TScriptThrow thrown;
    try {
        return RunStatement(*Body, f);
    } catch (TScriptThrow& error) {
        thrown = error;
        caught = error.Exception;
    }
    auto* exception = static_cast<TExceptionObject*>(caught.Get());
    TRuntime& rt = *f.RT;
    struct THandling {
        TRuntime& RT;
        ~THandling() { RT.Handling.pop_back(); }
    };
    // The first handler whose class fits is taken, so one for a base class hides those for its
    // descendants further down.
    for (THandler& handler : Handlers) {
        if (!exception->Class->InheritsFrom(handler.Class))
            continue;
        // Handling is a stack whose top is what a bare raise throws again; THandling pops it
        // however the handler is left.
        rt.Handling.push_back(caught);
        THandling handling{rt};
        // SIZE_MAX marks a handler that names no variable for the exception.
        if (handler.Slot != SIZE_MAX)
            (handler.Global ? rt.Globals[handler.Slot] : f.L[handler.Slot]).R = caught;
        return RunStatement(*handler.Body, f);
    }
    if (!Else)
        throw thrown;
    rt.Handling.push_back(caught);
    THandling handling{rt};
    return RunStatement(*Else, f);
}

TFlow TRaise::Exec(TFrame& f)
{
    if (!Exception) {
        if (f.RT->Handling.empty())
            ThrowScript(StandardClasses().Exception, "Re-raising an exception only allowed in exception handler");
        // Thrown without a position: a re-raise does not carry the earlier place along, unlike the
        // rethrow of an unhandled exception in TTryExcept.
        throw TScriptThrow{f.RT->Handling.back(), {}, false};
    }
    TCell value;
    Exception->V(f, value);
    if (!value.R)
        ThrowScript(StandardClasses().Exception, "Raising nil");
    throw TScriptThrow{value.R, {}, false};
}

} // namespace korvandi
