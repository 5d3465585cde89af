#pragma once

// The checker's statements: assignments (also of interface properties),
// loops, case, try, with, and the labels of a routine or the main block that
// goto may jump to. Owned by its checker, whose symbols, expressions and
// slots it uses through the links it is handed (script_compile_links.h); it
// keeps the labels and the loop depth of what it compiles.

#include <string>
#include <unordered_map>
#include <vector>

#include "script/script_compile_links.h"

namespace korvandi {

class TStatementCompiler {
public:
    explicit TStatementCompiler(TCompilerLinks& iCompiler) : fCompiler(iCompiler) {}
    TStatementCompiler(const TStatementCompiler&) = delete;
    TStatementCompiler& operator=(const TStatementCompiler&) = delete;

    TStmtPtr Statement(const TAst& iStmt);
    void DeclareLabels(const TAst& iDecl);
    // A routine's body starts with no labels; the main block's with those
    // the program declared for it.
    void BeginRoutineLabels() { fLabels = {}; }
    void BeginMainLabels() { fLabels = std::move(fMainLabels); }
    // Reports each goto to a label of no enclosing list, then forgets the routine's labels.
    void EndLabels();

private:
    TStmtPtr Assignment(const TAst& iStmt);
    // An If, or an "else if" chain of them.
    TStmtPtr IfStatement(const TAst& iStmt);
    TStmtPtr ForLoop(const TAst& iStmt);
    TStmtPtr CaseStatement(const TAst& iStmt);
    TStmtPtr TryExcept(const TAst& iStmt);
    // A statement list: a block, or one that holds labels (a labelled
    // statement outside a list is a list of its own).
    TStmtPtr StatementList(const std::vector<const TAst*>& iItems);
    // with (script_procedural.cpp).
    TStmtPtr WithStatement(const TAst& iStmt);
    // Assigning properties of interfaces: calls of their setters
    // (script_interfaces.cpp).
    TStmtPtr PropertyWrite(TExprPtr iSelf, const TInterfaceProperty& iProperty, const TAst& iTarget, const TAst& iValue);
    // The assignment of a property (X.Caption := or, inside with, Caption :=); null for other targets.
    TStmtPtr PropertyAssignment(const TAst& iTarget, const TAst& iValue);

    TCompilerLinks& fCompiler;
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
};

} // namespace korvandi
