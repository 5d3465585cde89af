#pragma once

// The executable statements.

#include <algorithm>

#include "script/script_nodes.h"

namespace korvandi {

struct TBlock : TStmt {
    std::vector<TStmtPtr> Items;
    TFlow Exec(TFrame& f) override
    {
        for (TStmtPtr& item : Items) {
            TFlow flow = RunStatement(*item, f);
            if (flow != TFlow::Next)
                return flow;
        }
        return TFlow::Next;
    }
};

// A statement list that holds labels: a goto to one of them, from any of its
// statements however deep, goes on from the labelled statement.
struct TLabelBlock : TBlock {
    std::vector<std::pair<size_t, size_t>> Labels; // the label, the index of its statement
    TFlow Exec(TFrame& f) override
    {
        size_t i = 0;
        while (i < Items.size()) {
            TFlow flow = RunStatement(*Items[i], f);
            if (flow == TFlow::Next) {
                ++i;
                continue;
            }
            if (flow != TFlow::Goto)
                return flow;
            auto label = std::find_if(Labels.begin(), Labels.end(), [&](const auto& l) { return l.first == f.RT->GotoLabel; });
            if (label == Labels.end())
                return flow;
            i = label->second;
            // A jump back loops: it can be cancelled like a loop.
            f.RT->CheckCancel();
        }
        return TFlow::Next;
    }
};

struct TGoto : TStmt {
    size_t Label;
    TFlow Exec(TFrame& f) override
    {
        f.RT->GotoLabel = Label;
        return TFlow::Goto;
    }
};

struct TExprStmt : TStmt {
    TExprPtr E;
    TFlow Exec(TFrame& f) override
    {
        TCell ignored;
        E->V(f, ignored);
        return TFlow::Next;
    }
};

// Integer family, Boolean, Char and enumerations into a local or global slot.
template <bool IsGlobal>
struct TAssignSlotInt : TStmt {
    size_t Slot;
    TExprPtr Value;
    TIntOperand Read; // how Value is read (bound when the statement is made)
    TFlow Exec(TFrame& f) override
    {
        TSlotVariable<IsGlobal>::Cell(f, Slot).I = Read.Get(*Value, f);
        return TFlow::Next;
    }
};

// Any value into any variable; Kind decides how the value is read.
struct TAssign : TStmt {
    TExprPtr Target, Value;
    TFlow Exec(TFrame& f) override;
};

// s := s + x, appended in place when the string is not shared.
struct TAppendString : TStmt {
    TExprPtr Target;
    std::vector<TExprPtr> Parts;
    TFlow Exec(TFrame& f) override;
};

// s[i] := c
struct TAssignStringChar : TStmt {
    TExprPtr Target, Index, Value;
    TFlow Exec(TFrame& f) override;
};

struct TIf : TStmt {
    TExprPtr Condition;
    TIntCompareBase* IntTest = nullptr; // the condition, when it is an integer comparison
    TStmtPtr Then, Else;
    TFlow Exec(TFrame& f) override
    {
        if (IntTest ? IntTest->Test(f) : Condition->I(f) != 0)
            return RunStatement(*Then, f);
        return Else ? RunStatement(*Else, f) : TFlow::Next;
    }
};

// "if .. then .. else if .. then .. else ..": the branches are tried in
// turn, and the first whose condition holds runs (else the last else). A
// failure of a condition is placed at its own "if".
struct TIfChain : TStmt {
    struct TBranch {
        TScriptPos Pos;
        TExprPtr Condition;
        TIntCompareBase* IntTest = nullptr; // the condition, when it is an integer comparison
        TStmtPtr Then;
    };
    std::vector<TBranch> Branches;
    TStmtPtr Else;
    TFlow Exec(TFrame& f) override;
};

struct TWhile : TStmt {
    TExprPtr Condition;
    TStmtPtr Body;
    TFlow Exec(TFrame& f) override;
};

struct TRepeat : TStmt {
    TExprPtr Condition;
    TStmtPtr Body;
    TFlow Exec(TFrame& f) override;
};

struct TForInt : TStmt {
    TExprPtr Variable, Start, End;
    bool Down = false;
    TStmtPtr Body;
    TFlow Exec(TFrame& f) override;
};

struct TCase : TStmt {
    struct TBranch {
        std::vector<std::pair<TExprPtr, TExprPtr>> Labels; // ranges have a second
        TStmtPtr Body;
    };
    TExprPtr Selector;
    bool Strings = false;
    std::vector<TBranch> Branches;
    TStmtPtr Else;
    TFlow Exec(TFrame& f) override;
};

struct TFlowStmt : TStmt {
    TFlow Flow;
    explicit TFlowStmt(TFlow iFlow) : Flow(iFlow) {}
    TFlow Exec(TFrame&) override { return Flow; }
};

struct TTryFinally : TStmt {
    TStmtPtr Body, Finally;
    TFlow Exec(TFrame& f) override;
};

struct TTryExcept : TStmt {
    struct THandler {
        const TScriptClass* Class;
        size_t Slot; // where "on E:" keeps the exception, or SIZE_MAX
        bool Global;
        TStmtPtr Body;
    };
    TStmtPtr Body;
    std::vector<THandler> Handlers;
    TStmtPtr Else; // also the handler of a plain "except ... end"
    TFlow Exec(TFrame& f) override;
};

struct TRaise : TStmt {
    TExprPtr Exception; // null: raise the exception being handled again
    TFlow Exec(TFrame& f) override;
};

} // namespace korvandi
