#pragma once

// Native objects behind script interfaces: the method table a C++ object
// offers for one interface, and the executable nodes of method calls,
// interface casts and reference comparisons.
//
// A script calls the n-th method of an interface (counting the ancestors'
// methods first) through the n-th entry of the object's table for that
// interface. The order is the binding contract: each entry carries the
// declaration text it implements, and a table is checked against the
// interface's declaration the first time an object brings it into a script.

#include <atomic>

#include "script/script_nodes.h"

namespace korvandi {

using TNativeMethod = std::function<void(TNativeObject& iSelf, TNativeArgs& ioArgs)>;

class TScriptMethodTable {
public:
    struct TMethod {
        std::string Declaration;
        std::string Shape; // the header without parameter names, lower case
        TNativeMethod Call;
    };

    // The methods in slot order, each with its declaration text such as
    // "function GetTitle: string". Raises Exception when a text does not parse.
    TScriptMethodTable(const std::string& iGuid, std::vector<std::pair<std::string, TNativeMethod>> iMethods);
    TScriptMethodTable(const TScriptMethodTable&) = delete;
    TScriptMethodTable& operator=(const TScriptMethodTable&) = delete;

    const std::string& Guid() const { return fGuid; }
    const std::vector<TMethod>& Methods() const { return fMethods; }
    // Unique for the process, so that a check remembered for a table is never
    // taken for another table made later at the same address.
    uint64_t Serial() const { return fSerial; }

private:
    std::string fGuid;
    std::vector<TMethod> fMethods;
    uint64_t fSerial;
};

// A GUID text in the form interfaces keep it: upper case, in braces. Empty
// when the text is no GUID.
std::string NormalGuid(const std::string& iText);

// A parameter group of a routine header ("var A, B: Integer"): how many names
// it declares and its type (null when untyped).
std::pair<size_t, const TAst*> ParamGroup(const TAst& iParam);

// The header of a routine without parameter names: what a method table entry
// must match, such as "function gettitle(const string;var integer):string".
std::string RoutineShape(const TAst& iHeader);

// The object's table for the interface, checked against its declaration;
// null when the object does not implement it. A table that does not match
// the declaration raises the script error that names the first difference.
const TScriptMethodTable* QueryInterface(const TNativeObject& iObject, const TType& iInterface);

// Stores the object as the interface (nil for null), or raises "Interface not supported".
void StoreInterface(const TType& iInterface, TNativeRef iObject, TCell& oCell);

struct TMethodCall : TExpr {
    TExprPtr Self;
    size_t Slot;
    std::string Name;
    TSignature Signature;
    std::vector<TExprPtr> Args;
    void V(TFrame& f, TCell& oCell) override;
};

// x as IFoo, x is IFoo (interfaces by GUID), E as EFoo, E is EFoo (exception classes).
struct TTypeTest : TExpr {
    TExprPtr A;
    const TType* Target;
    bool Cast; // as, else is
    void V(TFrame& f, TCell& oCell) override;
};

// = and <> of interfaces, objects and procedural values: the same object or routine.
template <bool Equal, bool ByRoutine>
struct TReferenceCompare : TExpr {
    TExprPtr A, B;
    int64_t I(TFrame& f) override
    {
        TCell a, b;
        A->V(f, a);
        B->V(f, b);
        bool same = ByRoutine ? a.Routine == b.Routine : a.R.Get() == b.R.Get();
        return same == Equal;
    }
};

// A procedural value: @Proc, or a routine's name where a procedural value is expected.
struct TRoutineValue : TExpr {
    const TRoutine* Routine;
    void V(TFrame&, TCell& oCell) override { oCell.Routine = Routine; }
    int64_t I(TFrame&) override
    {
        TCell cell;
        cell.Routine = Routine;
        return cell.I;
    }
};

// A call through a procedural value.
struct TProcCall : TExpr {
    TExprPtr Proc;
    std::vector<TExprPtr> Args;
    void V(TFrame& f, TCell& oCell) override;
};

// Opens a with statement's object: a variable by reference, anything else by value.
struct TWithOpen : TStmt {
    TExprPtr Object;
    size_t Slot;
    bool Global;
    bool Reference;
    TStmtPtr Body;
    TFlow Exec(TFrame& f) override;
};

// The cell a with statement refers to through its slot.
template <bool IsGlobal>
struct TSlotReference : TExpr {
    size_t Slot;
    explicit TSlotReference(size_t iSlot) : Slot(iSlot) {}
    TCell* Target(TFrame& f) { return (IsGlobal ? f.G[Slot] : f.L[Slot]).P; }
    int64_t I(TFrame& f) override { return Target(f)->I; }
    double D(TFrame& f) override { return Type->Kind == TTypeKind::Float ? Target(f)->D : double(Target(f)->I); }
    void V(TFrame& f, TCell& oCell) override { oCell = *Target(f); }
    TCell* Addr(TFrame& f, TObjectRef*) override { return Target(f); }
    bool IsLValue() const override { return true; }
};

} // namespace korvandi
