#pragma once

// The recursive-descent parser of the dialect: a whole program, or a single
// routine header or type as the host declares them by text.

#include <initializer_list>
#include <vector>

#include "script/script_ast.h"
#include "script/script_lexer.h"

namespace korvandi {

class TParser {
public:
    explicit TParser(std::vector<TToken> iTokens) : fTokens(std::move(iTokens)) {}

    // "program X; ... begin ... end." (the program line is optional).
    TAstPtr ParseProgram();
    // "function Foo(A: Integer; var B: string): Boolean;" (the last semicolon optional).
    TAstPtr ParseRoutineHeader();
    // A type as written after "type X =".
    TAstPtr ParseTypeText();
    // "Name: Type = Value" (the last semicolon optional): a constant as the host declares it.
    TAstPtr ParseConstantText();
    // "property Caption: string read GetCaption write SetCaption": a property
    // of an interface as the host declares it (the last semicolon optional).
    TAstPtr ParsePropertyText();
    // A declaration file of native bindings: type and constant sections and
    // routine headers; no bodies, no variables.
    TAstPtr ParseDeclarationFile();

    // Nesting deeper than this is a compile error, not a stack overflow.
    static constexpr int kMaxNesting = 500;
    // The binary operators one expression may hold, those of the expressions
    // it nests included: more is "Expression too complex".
    static constexpr int kMaxOperators = 50000;

private:
    const TToken& Peek(size_t iAhead = 0) const;
    TToken Take();
    bool Accept(std::string_view iLower);
    const TToken& Expect(std::string_view iLower);
    std::string ExpectIdent();
    [[noreturn]] void Fail(const std::string& iText) const;
    TAstPtr Node(TAstKind iKind) const { return std::make_unique<TAst>(iKind, Peek().Pos); }
    bool AtEnd() const { return Peek().Kind == TTokenKind::End; }

    void Declarations(TAst& ioParent, bool iInRoutine);
    void ConstSection(TAst& ioParent);
    // "label a, b, 10;": labels are names or unsigned numbers (10 and 010 are one label).
    void LabelSection(TAst& ioParent);
    static bool IsLabel(const TToken& iToken);
    // "label" that begins a section (a variable may be named so).
    bool AtLabelSection() const;
    static std::string LabelName(const TToken& iToken);
    void TypeSection(TAst& ioParent);
    void VarSection(TAst& ioParent, bool iField);
    TAstPtr Routine(bool iHeaderOnly);
    TAstPtr ParamList();
    void RoutineDirectives(TAst& ioRoutine);
    TAstPtr Type();
    TAstPtr ArrayType();
    TAstPtr RecordType();
    TAstPtr ProcType();
    TAstPtr InterfaceType();
    TAstPtr Property();

    TAstPtr Compound();
    TAstPtr Statement();
    void StatementList(TAst& ioParent, std::string_view iEnd, std::string_view iOtherEnd = {});
    TAstPtr IfStatement();
    TAstPtr CaseStatement();
    TAstPtr ForStatement();
    TAstPtr TryStatement();

    // Operands joined by left-associative operators of one precedence level.
    TAstPtr OperatorChain(TAstPtr (TParser::*iOperand)(), std::initializer_list<std::string_view> iOperators);
    TAstPtr Expression();
    TAstPtr SimpleExpression();
    TAstPtr Term();
    TAstPtr Factor();
    TAstPtr Postfix(TAstPtr iBase);
    TAstPtr SetConstructor();

    struct TNestingGuard {
        TParser& Parser;
        explicit TNestingGuard(TParser& iParser);
        ~TNestingGuard() { --Parser.fNesting; }
    };

    std::vector<TToken> fTokens;
    size_t fPos = 0;
    int fNesting = 0;
    int fChains = 0;    // operator chains being read, nested ones included
    int fOperators = 0; // binary operators of the outermost expression being read
    bool fInProgram = false; // a script's text, which declares no classes
};

// Reserved words of the dialect (lower case).
bool IsReservedWord(std::string_view iLower);

} // namespace korvandi
