#pragma once

// The syntax tree the parser builds: one node shape for every construct, its
// children in the order the comment of each kind gives.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/script_error.h"

namespace korvandi {

enum class TAstKind {
    // Expressions
    IntLit,     // Int
    FloatLit,   // Float
    StrLit,     // Text (UTF-8 bytes)
    Name,       // Name
    Nil,
    SetCons,    // elements (expressions or Range)
    Range,      // low, high
    Unary,      // Name = operator ("not", "-", "+", "@"); operand
    Binary,     // Name = operator in lower case; left, right
    Call,       // callee, arguments...
    Index,      // base, indices...
    Field,      // Name = field; base
    // Statements
    Compound,   // statements...
    Assign,     // Name = ":=", "+=" ...; target, value
    ExprStmt,   // expression (a call or a name)
    If,         // condition, then, [else]
    Case,       // selector, CaseBranch..., [else Compound as the last child with Flag 1]
    CaseBranch, // labels (expressions or Range)..., statement as the last child
    For,        // Flag 1 = downto; variable Name, start, end, body
    While,      // condition, body
    Repeat,     // condition, statements...
    Break,
    Continue,
    Exit,       // [value]
    With,       // body, objects...
    TryExcept,  // body Compound, ExceptOn..., [else Compound with Flag 1]
    ExceptOn,   // Name = variable (may be empty), Text = class name; statement
    TryFinally, // body Compound, finally Compound
    Raise,      // [exception]
    Empty,
    Labeled,    // Name = label; statement
    Goto,       // Name = label
    // Declarations
    Program,    // Name; declarations..., main Compound last
    Uses,       // Names...
    ConstDecl,  // Name; [type], value
    TypeDecl,   // Name; type
    VarDecl,    // names as Name nodes..., type, [initial value with Flag 1]
    Routine,    // Name, Flag = TRoutineFlags; ParamList, [result type], [Body or External]
    ParamList,  // Param...
    Param,      // Flag = TParamMode; names as Name nodes..., [type], [default with Flag 1]
    Body,       // declarations..., Compound
    External,   // Text = library, Name = entry name
    LabelDecl,  // labels as Name nodes
    // Types
    TypeName,   // Name
    EnumType,   // values as Name nodes
    SetType,    // element type
    ArrayType,  // index types/ranges..., element type (no index: dynamic; Flag kArrayOfConst: "array of const")
    RecordType, // VarDecl fields...
    ProcType,   // Flag = TRoutineFlags (function, of object); ParamList, [result type]
    InterfaceType, // Name = ancestor, Text = GUID, Flag 1 unless forward; Routine headers and Properties...
    Property,   // Name; type, read accessor Name node, write accessor Name node (either with an empty Name when left out)
    ClassType,  // Name = ancestor; declared by the host only
};

enum TRoutineFlags : int {
    kRoutineFunction = 1,
    kRoutineForward = 2,
    kRoutineExternal = 4,
    kRoutineOfObject = 8,
};

// ArrayType's Flag for "array of const" (apart from the 1 that marks default and initial values).
constexpr int kArrayOfConst = 2;

enum class TParamMode : int { Value, Var, Out, Const };

// Classes are the program's (exceptions, string lists, streams); scripts use them but declare none.
constexpr const char* kNoScriptClasses = "Scripts cannot declare classes; they use the classes the program provides";

struct TAst {
    TAstKind Kind;
    TScriptPos Pos;
    std::string Name; // lower case where it names something; OrigName keeps the spelling
    std::string OrigName;
    std::string Text;
    int64_t Int = 0;
    double Float = 0;
    int Flag = 0;
    std::vector<std::unique_ptr<TAst>> Kids;

    TAst(TAstKind iKind, TScriptPos iPos) : Kind(iKind), Pos(std::move(iPos)) {}
    // A chain of operators makes a tree as deep as the chain is long: it is
    // taken apart in a loop, never by destructors as deeply nested as the tree.
    ~TAst()
    {
        std::vector<std::unique_ptr<TAst>> pending;
        auto takeInner = [&](TAst& ioNode) {
            for (std::unique_ptr<TAst>& kid : ioNode.Kids)
                if (kid && !kid->Kids.empty())
                    pending.push_back(std::move(kid));
        };
        takeInner(*this);
        while (!pending.empty()) {
            std::unique_ptr<TAst> node = std::move(pending.back());
            pending.pop_back();
            takeInner(*node);
        }
    }
    TAst(const TAst&) = delete;
    TAst& operator=(const TAst&) = delete;
    TAst* Add(std::unique_ptr<TAst> iKid)
    {
        Kids.push_back(std::move(iKid));
        return Kids.back().get();
    }
};

using TAstPtr = std::unique_ptr<TAst>;

} // namespace korvandi
