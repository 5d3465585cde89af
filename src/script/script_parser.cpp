/*
 * Turns a token array into a syntax tree by recursive descent, one token of lookahead being enough
 * for declarations. The entry points (a whole program, a declaration file, or the text of a single
 * routine header, type or constant) share one cursor, fPos, and the same section parsers, which
 * append their nodes to the parent they are given. The cursor only moves forward, through Take, on
 * which Accept and Expect are built. The first error throws TScriptSyntaxError at the current
 * token, so a failed parse returns no tree. Child order carries meaning throughout, and a Flag of
 * 1 marks a value where optional children could be confused.
 */
#include "script/script_parser.h"

#include <algorithm>

namespace korvandi {

// The comparison is exact, so the caller must pass lower-case text. Words such as "label", "name"
// and "stdcall" are absent on purpose of the grammar: they act as keywords only where a parser
// looks for them and stay usable as identifiers elsewhere.
bool IsReservedWord(std::string_view iLower)
{
    static constexpr std::string_view kWords[] = {
        "and", "array", "as", "begin", "case", "const", "div", "do", "downto", "else", "end", "except",
        "external", "finally", "for", "forward", "function", "if", "in", "interface", "is", "mod", "nil",
        "not", "of", "or", "procedure", "program", "raise", "record", "repeat", "set", "shl", "shr",
        "then", "to", "try", "type", "until", "uses", "var", "while", "with", "xor", "out", "class"};
    return std::find(std::begin(kWords), std::end(kWords), iLower) != std::end(kWords);
}

TParser::TNestingGuard::TNestingGuard(TParser& iParser) : Parser(iParser)
{
    if (++Parser.fNesting > kMaxNesting) {
        // A constructor that throws gets no destructor call, so the level just counted is given
        // back by hand before Fail.
        --Parser.fNesting;
        Parser.Fail("Nesting too deep");
    }
}

const TToken& TParser::Peek(size_t iAhead) const
{
    // Looking past the end yields the last token: with 5 tokens and fPos 4, Peek(1) still reads
    // index 4. The array must hold at least one token, since size() - 1 would wrap on an empty
    // one.
    return fTokens[std::min(fPos + iAhead, fTokens.size() - 1)];
}

TToken TParser::Take()
{
    // The token is copied before the cursor moves. On the last token the cursor stays, so further
    // calls return that token again.
    TToken token = Peek();
    if (fPos < fTokens.size() - 1)
        ++fPos;
    return token;
}

bool TParser::Accept(std::string_view iLower)
{
    if (!Peek().Is(iLower))
        return false;
    Take();
    return true;
}

void TParser::Fail(const std::string& iText) const
{
    // The position is the current token's, so a check that should point at a token has to fail
    // before taking it.
    throw TScriptSyntaxError{Peek().Pos, iText};
}

static std::string Describe(const TToken& iToken)
{
    switch (iToken.Kind) {
    case TTokenKind::End: return "end of file";
    case TTokenKind::String: return "string constant";
    case TTokenKind::Integer: case TTokenKind::Float: return "number";
    default: return "'" + iToken.Text + "'";
    }
}

const TToken& TParser::Expect(std::string_view iLower)
{
    if (!Peek().Is(iLower))
        Fail("'" + std::string(iLower) + "' expected but " + Describe(Peek()) + " found");
    Take();
    return fTokens[fPos - 1];
}

std::string TParser::ExpectIdent()
{
    // Reserved words arrive from the lexer as identifiers too, hence the second test. The result
    // keeps the source spelling; callers lower it for Name.
    if (Peek().Kind != TTokenKind::Ident || IsReservedWord(Peek().Lower))
        Fail("Identifier expected but " + Describe(Peek()) + " found");
    return Take().Text;
}

static std::string Lower(std::string iText)
{
    // Changes ASCII letters only, whatever the locale; other bytes pass through as they are.
    for (char& c : iText)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return iText;
}

static TAstPtr NameNode(const TScriptPos& iPos, const std::string& iName)
{
    auto node = std::make_unique<TAst>(TAstKind::Name, iPos);
    node->OrigName = iName;
    node->Name = Lower(iName);
    return node;
}

// --- Declarations ------------------------------------------------------------

TAstPtr TParser::ParseProgram()
{
    fInProgram = true;
    // The children are the optional Uses node, then the declarations in source order, and last the
    // main block.
    auto program = Node(TAstKind::Program);
    if (Accept("program")) {
        program->OrigName = ExpectIdent();
        program->Name = Lower(program->OrigName);
        Expect(";");
    }
    if (Peek().Is("uses")) {
        auto uses = Node(TAstKind::Uses);
        Take();
        do {
            // Read in its own statement because function arguments have no fixed order of
            // evaluation: inside the call, the position could be taken after the name and point at
            // the next token.
            TScriptPos pos = Peek().Pos;
            uses->Add(NameNode(pos, ExpectIdent()));
        } while (Accept(","));
        Expect(";");
        program->Add(std::move(uses));
    }
    Declarations(*program, false);
    program->Add(Compound());
    Expect(".");
    return program;
}

void TParser::Declarations(TAst& ioParent, bool iInRoutine)
{
    // Sections may come in any order and repeat. A token that starts none of them ends the loop
    // without an error; the caller then demands what must follow.
    for (;;) {
        if (Peek().Is("const"))
            ConstSection(ioParent);
        else if (Peek().Is("type"))
            TypeSection(ioParent);
        else if (Peek().Is("var"))
            VarSection(ioParent, false);
        else if (AtLabelSection())
            LabelSection(ioParent);
        else if (Peek().Is("procedure") || Peek().Is("function")) {
            if (iInRoutine)
                Fail("Nested routines are not supported");
            ioParent.Add(Routine(false));
        } else
            return;
    }
}

bool TParser::AtLabelSection() const
{
    // As "label" is no reserved word, the next token decides: "label Again;" opens a section,
    // while "label: Integer" declares a variable of that name.
    return Peek().Is("label") && IsLabel(Peek(1));
}

bool TParser::IsLabel(const TToken& iToken)
{
    // A label is an identifier or a decimal number; a number written with "$" is refused.
    return (iToken.Kind == TTokenKind::Ident && !IsReservedWord(iToken.Lower)) ||
           (iToken.Kind == TTokenKind::Integer && !iToken.Text.starts_with("$"));
}

std::string TParser::LabelName(const TToken& iToken)
{
    // Numbers are named by value, so 007 and 7 are the same label; identifiers are named in lower
    // case.
    return iToken.Kind == TTokenKind::Integer ? std::to_string(iToken.IntValue) : iToken.Lower;
}

void TParser::LabelSection(TAst& ioParent)
{
    auto section = Node(TAstKind::LabelDecl);
    Expect("label");
    do {
        if (!IsLabel(Peek()))
            Fail("Label expected but " + Describe(Peek()) + " found");
        TScriptPos pos = Peek().Pos;
        TToken token = Take();
        auto name = NameNode(pos, token.Text);
        // Replaces the lowered text NameNode stored, so that a numeric label gets its normalized
        // name; OrigName keeps the spelling.
        name->Name = LabelName(token);
        section->Add(std::move(name));
    } while (Accept(","));
    Expect(";");
    ioParent.Add(std::move(section));
}

void TParser::ConstSection(TAst& ioParent)
{
    Expect("const");
    do {
        auto decl = Node(TAstKind::ConstDecl);
        decl->OrigName = ExpectIdent();
        decl->Name = Lower(decl->OrigName);
        // The type is optional: "A = 1" gives one child, "A: Integer = 1" gives two, with the
        // value last.
        if (Accept(":"))
            decl->Add(Type());
        Expect("=");
        decl->Add(Expression());
        Expect(";");
        ioParent.Add(std::move(decl));
    } while (Peek().Kind == TTokenKind::Ident && !IsReservedWord(Peek().Lower) && !AtLabelSection());
}

void TParser::TypeSection(TAst& ioParent)
{
    Expect("type");
    do {
        auto decl = Node(TAstKind::TypeDecl);
        decl->OrigName = ExpectIdent();
        decl->Name = Lower(decl->OrigName);
        Expect("=");
        decl->Add(Type());
        Expect(";");
        ioParent.Add(std::move(decl));
    } while (Peek().Kind == TTokenKind::Ident && !IsReservedWord(Peek().Lower) && !AtLabelSection());
}

// Parses variables, or record fields when iField is set: fields have no "var" keyword and no
// initial value. Each declaration holds its names, then the type, then the value if there is one.
void TParser::VarSection(TAst& ioParent, bool iField)
{
    if (!iField)
        Expect("var");
    do {
        auto decl = Node(TAstKind::VarDecl);
        do {
            TScriptPos pos = Peek().Pos;
            decl->Add(NameNode(pos, ExpectIdent()));
        } while (Accept(","));
        Expect(":");
        decl->Add(Type());
        if (!iField && Accept("=")) {
            TAst* value = decl->Add(Expression());
            // Tells "x: Integer = 5" (name, type, value) from "a, b: Integer" (name, name, type),
            // as both have three children.
            value->Flag = 1;
            // One name, the type and the value make three; "a, b: Integer = 5" makes four and
            // fails.
            if (decl->Kids.size() != 3)
                Fail("Only one variable can be initialized");
        }
        // The last field may omit its semicolon; "end" is left for the caller.
        if (iField && Peek().Is("end"))
            Accept(";");
        else
            Expect(";");
        ioParent.Add(std::move(decl));
    } while (Peek().Kind == TTokenKind::Ident && !IsReservedWord(Peek().Lower) && !AtLabelSection());
}

TAstPtr TParser::ParamList()
{
    // A list node is returned even without parentheses or for "()", so a routine's first child is
    // its parameter list in every case.
    auto list = Node(TAstKind::ParamList);
    if (!Accept("("))
        return list;
    if (Accept(")"))
        return list;
    do {
        auto param = Node(TAstKind::Param);
        if (Accept("var"))
            param->Flag = int(TParamMode::Var);
        else if (Accept("out"))
            param->Flag = int(TParamMode::Out);
        else if (Accept("const"))
            param->Flag = int(TParamMode::Const);
        do {
            TScriptPos pos = Peek().Pos;
            param->Add(NameNode(pos, ExpectIdent()));
        } while (Accept(","));
        // Only a parameter passed by value must name its type; var, out and const ones may be
        // untyped.
        if (Accept(":"))
            param->Add(Type());
        else if (param->Flag == int(TParamMode::Value))
            Fail("':' expected but " + Describe(Peek()) + " found");
        if (Accept("=")) {
            TAst* value = param->Add(Expression());
            // With the type optional, the mark is what separates a default value from a type.
            value->Flag = 1;
        }
        list->Add(std::move(param));
    } while (Accept(";"));
    Expect(")");
    return list;
}

TAstPtr TParser::Routine(bool iHeaderOnly)
{
    // Children in order: the parameter list, a function's result type, any External node, then the
    // Body. With iHeaderOnly the semicolon after the header is optional and no body is read.
    auto routine = Node(TAstKind::Routine);
    bool isFunction = Peek().Is("function");
    if (!Accept("function"))
        Expect("procedure");
    routine->Flag = isFunction ? kRoutineFunction : 0;
    routine->OrigName = ExpectIdent();
    routine->Name = Lower(routine->OrigName);
    routine->Add(ParamList());
    if (isFunction) {
        Expect(":");
        routine->Add(Type());
    }
    if (iHeaderOnly) {
        Accept(";");
        RoutineDirectives(*routine);
        return routine;
    }
    Expect(";");
    RoutineDirectives(*routine);
    // A forward or external routine ends with its directives; reading on would take the next
    // declaration for its body.
    if (routine->Flag & (kRoutineForward | kRoutineExternal))
        return routine;
    auto body = Node(TAstKind::Body);
    Declarations(*body, true);
    body->Add(Compound());
    Expect(";");
    routine->Add(std::move(body));
    return routine;
}

void TParser::RoutineDirectives(TAst& ioRoutine)
{
    static constexpr std::string_view kConventions[] = {"register", "stdcall", "cdecl", "pascal", "safecall", "overload"};
    for (;;) {
        if (Accept("forward")) {
            ioRoutine.Flag |= kRoutineForward;
        } else if (Peek().Is("external")) {
            auto external = Node(TAstKind::External);
            Take();
            if (Peek().Kind != TTokenKind::String)
                Fail("String constant expected after 'external'");
            // For "external 'a' name 'B'", Text becomes a and Name becomes B, which is not
            // lowered.
            external->Text = Take().Text;
            if (Accept("name")) {
                if (Peek().Kind != TTokenKind::String)
                    Fail("String constant expected after 'name'");
                external->Name = Take().Text;
            }
            ioRoutine.Flag |= kRoutineExternal;
            ioRoutine.Add(std::move(external));
        } else if (std::any_of(std::begin(kConventions), std::end(kConventions),
                               [&](std::string_view word) { return Peek().Is(word); })) {
            // Calling conventions and "overload" are accepted and leave no trace in the tree.
            Take();
        } else {
            return;
        }
        // Each directive needs its semicolon, except one that ends the text.
        if (!Accept(";") && !AtEnd())
            Fail("';' expected but " + Describe(Peek()) + " found");
    }
}

TAstPtr TParser::ParseRoutineHeader()
{
    TAstPtr routine = Routine(true);
    if (!AtEnd())
        Fail("End of declaration expected but " + Describe(Peek()) + " found");
    return routine;
}

TAstPtr TParser::ParseTypeText()
{
    TAstPtr type = Type();
    Accept(";");
    if (!AtEnd())
        Fail("End of type expected but " + Describe(Peek()) + " found");
    return type;
}

TAstPtr TParser::ParseConstantText()
{
    auto decl = Node(TAstKind::ConstDecl);
    decl->OrigName = ExpectIdent();
    decl->Name = Lower(decl->OrigName);
    // Unlike in a const section, the type is required here, so the children are the type and the
    // value.
    Expect(":");
    decl->Add(Type());
    Expect("=");
    decl->Add(Expression());
    Accept(";");
    if (!AtEnd())
        Fail("End of constant expected but " + Describe(Peek()) + " found");
    return decl;
}

TAstPtr TParser::ParseDeclarationFile()
{
    auto file = Node(TAstKind::Program);
    // Each branch takes at least its keyword or throws, so the loop ends.
    while (!AtEnd()) {
        if (Peek().Is("type")) {
            TypeSection(*file);
        } else if (Peek().Is("const")) {
            ConstSection(*file);
        } else if (Peek().Is("procedure") || Peek().Is("function")) {
            // Routines are read as headers, so what follows one must be another declaration, not a
            // body.
            TAstPtr routine = Routine(true);
            if (routine->Flag & (kRoutineForward | kRoutineExternal))
                Fail("A declaration file declares native routines: no forward or external");
            file->Add(std::move(routine));
        } else {
            Fail("'type', 'const', 'procedure' or 'function' expected but " + Describe(Peek()) + " found");
        }
    }
    return file;
}

} // namespace korvandi
