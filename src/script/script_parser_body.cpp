// Types, statements and expressions of the parser.

#include "script/script_parser.h"

#include <algorithm>

namespace korvandi {

// Turns the token stream into syntax tree nodes by recursive descent, one token ahead and now and
// then two. Statement and Type pick a branch by the next token; expressions descend from
// Expression through SimpleExpression and Term to Factor, and Postfix wraps what follows an
// operand. The methods share the read position and the counters that bound nesting and expression
// size. A node takes its position from the next token, so it is made before that token is taken.
// Names are compared in lower case, folded for A to Z alone, while OrigName keeps the spelling.
static std::string LowerName(std::string iText)
{
    for (char& c : iText)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return iText;
}

// --- Types -------------------------------------------------------------------

TAstPtr TParser::Type()
{
    TNestingGuard guard(*this);
    if (Peek().Is("(")) {
        auto type = Node(TAstKind::EnumType);
        Take();
        // Reads at least one value, so "()" fails in ExpectIdent.
        do {
            auto value = Node(TAstKind::Name);
            value->OrigName = ExpectIdent();
            value->Name = LowerName(value->OrigName);
            type->Add(std::move(value));
        } while (Accept(","));
        Expect(")");
        return type;
    }
    if (Peek().Is("set")) {
        auto type = Node(TAstKind::SetType);
        Take();
        Expect("of");
        type->Add(Type());
        return type;
    }
    // Nothing in the tree records "packed"; the type that follows is read as if the word were not
    // there.
    Accept("packed");
    if (Peek().Is("array"))
        return ArrayType();
    if (Peek().Is("record"))
        return RecordType();
    if (Peek().Is("procedure") || Peek().Is("function"))
        return ProcType();
    if (Peek().Is("interface"))
        return InterfaceType();
    if (Peek().Is("class")) {
        if (fInProgram)
            Fail(kNoScriptClasses);
        // A class is its head alone: no members and no "end" are read. Name holds the parent in
        // parentheses, not the class's own name, and stays unset without one.
        auto type = Node(TAstKind::ClassType);
        Take();
        if (Accept("(")) {
            type->Name = LowerName(ExpectIdent());
            Expect(")");
        }
        return type;
    }
    // A name is a type name unless ".." comes right after it: "Low..High" falls through to the
    // range below, "Integer" stops here.
    if (Peek().Kind == TTokenKind::Ident && !IsReservedWord(Peek().Lower) && !Peek(1).Is("..")) {
        auto type = Node(TAstKind::TypeName);
        type->OrigName = Take().Text;
        type->Name = LowerName(type->OrigName);
        return type;
    }
    auto range = Node(TAstKind::Range);
    // The bounds are simple expressions because a full one would take "=" as a comparison: in "C:
    // 1..5 = 3" the upper bound would become "5 = 3" and the constant would lose its value.
    range->Add(SimpleExpression());
    Expect("..");
    range->Add(SimpleExpression());
    return range;
}

// The children are the index types in order, then the element type last: "array[0..9, Boolean] of
// Integer" has three, "array of Integer" just one. Code that reads the element type must take the
// last child, not a fixed one.
TAstPtr TParser::ArrayType()
{
    auto type = Node(TAstKind::ArrayType);
    Expect("array");
    if (Accept("[")) {
        do
            type->Add(Type());
        while (Accept(","));
        Expect("]");
    }
    Expect("of");
    // "array of const" has no element type to add; the flag alone tells it apart.
    if (Peek().Is("const")) {
        Take();
        type->Flag = kArrayOfConst;
        return type;
    }
    type->Add(Type());
    return type;
}

TAstPtr TParser::RecordType()
{
    auto type = Node(TAstKind::RecordType);
    Expect("record");
    // An empty record skips VarSection and has no children.
    if (!Peek().Is("end"))
        VarSection(*type, true);
    Expect("end");
    return type;
}

TAstPtr TParser::ProcType()
{
    auto type = Node(TAstKind::ProcType);
    bool isFunction = Peek().Is("function");
    Take();
    // Set by plain assignment first, since "of object" below adds its bit to it. The parameters
    // are the first child, and a function's result type is the second.
    type->Flag = isFunction ? kRoutineFunction : 0;
    type->Add(ParamList());
    if (isFunction) {
        Expect(":");
        type->Add(Type());
    }
    if (Accept("of")) {
        Expect("object");
        type->Flag |= kRoutineOfObject;
    }
    return type;
}

TAstPtr TParser::InterfaceType()
{
    auto type = Node(TAstKind::InterfaceType);
    Expect("interface");
    if (Accept("(")) {
        // The parent interface's name, not its own.
        type->Name = LowerName(ExpectIdent());
        Expect(")");
    }
    if (Peek().Is("[")) {
        Take();
        if (Peek().Kind != TTokenKind::String)
            Fail("GUID string expected");
        type->Text = Take().Text;
        Expect("]");
    }
    // With ";" right after the head, Flag is not set to 1 and the ";" is left to the caller.
    // "interface end" has no members either, but goes on to the end and counts as complete.
    if (Peek().Is(";"))
        return type; // forward declaration
    for (;;) {
        if (Peek().Is("procedure") || Peek().Is("function"))
            type->Add(Routine(true));
        else if (Peek().Is("property"))
            type->Add(Property());
        else
            break;
    }
    Expect("end");
    type->Flag = 1; // complete, not forward
    return type;
}

// "property Name: Type read Getter write Setter;" with read, write or both.
TAstPtr TParser::Property()
{
    auto property = Node(TAstKind::Property);
    Expect("property");
    property->OrigName = ExpectIdent();
    property->Name = LowerName(property->OrigName);
    Expect(":");
    property->Add(Type());
    // The order is fixed, "read" before "write". A name node is added for both even when one is
    // absent, so the children are always type, getter, setter; for "write SetX" alone the getter's
    // node has an empty name.
    for (const char* accessor : {"read", "write"}) {
        auto name = Node(TAstKind::Name);
        if (Accept(accessor)) {
            // The node was made before the keyword was taken, so its position is moved on to the
            // accessor's name.
            name->Pos = Peek().Pos;
            name->OrigName = ExpectIdent();
            name->Name = LowerName(name->OrigName);
        }
        property->Add(std::move(name));
    }
    if (property->Kids[1]->Name.empty() && property->Kids[2]->Name.empty())
        Fail("'read' or 'write' expected");
    Accept(";");
    return property;
}

TAstPtr TParser::ParsePropertyText()
{
    // The text must hold one property and nothing more; Property has already taken an optional
    // last semicolon.
    TAstPtr property = Property();
    if (!AtEnd())
        Fail("End of declaration expected but '" + Peek().Text + "' found");
    return property;
}

// --- Statements --------------------------------------------------------------

TAstPtr TParser::Compound()
{
    auto block = Node(TAstKind::Compound);
    Expect("begin");
    // "begin end" still reads one statement, which is Empty. Other callers test for the end word
    // first and so leave an empty list without children.
    StatementList(*block, "end");
    Expect("end");
    return block;
}

// Reads statements up to an end word, which is left for the caller to take. A semicolon before the
// end word adds nothing: "a; b; end" gives two statements, while "a;; b" has an Empty between
// them.
void TParser::StatementList(TAst& ioParent, std::string_view iEnd, std::string_view iOtherEnd)
{
    auto atEnd = [&] { return Peek().Is(iEnd) || (!iOtherEnd.empty() && Peek().Is(iOtherEnd)); };
    for (;;) {
        ioParent.Add(Statement());
        if (!Accept(";")) {
            if (!atEnd())
                Fail("';' expected but " + (Peek().Kind == TTokenKind::End ? std::string("end of file") : "'" + Peek().Text + "'") + " found");
            return;
        }
        if (atEnd())
            return;
    }
}

TAstPtr TParser::Statement()
{
    TNestingGuard guard(*this);
    const TToken& token = Peek();
    if (token.Is("begin"))
        return Compound();
    if (token.Is("if"))
        return IfStatement();
    if (token.Is("case"))
        return CaseStatement();
    if (token.Is("for"))
        return ForStatement();
    if (token.Is("try"))
        return TryStatement();
    if (token.Is("while")) {
        auto loop = Node(TAstKind::While);
        Take();
        loop->Add(Expression());
        Expect("do");
        loop->Add(Statement());
        return loop;
    }
    if (token.Is("repeat")) {
        auto loop = Node(TAstKind::Repeat);
        Take();
        auto body = Node(TAstKind::Compound);
        if (!Peek().Is("until"))
            StatementList(*body, "until");
        Expect("until");
        // The condition goes in before the body although it is read after it, so that While and
        // Repeat have the same layout.
        loop->Add(Expression());
        loop->Add(std::move(body));
        return loop;
    }
    if (token.Is("with")) {
        auto with = Node(TAstKind::With);
        Take();
        // The objects are read first but stored after the body, so they wait here: "with a, b do
        // S" has the children S, a, b.
        std::vector<TAstPtr> objects;
        do
            objects.push_back(Expression());
        while (Accept(","));
        Expect("do");
        with->Add(Statement());
        for (TAstPtr& object : objects)
            with->Add(std::move(object));
        return with;
    }
    if (token.Is("raise")) {
        auto raise = Node(TAstKind::Raise);
        Take();
        // A bare "raise" is known by what follows it, a semicolon or a word that closes the
        // surrounding statement; it then has no child.
        if (!Peek().Is(";") && !Peek().Is("end") && !Peek().Is("else") && !Peek().Is("until") && !Peek().Is("except") && !Peek().Is("finally"))
            raise->Add(Expression());
        return raise;
    }
    // The token is not taken, as it belongs to the caller: in "if a then else b" the then part is
    // Empty and "else" is still there for IfStatement.
    if (token.Is(";") || token.Is("end") || token.Is("until") || token.Is("else") || token.Is("except") || token.Is("finally"))
        return Node(TAstKind::Empty);
    if (token.Is("break") || token.Is("continue")) {
        auto node = Node(token.Is("break") ? TAstKind::Break : TAstKind::Continue);
        Take();
        return node;
    }
    if (token.Is("exit")) {
        auto node = Node(TAstKind::Exit);
        Take();
        // "exit" and "exit()" give the same node; just "exit(value)" has a child.
        if (Accept("(")) {
            if (!Peek().Is(")"))
                node->Add(Expression());
            Expect(")");
        }
        return node;
    }
    // "L: statement" and "goto L"; neither word is reserved, so a name "label" or "goto" stays usable.
    if (IsLabel(token) && Peek(1).Is(":")) {
        auto node = Node(TAstKind::Labeled);
        TToken label = Take();
        node->OrigName = label.Text;
        node->Name = LabelName(label);
        Take();
        // The label wraps the statement it marks. In "L: end" that statement is Empty, so a label
        // may stand last in a block.
        node->Add(Statement());
        return node;
    }
    if (token.Is("goto") && IsLabel(Peek(1))) {
        auto node = Node(TAstKind::Goto);
        Take();
        TToken label = Take();
        node->OrigName = label.Text;
        node->Name = LabelName(label);
        return node;
    }
    // Stops reserved words with a message about statements. "not" and "nil" pass because an
    // expression can begin with them.
    if (token.Kind == TTokenKind::Ident && IsReservedWord(token.Lower) && !token.Is("not") && !token.Is("nil"))
        Fail("Statement expected but '" + token.Text + "' found");
    // Saved before the expression is read, so the node points at the start of the statement and
    // not at the operator.
    TScriptPos pos = token.Pos;
    TAstPtr target = Expression();
    // Name keeps the operator, ":=" or a compound one such as "+=". The left side may be any
    // expression here: "1 := 2" also becomes an Assign node.
    for (std::string_view op : {":=", "+=", "-=", "*=", "/="}) {
        if (Peek().Is(op)) {
            auto assign = std::make_unique<TAst>(TAstKind::Assign, pos);
            assign->Name = Take().Text;
            assign->Add(std::move(target));
            assign->Add(Expression());
            return assign;
        }
    }
    auto statement = std::make_unique<TAst>(TAstKind::ExprStmt, pos);
    statement->Add(std::move(target));
    return statement;
}

TAstPtr TParser::IfStatement()
{
    // "else if" goes on the chain, read in a loop: however many branches it
    // has, a chain is one level of nesting. Each branch is the If of the one
    // before's else, as it is written.
    auto first = Node(TAstKind::If);
    TAst* node = first.get();
    for (;;) {
        Expect("if");
        node->Add(Expression());
        Expect("then");
        // A nested "if" takes the first "else" it meets: in "if a then if b then x else y", y
        // belongs to the test of b.
        node->Add(Statement());
        if (!Accept("else"))
            break;
        if (!Peek().Is("if")) {
            node->Add(Statement());
            break;
        }
        // The raw pointer moves to the new child, which its parent owns; first keeps the whole
        // chain alive.
        node = node->Add(Node(TAstKind::If));
    }
    return first;
}

// The first child is the selector, then come the branches, then the else part if there is one. In
// a branch the labels come first and the statement last: "1, 3..5: S" has the children 1, Range(3,
// 5) and S.
TAstPtr TParser::CaseStatement()
{
    auto node = Node(TAstKind::Case);
    Expect("case");
    node->Add(Expression());
    Expect("of");
    while (!Peek().Is("else") && !Peek().Is("end")) {
        auto branch = Node(TAstKind::CaseBranch);
        do {
            TAstPtr label = Expression();
            if (Peek().Is("..")) {
                auto range = std::make_unique<TAst>(TAstKind::Range, label->Pos);
                Take();
                range->Add(std::move(label));
                range->Add(Expression());
                label = std::move(range);
            }
            branch->Add(std::move(label));
        } while (Accept(","));
        Expect(":");
        branch->Add(Statement());
        node->Add(std::move(branch));
        // After a semicolon an "else" belongs to the case; without one, an "if" in the branch
        // would already have taken it.
        if (!Accept(";"))
            break;
    }
    if (Accept("else")) {
        auto otherwise = Node(TAstKind::Compound);
        otherwise->Flag = 1;
        if (!Peek().Is("end"))
            StatementList(*otherwise, "end");
        node->Add(std::move(otherwise));
    }
    Expect("end");
    return node;
}

// The loop variable must be a plain name, kept in the node itself. The children are start, end and
// body, and Flag 1 means counting down.
TAstPtr TParser::ForStatement()
{
    auto node = Node(TAstKind::For);
    Expect("for");
    node->OrigName = ExpectIdent();
    node->Name = LowerName(node->OrigName);
    Expect(":=");
    node->Add(Expression());
    if (Accept("downto"))
        node->Flag = 1;
    else
        Expect("to");
    node->Add(Expression());
    Expect("do");
    node->Add(Statement());
    return node;
}

TAstPtr TParser::TryStatement()
{
    // Which node to make is known only after the body, so the position of "try" is kept until
    // then.
    TScriptPos pos = Peek().Pos;
    Expect("try");
    auto body = Node(TAstKind::Compound);
    if (!Peek().Is("except") && !Peek().Is("finally"))
        StatementList(*body, "except", "finally");
    if (Accept("finally")) {
        auto node = std::make_unique<TAst>(TAstKind::TryFinally, pos);
        node->Add(std::move(body));
        auto final = Node(TAstKind::Compound);
        if (!Peek().Is("end"))
            StatementList(*final, "end");
        Expect("end");
        node->Add(std::move(final));
        return node;
    }
    Expect("except");
    auto node = std::make_unique<TAst>(TAstKind::TryExcept, pos);
    node->Add(std::move(body));
    if (Peek().Is("on")) {
        // Once the part begins with "on", just handlers and a final "else" may follow; another
        // statement after them fails at "end".
        while (Peek().Is("on")) {
            auto handler = Node(TAstKind::ExceptOn);
            Take();
            std::string first = ExpectIdent();
            // The colon decides what the first name was. "on E: EFail do" puts the variable in
            // Name and the class in Text; "on EFail do" puts the class in Text and leaves Name
            // unset.
            if (Accept(":")) {
                handler->OrigName = first;
                handler->Name = LowerName(first);
                handler->Text = LowerName(ExpectIdent());
            } else {
                handler->Text = LowerName(first);
            }
            Expect("do");
            handler->Add(Statement());
            node->Add(std::move(handler));
            if (!Accept(";"))
                break;
        }
        if (Accept("else")) {
            auto otherwise = Node(TAstKind::Compound);
            otherwise->Flag = 1;
            if (!Peek().Is("end"))
                StatementList(*otherwise, "end");
            node->Add(std::move(otherwise));
        }
    } else {
        // A plain handler: every exception, as an "else" branch.
        auto otherwise = Node(TAstKind::Compound);
        // Flag 1 marks this child as the catch-all. It is added even when it is empty, so "except
        // end" still has one.
        otherwise->Flag = 1;
        if (!Peek().Is("end"))
            StatementList(*otherwise, "end");
        node->Add(std::move(otherwise));
    }
    Expect("end");
    return node;
}

// --- Expressions ---------------------------------------------------------------

TAstPtr TParser::OperatorChain(TAstPtr (TParser::*iOperand)(), std::initializer_list<std::string_view> iOperators)
{
    // Operators one after the other are no nesting: each only makes the
    // tree one level deeper, which the checker, the run and the tree's end
    // take in a loop. What bounds them is the whole expression's size: the
    // operators of the outermost expression and of all it nests together.
    if (fChains++ == 0)
        fOperators = 0;
    // Lowers the count on each way out. If it stayed above zero, the next expression would not
    // start its operator count afresh.
    struct TLeave {
        int& Chains;
        ~TLeave() { --Chains; }
    } leave{fChains};
    TAstPtr left = (this->*iOperand)();
    auto isOperator = [&] {
        return std::any_of(iOperators.begin(), iOperators.end(), [&](std::string_view op) { return Peek().Is(op); });
    };
    while (isOperator()) {
        // Operands in parentheses, arguments and indexes are read inside the outer chain and add
        // to one count: "f(a + b) * (c - d)" counts three. The limit itself still passes.
        if (++fOperators > kMaxOperators)
            Fail("Expression too complex");
        auto node = Node(TAstKind::Binary);
        node->Name = Take().Lower;
        node->Add(std::move(left));
        node->Add((this->*iOperand)());
        // The tree so far becomes the left operand, which makes the operators left-associative: "a
        // - b - c" is read as "(a - b) - c".
        left = std::move(node);
    }
    return left;
}

// Comparisons bind loosest, below "and" and "or". So "a = 1 and b = 2" is read as "(a = (1 and b))
// = 2", and scripts need parentheses around each comparison.
TAstPtr TParser::Expression()
{
    TNestingGuard guard(*this);
    return OperatorChain(&TParser::SimpleExpression, {"=", "<>", "<", ">", "<=", ">=", "in", "is"});
}

TAstPtr TParser::SimpleExpression()
{
    return OperatorChain(&TParser::Term, {"+", "-", "or", "xor"});
}

TAstPtr TParser::Term()
{
    return OperatorChain(&TParser::Factor, {"*", "/", "div", "mod", "and", "shl", "shr", "as"});
}

TAstPtr TParser::Factor()
{
    TNestingGuard guard(*this);
    const TToken& token = Peek();
    // A sign or "not" binds tighter than any binary operator but looser than a postfix: "-a * b"
    // is "(-a) * b", "not a = b" is "(not a) = b", and "@x.y" applies to the whole "x.y".
    if (token.Is("not") || token.Is("-") || token.Is("+") || token.Is("@")) {
        auto node = Node(TAstKind::Unary);
        node->Name = Take().Lower;
        node->Add(Factor());
        return node;
    }
    switch (token.Kind) {
    case TTokenKind::Integer: {
        auto node = Node(TAstKind::IntLit);
        node->Int = Take().IntValue;
        return Postfix(std::move(node));
    }
    case TTokenKind::Float: {
        auto node = Node(TAstKind::FloatLit);
        // Returned without Postfix, as is "nil" below, so a "(", "[" or "." after it is left to
        // the caller.
        node->Float = Take().FloatValue;
        return node;
    }
    case TTokenKind::String: {
        auto node = Node(TAstKind::StrLit);
        node->Text = Take().Text;
        return Postfix(std::move(node));
    }
    default:
        break;
    }
    if (token.Is("(")) {
        Take();
        // Parentheses make no node; the grouping lives on in the shape of the tree.
        TAstPtr inner = Expression();
        Expect(")");
        return Postfix(std::move(inner));
    }
    if (token.Is("["))
        return SetConstructor();
    if (token.Is("nil")) {
        auto node = Node(TAstKind::Nil);
        Take();
        return node;
    }
    // "string" is let through by name, so that "string(x)" can be read as a call.
    if (token.Kind == TTokenKind::Ident && (!IsReservedWord(token.Lower) || token.Is("string"))) {
        auto node = Node(TAstKind::Name);
        node->OrigName = Take().Text;
        node->Name = LowerName(node->OrigName);
        return Postfix(std::move(node));
    }
    Fail("Expression expected but " + (token.Kind == TTokenKind::End ? std::string("end of file") : "'" + token.Text + "'") + " found");
}

TAstPtr TParser::Postfix(TAstPtr iBase)
{
    int chain = 0; // each call, index or field deepens the tree as a nesting level would
    for (;; ++chain) {
        // Must hold for exactly the cases handled below, because each turn that raises fNesting is
        // paid back through chain. The token after the dot is checked by kind alone, so a reserved
        // word can be a field name.
        bool more = Peek().Is("(") || Peek().Is("[") || (Peek().Is(".") && Peek(1).Kind == TTokenKind::Ident);
        if (more && ++fNesting > kMaxNesting)
            Fail("Expression too complex");
        if (Peek().Is("(")) {
            auto call = Node(TAstKind::Call);
            // Copied before the base is moved into the call: the node points at the start of the
            // callee, not at the parenthesis. The callee is the first child and the arguments
            // follow, so "f()" has one child.
            call->Pos = iBase->Pos;
            Take();
            call->Add(std::move(iBase));
            if (!Peek().Is(")")) {
                do
                    call->Add(Expression());
                while (Accept(","));
            }
            Expect(")");
            iBase = std::move(call);
        } else if (Peek().Is("[")) {
            auto index = Node(TAstKind::Index);
            index->Pos = iBase->Pos;
            Take();
            index->Add(std::move(iBase));
            // At least one index is needed. "a[1, 2]" is one Index node with two indexes, while
            // "a[1][2]" is two nodes, one inside the other.
            do
                index->Add(Expression());
            while (Accept(","));
            Expect("]");
            iBase = std::move(index);
        } else if (Peek().Is(".") && Peek(1).Kind == TTokenKind::Ident) {
            auto field = Node(TAstKind::Field);
            Take();
            field->OrigName = Take().Text;
            field->Name = LowerName(field->OrigName);
            field->Add(std::move(iBase));
            iBase = std::move(field);
        } else {
            // Gives back the levels taken here: "a.b[1]" took two and chain is 2. Until then they
            // count against whatever is nested in the arguments and indexes.
            fNesting -= chain;
            return iBase;
        }
    }
}

TAstPtr TParser::SetConstructor()
{
    auto node = Node(TAstKind::SetCons);
    Expect("[");
    // "[]" is allowed and gives a node without children. In "[1, 3..5]" the children are 1 and
    // Range(3, 5).
    if (!Peek().Is("]")) {
        do {
            TAstPtr element = Expression();
            if (Peek().Is("..")) {
                auto range = std::make_unique<TAst>(TAstKind::Range, element->Pos);
                Take();
                range->Add(std::move(element));
                range->Add(Expression());
                element = std::move(range);
            }
            node->Add(std::move(element));
        } while (Accept(","));
    }
    Expect("]");
    return Postfix(std::move(node));
}

} // namespace korvandi
