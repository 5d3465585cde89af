#pragma once

// The checker: resolves every name, checks types with the dialect's implicit
// conversions and builds the executable tree of a program.

#include <map>
#include <unordered_map>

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

class TCompiler {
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
    [[noreturn]] void Fail(const TScriptPos& iPos, const std::string& iText) const;
    TSymbol* Find(const std::string& iLower);
    void Declare(const TScriptPos& iPos, const std::string& iLower, TSymbol iSymbol);

    // Declarations (script_compiler.cpp)
    void Declarations(const TAst& iParent, size_t iCount);
    void Declaration(const TAst& iDecl);
    void ConstDecl(const TAst& iDecl);
    void VarDecl(const TAst& iDecl);
    void RoutineDecl(const TAst& iDecl);
    void RoutineBody(TRoutine& ioRoutine, const TAst& iDecl, const TAst& iBody);
    size_t NewSlot(TType* iType);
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
    // Reading and assigning properties of interfaces: calls of their accessors.
    TExprPtr PropertyRead(TExprPtr iSelf, const TInterfaceProperty& iProperty, const TAst& iName);
    TStmtPtr PropertyWrite(TExprPtr iSelf, const TInterfaceProperty& iProperty, const TAst& iTarget, const TAst& iValue);
    // The assignment of a property (X.Caption := or, inside with, Caption :=); null for other targets.
    TStmtPtr PropertyAssignment(const TAst& iTarget, const TAst& iValue);
    TExprPtr TypeTest(const TAst& iExpr);
    TExprPtr ReferenceCompare(const TAst& iExpr, TExprPtr a, TExprPtr b);
    TExprPtr RoutineValue(const TAst& iExpr, TType* iType);
    TExprPtr ValueFor(const TAst& iExpr, TType* iTarget);
    TExprPtr ProcCall(TExprPtr iProc, const TAst& iCall);
    TStmtPtr WithStatement(const TAst& iStmt);
    TExprPtr WithMember(const TAst& iName, const TAst& iCall);
    // Type.Name(...) of a native type with a constructor of that name (null otherwise).
    TExprPtr ConstructorCall(const TAst& iExpr);
    // Conversions of Variants, WideStrings and calls of parameterless function values.
    TExprPtr SpecialBinary(const TAst& iExpr, TExprPtr a, TExprPtr b);
    TExprPtr BinaryOf(const TAst& iExpr, TExprPtr a, TExprPtr b);
    // -v and not v of a Variant (null for other types).
    TExprPtr SpecialUnary(const TAst& iExpr, TExprPtr iOperand);
    TExprPtr WideIndex(TExprPtr iBase, const TAst& iIndex);
    TExprPtr ConvertSpecial(TExprPtr iExpr, TType* iTarget, const TScriptPos& iPos, bool& oConverted);

    // Statements (script_compile_stmt.cpp)
    TStmtPtr Statement(const TAst& iStmt);
    TStmtPtr Assignment(const TAst& iStmt);
    TStmtPtr ForLoop(const TAst& iStmt);
    TStmtPtr CaseStatement(const TAst& iStmt);
    TStmtPtr TryExcept(const TAst& iStmt);
    // A statement list: a block, or one that holds labels (a labelled
    // statement outside a list is a list of its own).
    TStmtPtr StatementList(const std::vector<const TAst*>& iItems);
    void DeclareLabels(const TAst& iDecl);
    // Reports each goto to a label of no enclosing list, then forgets the routine's labels.
    void EndLabels();

    // Expressions (script_compile_expr.cpp)
    TExprPtr Expr(const TAst& iExpr);
    TExprPtr NameExpr(const TAst& iExpr);
    TExprPtr Binary(const TAst& iExpr);
    TExprPtr Unary(const TAst& iExpr);
    TExprPtr CallExpr(const TAst& iExpr);
    TExprPtr ConstArray(const TAst& iList);
    // [a, b, c] for a parameter "array of T".
    TExprPtr ArrayArgument(const TAst& iList, TType* iType);
    template <class TNode>
    TExprPtr CallNode(const TAst& iCall, const TSignature& iSignature, const std::function<void(TNode&)>& iBind);
    TExprPtr IndexExpr(const TAst& iExpr);
    TExprPtr FieldExpr(const TAst& iExpr);
    TExprPtr SetExpr(const TAst& iExpr, TType* iElement);
    TExprPtr Arguments(const TAst& iCall, const TSignature& iSignature, std::vector<TExprPtr>& oArgs);
    // The built-in routines compiled inline, found by their lower-case name in
    // a table; oFound is false for other names. A bare name (no parentheses)
    // finds only those that may stand without them, such as ExceptionType.
    TExprPtr Intrinsic(const TAst& iCall, const std::string& iName, bool& oFound);
    // The number of arguments, failing unless it lies within [iLow, iHigh].
    size_t IntrinsicArgs(const TAst& iCall, const std::string& iName, size_t iLow, size_t iHigh);
    // One per built-in family, each given the call and its lower-case name.
    TExprPtr LengthIntrinsic(const TAst& iCall, const std::string& iName);
    TExprPtr SetLengthIntrinsic(const TAst& iCall, const std::string& iName);
    TExprPtr LowHighIntrinsic(const TAst& iCall, const std::string& iName);
    TExprPtr OrdinalIntrinsic(const TAst& iCall, const std::string& iName);
    TExprPtr IncDecIntrinsic(const TAst& iCall, const std::string& iName);
    TExprPtr IncludeExcludeIntrinsic(const TAst& iCall, const std::string& iName);
    TExprPtr AssignedIntrinsic(const TAst& iCall, const std::string& iName);
    TExprPtr AbsSqrIntrinsic(const TAst& iCall, const std::string& iName);
    // The dialect's own standard set (script_compile_pack.cpp).
    TExprPtr ExceptionIntrinsic(const TAst& iCall, const std::string& iName);
    TExprPtr SizeOfIntrinsic(const TAst& iCall, const std::string& iName);
    TExprPtr Cast(const TAst& iCall, TType* iType);
    TExprPtr Convert(TExprPtr iExpr, TType* iTarget, const TScriptPos& iPos);
    bool Assignable(const TType* iFrom, const TType* iTo) const;
    TExprPtr Ordinal(const TAst& iExpr);
    TExprPtr Boolean(const TAst& iExpr);
    TType* CommonIntType(const TType* a, const TType* b) const;

    TCompiledProgram& fProgram;
    TTypeTable& fTypes;
    std::unordered_map<std::string, TSymbol> fGlobals;
    std::unordered_map<std::string, TSymbol>* fLocals = nullptr;
    TRoutine* fRoutine = nullptr; // the routine being compiled; null in the main block
    int fLoopDepth = 0;
    // The labels of the routine being compiled (or of the main block) and
    // those the program declares for its main block. A goto may jump to a
    // label of a statement list that holds it, never into another one.
    struct TLabels {
        std::unordered_map<std::string, size_t> Declared; // name, label
        std::unordered_map<size_t, TScriptPos> Defined;
        std::vector<std::vector<size_t>> Open; // the labels of the enclosing lists
        struct TJump {
            size_t Label;
            TScriptPos Pos;
            std::string Name;
        };
        std::vector<TJump> Outside; // gotos to labels of no enclosing list
    };
    TLabels fLabels;
    TLabels fMainLabels;
    size_t fLabelCount = 0;
    // Inside a constant expression: variables and script routines are not values yet.
    bool fConstant = false;
    // The open with statements, innermost last: the type of each object and
    // the slot that holds it (or, for variables, the reference to it).
    struct TWithScope {
        TType* Type;
        size_t Slot;
        bool Global;
        bool Reference;
    };
    std::vector<TWithScope> fWith;
    TExprPtr WithBase(const TWithScope& iScope, const TScriptPos& iPos);
    std::vector<TScriptMessage> fMessages;
    static constexpr size_t kMaxMessages = 100;
    void Report(const TScriptSyntaxError& iError);
};

} // namespace korvandi
