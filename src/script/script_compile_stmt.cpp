// The checker's statements.

#include "script/script_compiler.h"

#include <algorithm>

namespace korvandi {

// Compiles one statement node by its Kind and recurses into nested statements. Fail ends the
// statement with an error, which the nearest enclosing StatementList catches, if there is one, so
// that the statements after a bad one are still checked.
TStmtPtr TStatementCompiler::Statement(const TAst& iStmt)
{
    TStmtPtr result;
    switch (iStmt.Kind) {
    case TAstKind::Compound: {
        std::vector<const TAst*> items;
        for (const auto& kid : iStmt.Kids)
            items.push_back(kid.get());
        // A list with labels comes back as a TLabelBlock. The exact typeid test below leaves that
        // block whole even when it has one item, because its labels are positions in its own
        // Items.
        result = StatementList(items);
        // A list of one statement runs as that statement, which keeps its own position.
        if (typeid(*result) == typeid(TBlock) && static_cast<TBlock&>(*result).Items.size() == 1)
            return std::move(static_cast<TBlock&>(*result).Items.front());
        break;
    }
    // Labelled items of a list do not come this way: StatementList strips their labels before it
    // compiles them.
    case TAstKind::Labeled: result = StatementList({&iStmt}); break;
    case TAstKind::Goto: {
        auto label = fLabels.Declared.find(iStmt.Name);
        if (label == fLabels.Declared.end())
            fCompiler.Fail(iStmt.Pos, "Unknown label '" + iStmt.OrigName + "'");
        // A jump is legal when one of the enclosing lists holds the label. Otherwise the label may
        // still turn up later in the routine, so the jump is only noted here and EndLabels picks
        // the message once the whole body has been seen.
        bool open = std::any_of(fLabels.Open.begin(), fLabels.Open.end(), [&](const std::vector<size_t>& iList) {
            return std::find(iList.begin(), iList.end(), label->second) != iList.end();
        });
        if (!open)
            fLabels.Outside.push_back({label->second, iStmt.Pos, iStmt.OrigName});
        auto statement = std::make_unique<TGoto>();
        statement->Label = label->second;
        result = std::move(statement);
        break;
    }
    case TAstKind::Empty: result = std::make_unique<TBlock>(); break;
    case TAstKind::Assign: result = Assignment(iStmt); break;
    case TAstKind::ExprStmt: {
        auto statement = std::make_unique<TExprStmt>();
        const TAst& expr = *iStmt.Kids[0];
        // A bare name or field standing as a statement is a call without parentheses, so it goes
        // through CallExpr; in Expr it would be read as a value. The kind is checked only after
        // compiling, so an error inside the expression is reported before "Statement expected".
        statement->E = expr.Kind == TAstKind::Name || expr.Kind == TAstKind::Field ? fCompiler.CallExpr(expr) : fCompiler.Expr(expr);
        if (expr.Kind != TAstKind::Call && expr.Kind != TAstKind::Name && expr.Kind != TAstKind::Field)
            fCompiler.Fail(iStmt.Pos, "Statement expected");
        result = std::move(statement);
        break;
    }
    case TAstKind::If: result = IfStatement(iStmt); break;
    case TAstKind::While:
    case TAstKind::Repeat: {
        // The condition compiles first for both loops, also for repeat, whose source has it last.
        // An error in it therefore leaves the body uncompiled.
        TExprPtr condition = fCompiler.Boolean(*iStmt.Kids[0]);
        ++fLoopDepth;
        TStmtPtr body = Statement(*iStmt.Kids[1]);
        --fLoopDepth;
        if (iStmt.Kind == TAstKind::While) {
            auto loop = std::make_unique<TWhile>();
            loop->Condition = std::move(condition);
            loop->Body = std::move(body);
            result = std::move(loop);
        } else {
            auto loop = std::make_unique<TRepeat>();
            loop->Condition = std::move(condition);
            loop->Body = std::move(body);
            result = std::move(loop);
        }
        break;
    }
    case TAstKind::For: result = ForLoop(iStmt); break;
    case TAstKind::Case: result = CaseStatement(iStmt); break;
    case TAstKind::Break:
    case TAstKind::Continue:
        // The depth goes up around the bodies of while, repeat and for, not around their
        // conditions or limits.
        if (fLoopDepth == 0)
            fCompiler.Fail(iStmt.Pos, std::string(iStmt.Kind == TAstKind::Break ? "Break" : "Continue") + " outside a loop");
        result = std::make_unique<TFlowStmt>(iStmt.Kind == TAstKind::Break ? TFlow::Break : TFlow::Continue);
        break;
    case TAstKind::Exit: {
        auto block = std::make_unique<TBlock>();
        if (!iStmt.Kids.empty()) {
            // Signature.Result is null for a procedure, and the main block has no routine at all;
            // neither has a result to assign.
            if (!fCompiler.Routine() || !fCompiler.Routine()->Signature.Result)
                fCompiler.Fail(iStmt.Pos, "Exit with a value outside a function");
            auto assign = std::make_unique<TAssign>();
            assign->Pos = iStmt.Pos;
            // The result of a function is its slot 0, because TCompiler::RoutineBody gives it a
            // slot before the parameters. Changing that layout breaks this assignment.
            auto target = std::make_unique<TLocal>(0);
            target->Type = fCompiler.Routine()->Signature.Result;
            assign->Value = fCompiler.Convert(fCompiler.Expr(*iStmt.Kids[0]), target->Type, iStmt.Kids[0]->Pos);
            assign->Target = std::move(target);
            block->Items.push_back(std::move(assign));
        }
        // The flow statement follows the assignment, so the result is stored before the routine is
        // left. A plain Exit is a block with this one item.
        block->Items.push_back(std::make_unique<TFlowStmt>(TFlow::Exit));
        result = std::move(block);
        break;
    }
    case TAstKind::TryFinally: {
        auto statement = std::make_unique<TTryFinally>();
        statement->Body = Statement(*iStmt.Kids[0]);
        statement->Finally = Statement(*iStmt.Kids[1]);
        result = std::move(statement);
        break;
    }
    case TAstKind::TryExcept: result = TryExcept(iStmt); break;
    case TAstKind::Raise: {
        auto statement = std::make_unique<TRaise>();
        // A raise without an operand leaves Exception null.
        if (!iStmt.Kids.empty()) {
            statement->Exception = fCompiler.Expr(*iStmt.Kids[0]);
            if (statement->Exception->Type->Kind != TTypeKind::Class)
                fCompiler.Fail(iStmt.Kids[0]->Pos, "Exception object expected");
        }
        result = std::move(statement);
        break;
    }
    case TAstKind::With: result = WithStatement(iStmt); break;
    default: fCompiler.Fail(iStmt.Pos, "Statement expected");
    }
    // Sets the position for all the cases above except a compound unwrapped to its only statement,
    // which has already returned.
    result->Pos = iStmt.Pos;
    return result;
}

TStmtPtr TStatementCompiler::IfStatement(const TAst& iStmt)
{
    // The branches of an "else if" chain, each the If of the else before it:
    // compiled in a loop into one statement that tries them in turn, so
    // neither the checker nor the run nor the end of the tree recurses along
    // the chain.
    std::vector<const TAst*> chain{&iStmt};
    // Only an else part that is itself an If extends the chain. For "if a then x else if b then y
    // else z" the chain holds two nodes: the branches are (a, x) and (b, y), and z is the Else
    // taken from the last node.
    while (chain.back()->Kids.size() > 2 && chain.back()->Kids[2]->Kind == TAstKind::If)
        chain.push_back(chain.back()->Kids[2].get());
    const TAst& last = *chain.back();
    if (chain.size() == 1) {
        auto statement = std::make_unique<TIf>();
        statement->Condition = fCompiler.Boolean(*iStmt.Kids[0]);
        // IntTest is a second, non-owning view of the condition, null when the condition is no
        // integer comparison. It stays valid only as long as Condition keeps that node.
        statement->IntTest = dynamic_cast<TIntCompareBase*>(statement->Condition.get());
        statement->Then = Statement(*iStmt.Kids[1]);
        if (iStmt.Kids.size() > 2)
            statement->Else = Statement(*iStmt.Kids[2]);
        return statement;
    }
    auto statement = std::make_unique<TIfChain>();
    // The branches get their final count up front, so the reference taken in the loop is not moved
    // by a growing vector.
    statement->Branches.resize(chain.size());
    for (size_t i = 0; i < chain.size(); ++i) {
        TIfChain::TBranch& branch = statement->Branches[i];
        branch.Pos = chain[i]->Pos;
        branch.Condition = fCompiler.Boolean(*chain[i]->Kids[0]);
        branch.IntTest = dynamic_cast<TIntCompareBase*>(branch.Condition.get());
        branch.Then = Statement(*chain[i]->Kids[1]);
    }
    if (last.Kids.size() > 2)
        statement->Else = Statement(*last.Kids[2]);
    return statement;
}

// Works in two passes: the first collects the labels in front of each item, the second compiles
// the items with those labels open. An error in one item is reported and the list goes on with the
// next.
TStmtPtr TStatementCompiler::StatementList(const std::vector<const TAst*>& iItems)
{
    // The list's labels are known before its statements compile, so that a
    // goto may jump forward to them.
    std::vector<std::vector<size_t>> labelsOf(iItems.size());
    std::vector<size_t> open;
    for (size_t i = 0; i < iItems.size(); ++i) {
        // One statement may carry several labels, as in "a: b: x", which nest as Labeled nodes.
        // Errors are reported rather than thrown here, so the remaining labels are still
        // collected. A label defined twice keeps its first place only.
        for (const TAst* item = iItems[i]; item->Kind == TAstKind::Labeled; item = item->Kids[0].get()) {
            auto label = fLabels.Declared.find(item->Name);
            if (label == fLabels.Declared.end()) {
                fCompiler.Report({item->Pos, "Unknown label '" + item->OrigName + "'"});
                continue;
            }
            if (!fLabels.Defined.emplace(label->second, item->Pos).second) {
                fCompiler.Report({item->Pos, "Label '" + item->OrigName + "' already defined"});
                continue;
            }
            labelsOf[i].push_back(label->second);
            open.push_back(label->second);
        }
    }
    // Pushed even when the list has no labels, so that the pop is unconditional. TClose does the
    // pop in its destructor because Report throws once the message limit is reached, and a list
    // left open would make later gotos into it look legal.
    fLabels.Open.push_back(open);
    struct TClose {
        TLabels& Labels;
        ~TClose() { Labels.Open.pop_back(); }
    } close{fLabels};
    // The block is a TLabelBlock exactly when open is not empty, which is what makes the
    // static_cast in the loop below valid: labelsOf has an entry only if open has one too.
    std::unique_ptr<TBlock> block = open.empty() ? std::make_unique<TBlock>() : std::make_unique<TLabelBlock>();
    for (size_t i = 0; i < iItems.size(); ++i) {
        const TAst* item = iItems[i];
        while (item->Kind == TAstKind::Labeled)
            item = item->Kids[0].get();
        // A label is stored as the index its statement is about to take in the block, not its
        // index in iItems, since empty statements are dropped. In "x; ; L: y" the label L gets 1,
        // although y is the third item.
        for (size_t label : labelsOf[i])
            static_cast<TLabelBlock&>(*block).Labels.emplace_back(label, block->Items.size());
        // An empty statement with a label is kept, so that a jump to the end of a list has an item
        // to land on.
        if (item->Kind == TAstKind::Empty && labelsOf[i].empty())
            continue;
        // The empty block takes the place of a failed statement, so a label recorded just above
        // still points at an existing item.
        try {
            block->Items.push_back(Statement(*item));
        } catch (const TScriptSyntaxError& error) {
            fCompiler.Report(error);
            block->Items.push_back(std::make_unique<TBlock>());
        }
    }
    return block;
}

// Inside a routine the labels go straight to fLabels. Those of the program wait in fMainLabels,
// because each routine compiled before the main block resets fLabels. Numbers come from one
// counter that is not reset, so labels of the same name in two routines have different numbers.
void TStatementCompiler::DeclareLabels(const TAst& iDecl)
{
    TLabels& labels = fCompiler.Routine() ? fLabels : fMainLabels;
    for (const auto& name : iDecl.Kids)
        if (!labels.Declared.emplace(name->Name, fLabelCount++).second)
            fCompiler.Fail(name->Pos, "Duplicate label '" + name->OrigName + "'");
}

// Must run after the whole body, when Defined is complete. A noted jump whose label was defined
// somewhere leads into a list that does not enclose it; one whose label is absent from Defined was
// declared but never placed. A label that is declared and not used gives no message.
void TStatementCompiler::EndLabels()
{
    for (const TLabels::TJump& jump : fLabels.Outside) {
        if (fLabels.Defined.count(jump.Label))
            fCompiler.Report({jump.Pos, "Goto '" + jump.Name + "' jumps into a block"});
        else
            fCompiler.Report({jump.Pos, "Label '" + jump.Name + "' is not defined"});
    }
    fLabels = {};
}

// Builds the short form of an assignment to a plain variable, with the choice between global and
// local slot fixed by the template argument. Read is bound through the statement's own Value,
// since iValue is empty after the move.
template <bool IsGlobal>
static TStmtPtr SlotAssignment(size_t iSlot, TExprPtr iValue)
{
    auto statement = std::make_unique<TAssignSlotInt<IsGlobal>>();
    statement->Slot = iSlot;
    statement->Value = std::move(iValue);
    statement->Read.Bind(*statement->Value);
    return statement;
}

// Compares the lowered names, so "S" and "s" match. Fields and array elements do not count as the
// same variable, even when they are written alike.
static bool IsSameVariable(const TAst& a, const TAst& b)
{
    return a.Kind == TAstKind::Name && b.Kind == TAstKind::Name && a.Name == b.Name;
}

// Tries the special targets first, each of which returns on its own: an interface property, a
// character of a string, then the append to a string. What is left is either a slot assignment or
// the general TAssign.
TStmtPtr TStatementCompiler::Assignment(const TAst& iStmt)
{
    const TAst& targetAst = *iStmt.Kids[0];
    const TAst& valueAst = *iStmt.Kids[1];
    // Null means the target is no property, and the ordinary path goes on.
    if (TStmtPtr write = PropertyAssignment(targetAst, valueAst)) {
        if (iStmt.Name != ":=")
            fCompiler.Fail(iStmt.Pos, "'" + iStmt.Name + "' is not supported");
        return write;
    }
    // One index on a String writes a character in place. For a base of another type the compiled
    // base is dropped and the whole target compiles again below.
    if (targetAst.Kind == TAstKind::Index && targetAst.Kids.size() == 2) {
        TExprPtr base = fCompiler.Expr(*targetAst.Kids[0]);
        if (base->Type->Kind == TTypeKind::String) {
            if (!base->IsLValue())
                fCompiler.Fail(targetAst.Pos, "Variable required");
            auto statement = std::make_unique<TAssignStringChar>();
            statement->Target = std::move(base);
            statement->Index = fCompiler.Convert(fCompiler.Expr(*targetAst.Kids[1]), fCompiler.Types().Int64, targetAst.Kids[1]->Pos);
            statement->Value = fCompiler.Convert(fCompiler.Expr(valueAst), fCompiler.Types().Char, valueAst.Pos);
            return statement;
        }
    }
    TExprPtr target = fCompiler.Expr(targetAst);
    if (!target->IsLValue())
        fCompiler.Fail(targetAst.Pos, "Variable required");
    if (iStmt.Name != ":=")
        fCompiler.Fail(iStmt.Pos, "'" + iStmt.Name + "' is not supported");
    TType* type = target->Type;
    // s := s + ... appends in place.
    if (type->Kind == TTypeKind::String && valueAst.Kind == TAstKind::Binary && valueAst.Name == "+") {
        std::vector<const TAst*> parts;
        const TAst* left = &valueAst;
        // Walks down the left side of the sum, so the parts are collected last first. For "s := s
        // + a + b" parts is b, a and left ends at s; the reverse loop then appends a before b. If
        // left ends at something else, the parts are dropped and the sum compiles as an ordinary
        // value.
        while (left->Kind == TAstKind::Binary && left->Name == "+") {
            parts.push_back(left->Kids[1].get());
            left = left->Kids[0].get();
        }
        if (IsSameVariable(*left, targetAst)) {
            auto statement = std::make_unique<TAppendString>();
            statement->Target = std::move(target);
            for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
                TExprPtr value = fCompiler.Expr(**part);
                // Characters are appended as they are, without a string of their own.
                bool byte = value->Type->Kind == TTypeKind::Char && value->Type->Bits != 16;
                statement->Parts.push_back(byte ? std::move(value)
                                                                                : fCompiler.Convert(std::move(value), fCompiler.Types().String, (*part)->Pos));
            }
            return statement;
        }
    }
    TExprPtr value = fCompiler.ValueFor(valueAst, type);
    auto* local = dynamic_cast<TLocal*>(target.get());
    auto* global = dynamic_cast<TGlobal*>(target.get());
    // Managed and Float values take the general assignment, as do targets that are neither a
    // TLocal nor a TGlobal node.
    if ((local || global) && !type->IsManaged() && type->Kind != TTypeKind::Float) {
        // Only a value of a wider integer type needs wrapping to the variable's width.
        if (type->Kind == TTypeKind::Integer && type->Bits < 64 && value->Type != type &&
            !(value->Type->Kind == TTypeKind::Integer && value->Type->Bits <= type->Bits && value->Type->Signed == type->Signed)) {
            // A 64-bit value for a signed 32-bit variable is wrapped, a signed 16-bit one is not.
            // A difference in signedness also leads here, whatever the widths. Subranges have Bits
            // 64 from TCompiler::Type and so are not wrapped.
            auto wrap = std::make_unique<TWrapInt>();
            wrap->Type = type;
            wrap->A = std::move(value);
            value = std::move(wrap);
        }
        if (local)
            return SlotAssignment<false>(local->Slot, std::move(value));
        return SlotAssignment<true>(global->Slot, std::move(value));
    }
    auto statement = std::make_unique<TAssign>();
    statement->Target = std::move(target);
    statement->Value = std::move(value);
    return statement;
}

// Compiles a counting loop over an existing variable of an ordinal type; the loop declares none of
// its own. Flag 1 on the node means counting down.
TStmtPtr TStatementCompiler::ForLoop(const TAst& iStmt)
{
    TSymbol* symbol = fCompiler.Find(iStmt.Name);
    if (!symbol || symbol->Kind != TSymbol::kVar)
        fCompiler.Fail(iStmt.Pos, "Unknown identifier '" + iStmt.OrigName + "'");
    if (!symbol->Type->IsOrdinal())
        fCompiler.Fail(iStmt.Pos, "Ordinal variable expected");
    auto loop = std::make_unique<TForInt>();
    // A made-up Name node sends the loop variable through Expr, so it resolves to the same kind of
    // access as it would in any expression.
    TAst name(TAstKind::Name, iStmt.Pos);
    name.Name = iStmt.Name;
    name.OrigName = iStmt.OrigName;
    loop->Variable = fCompiler.Expr(name);
    // Both limits are converted to the type of the variable, so the loop deals with one type. They
    // compile outside the loop depth.
    loop->Start = fCompiler.Convert(fCompiler.Expr(*iStmt.Kids[0]), symbol->Type, iStmt.Kids[0]->Pos);
    loop->End = fCompiler.Convert(fCompiler.Expr(*iStmt.Kids[1]), symbol->Type, iStmt.Kids[1]->Pos);
    loop->Down = iStmt.Flag == 1;
    ++fLoopDepth;
    loop->Body = Statement(*iStmt.Kids[2]);
    --fLoopDepth;
    return loop;
}

// Kids[0] is the selector and the others are the branches. A Compound among them is the else part;
// any other kid holds its labels first and its body last.
TStmtPtr TStatementCompiler::CaseStatement(const TAst& iStmt)
{
    auto statement = std::make_unique<TCase>();
    statement->Selector = fCompiler.Expr(*iStmt.Kids[0]);
    TType* type = statement->Selector->Type;
    statement->Strings = type->Kind == TTypeKind::String;
    if (!statement->Strings && !type->IsOrdinal())
        fCompiler.Fail(iStmt.Kids[0]->Pos, "Ordinal or string expression expected");
    for (size_t i = 1; i < iStmt.Kids.size(); ++i) {
        const TAst& kid = *iStmt.Kids[i];
        if (kid.Kind == TAstKind::Compound) {
            statement->Else = Statement(kid);
            continue;
        }
        TCase::TBranch branch;
        // Stops before the last kid, which is the body. A range such as 1..5 gives the pair (1, 5)
        // and a single label 7 gives (7, null), so a null second value marks a label that is no
        // range. Each label is converted to the selector's type.
        for (size_t j = 0; j + 1 < kid.Kids.size(); ++j) {
            const TAst& label = *kid.Kids[j];
            if (label.Kind == TAstKind::Range)
                branch.Labels.emplace_back(fCompiler.Convert(fCompiler.Expr(*label.Kids[0]), type, label.Pos), fCompiler.Convert(fCompiler.Expr(*label.Kids[1]), type, label.Pos));
            else
                branch.Labels.emplace_back(fCompiler.Convert(fCompiler.Expr(label), type, label.Pos), nullptr);
        }
        branch.Body = Statement(*kid.Kids.back());
        statement->Branches.push_back(std::move(branch));
    }
    return statement;
}

// Kids[0] is the guarded body. Each further kid is a handler for one class, or the else part when
// it is a Compound. The handlers keep the order of the source.
TStmtPtr TStatementCompiler::TryExcept(const TAst& iStmt)
{
    auto statement = std::make_unique<TTryExcept>();
    statement->Body = Statement(*iStmt.Kids[0]);
    for (size_t i = 1; i < iStmt.Kids.size(); ++i) {
        const TAst& kid = *iStmt.Kids[i];
        if (kid.Kind == TAstKind::Compound) {
            statement->Else = Statement(kid);
            continue;
        }
        // The class must already be known at this point. A type that is no class fails here, as
        // does an unknown name.
        TSymbol* cls = fCompiler.Find(kid.Text);
        if (!cls || cls->Kind != TSymbol::kClass)
            fCompiler.Fail(kid.Pos, "Exception class expected");
        TTryExcept::THandler handler{cls->Class, SIZE_MAX, fCompiler.Routine() == nullptr, nullptr};
        std::unordered_map<std::string, TSymbol> saved;
        // A handler without a name keeps SIZE_MAX as its slot, which marks that there is no
        // variable to store the exception in.
        if (!kid.Name.empty()) {
            // The handler's variable lives in a slot of its own, visible only in the handler.
            handler.Slot = fCompiler.NewSlot(cls->Type);
            TSymbol variable{TSymbol::kVar};
            variable.Type = cls->Type;
            variable.Slot = handler.Slot;
            variable.Global = fCompiler.Routine() == nullptr;
            auto& scope = fCompiler.Scope();
            auto previous = scope.find(kid.Name);
            bool hadPrevious = previous != scope.end();
            // Copied by value, because the next line overwrites the very entry that previous
            // points to. The copy lets a variable of the same name in this scope come back after
            // the handler.
            TSymbol old = hadPrevious ? previous->second : TSymbol();
            scope[kid.Name] = variable;
            handler.Body = Statement(*kid.Kids[0]);
            if (hadPrevious)
                scope[kid.Name] = old;
            else
                scope.erase(kid.Name);
        } else {
            handler.Body = Statement(*kid.Kids[0]);
        }
        statement->Handlers.push_back(std::move(handler));
    }
    return statement;
}

} // namespace korvandi
