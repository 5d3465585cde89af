// Calling a routine of a compiled script from native code: the arguments are
// cells the caller filled, passed through the same call node the script's
// own calls use, so frames, depth and the cancel flag behave alike.

#include "script/script_compiler.h"
#include "script/script_engine.h"
#include "script/script_folder.h"
#include "script/script_nodes.h"
#include "script/script_stack.h"

namespace korvandi {

namespace {

// One argument cell of the caller; var and out parameters take its address.
struct TArgumentCell : TExpr {
    TCell* Cell;
    TArgumentCell(TCell* iCell, TType* iType) : Cell(iCell) { Type = iType; }
    int64_t I(TFrame&) override { return Cell->I; }
    double D(TFrame&) override { return Type->Kind == TTypeKind::Float ? Cell->D : double(Cell->I); }
    void V(TFrame&, TCell& oCell) override { oCell = *Cell; }
    TCell* Addr(TFrame&, TObjectRef*) override { return Cell; }
    bool IsLValue() const override { return true; }
};

} // namespace

const TRoutine* TScriptEngine::FindRoutine(const std::string& iName) const
{
    if (!fProgram)
        return nullptr;
    std::string lower = iName;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    auto found = fProgram->RoutinesByName.find(lower);
    return found == fProgram->RoutinesByName.end() ? nullptr : found->second;
}

void TScriptEngine::CallRoutine(const TRoutine& iRoutine, std::vector<TCell>& ioArgs, TCell& oResult)
{
    if (!fProgram)
        throw Exception("The script is not compiled");
    if (ioArgs.size() != iRoutine.Signature.Params.size())
        throw Exception("Wrong number of arguments for '" + iRoutine.Name + "'");
    TRuntime& runtime = fRuntime ? *fRuntime : NewRuntime();
    const TScriptFolderScope folder(fScriptFolder);
    TScriptCall call;
    call.Type = iRoutine.Signature.Result ? iRoutine.Signature.Result : fProgram->Types.Void;
    call.Pos = iRoutine.Pos;
    call.Routine = const_cast<TRoutine*>(&iRoutine);
    for (size_t i = 0; i < ioArgs.size(); ++i)
        call.Args.push_back(std::make_unique<TArgumentCell>(&ioArgs[i], iRoutine.Signature.Params[i].Type));
    TFrame frame(nullptr, &runtime);
    TScriptMemoryScope memory(&runtime.Memory);
    const TRunClock clock(runtime);
    // A failure before the routine's first statement (cancelled, too deep) is placed at its header.
    try {
        RunOnScriptStack([&] { call.V(frame, oResult); });
    } catch (const TScriptThrow& error) {
        throw EScriptRuntimeError(error.Positioned ? error.Pos : iRoutine.Pos,
                                  static_cast<TExceptionObject*>(error.Exception.Get())->Message);
    } catch (const TScriptAbort& abort) {
        throw EScriptRuntimeError(abort.Positioned ? abort.Pos : iRoutine.Pos, abort.Text);
    }
}

} // namespace korvandi
