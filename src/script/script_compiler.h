#pragma once

// The checker: resolves every name, checks types with the dialect's implicit
// conversions and builds the executable tree of a program.

#include <map>
#include <unordered_map>

#include "script/script_compile_intrinsics.h"
#include "script/script_compile_links.h"
#include "script/script_compile_stmt.h"
#include "script/script_compile_variant.h"
#include "script/script_statements.h"

namespace korvandi {

// The number of UTF-16 code units of a WideString cell.
int64_t WideLength(const TCell& iCell);

// Same parameter types and modes and the same result (names aside).
bool SameSignature(const TSignature& a, const TSignature& b);

struct TCompiledProgram {
    TTypeTable Types;
    std::vector<std::unique_ptr<TRoutine>> Routines;
    std::vector<TType*> GlobalTypes;
    TStmtPtr Main;
    std::unordered_map<std::string, TRoutine*> RoutinesByName; // lower case
};

class TCompiler final : private TCompilerLinks {
public:
    TCompiler(TCompiledProgram& ioProgram, const std::vector<std::unique_ptr<TNative>>& iNatives);

    // Every error of the program in source order (empty when it compiled).
    // A failed statement or declaration is reported and skipped, so that one
    // compile names the errors of every statement.
    std::vector<TScriptMessage> CompileProgram(const TAst& iProgram);
    // The signature of a declaration text's routine header.
    TSignature CompileSignature(const TAst& iRoutine);
    // Makes a type the host declared visible under its lower-case name.
    void DeclareType(const std::string& iLower, TType* iType);
    // Makes an exception class the host declared visible under its lower-case name.
    void DeclareClass(const std::string& iLower, const TScriptClass* iClass);
    // The host's declarations of types and interfaces (script_interfaces.cpp).
    TType* HostType(const std::string& iOrigName, const TAst& iType);
    // Declares an interface, or completes the declaration of the same name and GUID.
    TType* DeclareInterface(const TScriptPos& iPos, const std::string& iOrigName, const std::string& iAncestor, const std::string& iGuid);
    void AddInterfaceMethod(TType* ioInterface, const TAst& iHeader);
    // "property Name: Type read Getter write Setter": the accessors are
    // methods declared before it, a function without parameters and a
    // procedure of one value or const parameter, both of the property's type.
    void AddInterfaceProperty(TType* ioInterface, const TAst& iProperty);
    // The type and value of a constant the host declares ("Name: Type = Value").
    TSymbol HostConstant(const TAst& iDecl);
    // Makes a constant the host declared visible under its lower-case name.
    void DeclareConstant(const std::string& iLower, const TSymbol& iSymbol) { fGlobals[iLower] = iSymbol; }

private:
    TSymbol* Find(const std::string& iLower) override;
    void Declare(const TScriptPos& iPos, const std::string& iLower, TSymbol iSymbol);

    // Declarations (script_compiler.cpp)
    void Declarations(const TAst& iParent, size_t iCount);
    void Declaration(const TAst& iDecl);
    void ConstDecl(const TAst& iDecl);
    void VarDecl(const TAst& iDecl);
    void RoutineDecl(const TAst& iDecl);
    void RoutineBody(TRoutine& ioRoutine, const TAst& iDecl, const TAst& iBody);
    size_t NewSlot(TType* iType) override;
    TType* Type(const TAst& iType);
    TType* EnumType(const TAst& iType);
    // The value of a constant expression; with iTarget, converted to that type.
    TCell ConstValue(const TAst& iExpr, TType*& oType, TType* iTarget = nullptr);
    // The expression that yields a constant's value.
    TExprPtr ConstantExpr(TType* iType, const TCell& iValue, const TScriptPos& iPos);
    int64_t ConstInt(const TAst& iExpr);

    // Interfaces, procedural values, with (script_interfaces.cpp, script_procedural.cpp)
    void InterfaceDecl(const TAst& iDecl);
    TExprPtr MethodCall(TExprPtr iSelf, const TAst& iName, const TAst& iCall);
    // Reading properties of interfaces: calls of their getters.
    TExprPtr PropertyRead(TExprPtr iSelf, const TInterfaceProperty& iProperty, const TAst& iName);
    // "value is T", "value as T" of a value already compiled.
    TExprPtr TypeTest(const TAst& iExpr, TExprPtr iValue);
    TExprPtr ReferenceCompare(const TAst& iExpr, TExprPtr a, TExprPtr b);
    TExprPtr RoutineValue(const TAst& iExpr, TType* iType);
    TExprPtr ValueFor(const TAst& iExpr, TType* iTarget) override;
    TExprPtr ProcCall(TExprPtr iProc, const TAst& iCall) override;
    TExprPtr WithMember(const TAst& iName, const TAst& iCall);
    // Type.Name(...) of a native type with a constructor of that name (null otherwise).
    TExprPtr ConstructorCall(const TAst& iExpr);
    TExprPtr BinaryOf(const TAst& iExpr, TExprPtr a, TExprPtr b) override;

    // Expressions (script_compile_expr.cpp)
    TExprPtr Expr(const TAst& iExpr) override;
    TExprPtr NameExpr(const TAst& iExpr);
    TExprPtr Binary(const TAst& iExpr);
    // One operator of a chain, its left operand compiled.
    TExprPtr BinaryStep(const TAst& iExpr, TExprPtr a);
    TExprPtr Unary(const TAst& iExpr);
    TExprPtr CallExpr(const TAst& iExpr) override;
    TExprPtr ConstArray(const TAst& iList);
    // [a, b, c] for a parameter "array of T".
    TExprPtr ArrayArgument(const TAst& iList, TType* iType);
    template <class TNode>
    TExprPtr CallNode(const TAst& iCall, const TSignature& iSignature, const std::function<void(TNode&)>& iBind);
    TExprPtr IndexExpr(const TAst& iExpr);
    TExprPtr FieldExpr(const TAst& iExpr);
    TExprPtr SetExpr(const TAst& iExpr, TType* iElement);
    TExprPtr Arguments(const TAst& iCall, const TSignature& iSignature, std::vector<TExprPtr>& oArgs);
    TExprPtr Cast(const TAst& iCall, TType* iType);
    TExprPtr Convert(TExprPtr iExpr, TType* iTarget, const TScriptPos& iPos) override;
    bool Assignable(const TType* iFrom, const TType* iTo) const;
    TExprPtr Ordinal(const TAst& iExpr) override;
    TExprPtr Ordinal(TExprPtr iExpr, const TScriptPos& iPos);
    TExprPtr Boolean(const TAst& iExpr) override;
    TType* CommonIntType(const TType* a, const TType* b) const;

    TCompiledProgram& fProgram;
    TTypeTable& fTypes;
    std::unordered_map<std::string, TSymbol> fGlobals;
    std::unordered_map<std::string, TSymbol>* fLocals = nullptr;
    TRoutine* fRoutine = nullptr; // the routine being compiled; null in the main block
    // Inside a constant expression: variables and script routines are not values yet.
    bool fConstant = false;
    // The operators above the expression being compiled: how deep in its
    // tree the node being made lies (TDepthFence).
    size_t fOperatorDepth = 0;
    // The open with statements, innermost last.
    std::vector<TWithScope> fWith;
    TExprPtr WithBase(const TWithScope& iScope, const TScriptPos& iPos) override;
    std::vector<TScriptMessage> fMessages;
    // The statements, the built-in routines and the Variant and WideString
    // operations (script_compile_stmt.h, script_compile_intrinsics.h,
    // script_compile_variant.h), each handed this checker's links.
    TStatementCompiler fStatements{*this};
    TIntrinsicCompiler fIntrinsics{*this};
    TVariantCompiler fVariants{*this};
    static constexpr size_t kMaxMessages = 100;
    void Report(const TScriptSyntaxError& iError) override;
    TTypeTable& Types() override { return fTypes; }
    TRoutine* Routine() override { return fRoutine; }
    std::unordered_map<std::string, TSymbol>& Scope() override { return fLocals ? *fLocals : fGlobals; }
    std::vector<TWithScope>& WithScopes() override { return fWith; }
};

} // namespace korvandi
