#pragma once

// What the parts of the checker (its statements, built-in routines and
// Variant operations) are handed by the checker that owns them: the
// compiling of the expressions they are made of, the symbols, slots and
// messages of the program, and the scope being compiled. The checker
// implements it; the parts see nothing else of it.

#include <string>
#include <unordered_map>
#include <vector>

#include "script/script_statements.h"

namespace korvandi {

struct TSymbol {
    enum TKind { kConst, kType, kVar, kRoutine, kNative, kClass };
    explicit TSymbol(TKind iKind = kConst) : Kind(iKind) {}
    TKind Kind;
    TType* Type = nullptr;
    TCell Value;           // constants
    size_t Slot = 0;       // variables
    bool Global = false;
    bool RefParam = false; // var/out parameters: the slot holds the caller's cell
    TRoutine* Routine = nullptr;
    const TNative* Native = nullptr;
    const TScriptClass* Class = nullptr;
};

// An open with statement: the type of its object and the slot that holds it
// (or, for variables, the reference to it).
struct TWithScope {
    TType* Type;
    size_t Slot;
    bool Global;
    bool Reference;
};

class TCompilerLinks {
public:
    // Stops compiling the statement or declaration with an error.
    [[noreturn]] void Fail(const TScriptPos& iPos, const std::string& iText) const
    {
        throw TScriptSyntaxError{iPos, iText};
    }
    // The symbol of that lower-case name in the scope being compiled; null for none.
    virtual TSymbol* Find(const std::string& iLower) = 0;
    // Notes an error and lets the compile go on; throws it once there are too many.
    virtual void Report(const TScriptSyntaxError& iError) = 0;
    // A new slot of the routine being compiled, or a global one in the main block.
    virtual size_t NewSlot(TType* iType) = 0;

    virtual TExprPtr Expr(const TAst& iExpr) = 0;
    // A call, also of a routine named without parentheses.
    virtual TExprPtr CallExpr(const TAst& iExpr) = 0;
    virtual TExprPtr Convert(TExprPtr iExpr, TType* iTarget, const TScriptPos& iPos) = 0;
    virtual TExprPtr Ordinal(const TAst& iExpr) = 0;
    virtual TExprPtr Boolean(const TAst& iExpr) = 0;
    // The value of an expression for a target type (a routine named there is its procedural value).
    virtual TExprPtr ValueFor(const TAst& iExpr, TType* iTarget) = 0;
    virtual TExprPtr BinaryOf(const TAst& iExpr, TExprPtr a, TExprPtr b) = 0;
    virtual TExprPtr ProcCall(TExprPtr iProc, const TAst& iCall) = 0;
    // The object of an open with statement, read at iPos.
    virtual TExprPtr WithBase(const TWithScope& iScope, const TScriptPos& iPos) = 0;

    virtual TTypeTable& Types() = 0;
    // The routine being compiled; null in the main block.
    virtual TRoutine* Routine() = 0;
    // The symbols of the scope being compiled: the routine's, or the globals in the main block.
    virtual std::unordered_map<std::string, TSymbol>& Scope() = 0;
    // The open with statements, innermost last.
    virtual std::vector<TWithScope>& WithScopes() = 0;

protected:
    ~TCompilerLinks() = default;
};

} // namespace korvandi
