#pragma once

// The checker's built-in routines: Length, SetLength, Low, High, Ord, Chr,
// Succ, Pred, Odd, Inc, Dec, Include, Exclude, Assigned, Abs, Sqr and the
// dialect's own ExceptionType, ExceptionParam, RaiseLastException and SizeOf,
// compiled inline into nodes of their own. Owned by its checker, whose
// expressions and types it compiles the arguments with, through the links it
// is handed (script_compile_links.h).

#include <string>

#include "script/script_compile_links.h"

namespace korvandi {

class TIntrinsicCompiler {
public:
    explicit TIntrinsicCompiler(TCompilerLinks& iCompiler) : fCompiler(iCompiler) {}
    TIntrinsicCompiler(const TIntrinsicCompiler&) = delete;
    TIntrinsicCompiler& operator=(const TIntrinsicCompiler&) = delete;

    // The built-in routines compiled inline, found by their lower-case name in
    // a table; oFound is false for other names. A bare name (no parentheses)
    // finds only those that may stand without them, such as ExceptionType.
    TExprPtr Intrinsic(const TAst& iCall, const std::string& iName, bool& oFound);

private:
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

    TCompilerLinks& fCompiler;
};

} // namespace korvandi
