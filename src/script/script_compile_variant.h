#pragma once

// The checker's Variants and WideStrings in expressions: the conversions to
// and from them, their operators and WideString indexing, and the call of a
// parameterless function value where its result is wanted (script_variant.cpp).
// Owned by its checker, whose expressions and types it uses through the links
// it is handed (script_compile_links.h).

#include "script/script_compile_links.h"

namespace korvandi {

class TVariantCompiler {
public:
    explicit TVariantCompiler(TCompilerLinks& iCompiler) : fCompiler(iCompiler) {}
    TVariantCompiler(const TVariantCompiler&) = delete;
    TVariantCompiler& operator=(const TVariantCompiler&) = delete;

    // The conversion of iExpr to iTarget when one of them is a Variant, a
    // WideString or a function value; oConverted is false for other types.
    TExprPtr ConvertSpecial(TExprPtr iExpr, TType* iTarget, const TScriptPos& iPos, bool& oConverted);
    // A binary operator with a Variant or WideString operand.
    TExprPtr SpecialBinary(const TAst& iExpr, TExprPtr a, TExprPtr b);
    // -v and not v of a Variant (null for other types).
    TExprPtr SpecialUnary(const TAst& iExpr, TExprPtr iOperand);
    TExprPtr WideIndex(TExprPtr iBase, const TAst& iIndex);

private:
    TCompilerLinks& fCompiler;
};

} // namespace korvandi
