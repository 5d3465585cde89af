#pragma once

// The standard functions of the language that scripts expect: strings,
// conversions, Format and maths, and the Variant functions. Declared from
// their declaration files (Standard.pas, Variants.pas) and bound to the
// member of the same name. Failures raise the script's exceptions
// (EConvertError for texts that are no number, EInvalidOp for values no
// integer holds).

#include <cstdint>
#include <string>
#include <vector>

#include "script/script_nodes.h"
#include "script/script_value.h"

namespace korvandi {

// The kinds of run-time error of the dialect's RaiseException and ExceptionType.
enum TIFException : int {
    ErNoError, erCannotImport, erInvalidType, ErInternalError, erInvalidHeader, erInvalidOpcode,
    erInvalidOpcodeParameter, erNoMainProc, erOutOfGlobalVarsRange, erOutOfProcRange, ErOutOfRange,
    erOutOfStackRange, ErTypeMismatch, erUnexpectedEof, erVersionError, ErDivideByZero, ErMathError,
    erCouldNotCallProc, erOutofRecordRange, erOutOfMemory, erException, erNullPointerException,
    erNullVariantError, erInterfaceNotSupported, erCustomError
};

// What ExceptionType and ExceptionParam tell of an exception: the value given
// to RaiseException, or for the exceptions of classes the kind of error of
// the class (erException for most) and the message.
TIFException ExceptionTypeOf(const TExceptionObject& iException);
std::string ExceptionParamOf(const TExceptionObject& iException);

struct TStandardLibrary {
    static std::string Format(const std::string& Fmt, const std::vector<TConstArg>& Args);
    static std::string IntToStr(int64_t Value);
    static int64_t StrToInt(const std::string& S);
    static int64_t StrToIntDef(const std::string& S, int64_t Default);
    static int64_t StrToInt64(const std::string& S);
    static int64_t StrToInt64Def(const std::string& S, int64_t Default);
    static std::string FloatToStr(double Value);
    static double StrToFloat(const std::string& S);
    static double StrToFloatDef(const std::string& S, double Default);
    static std::string IntToHex(int64_t Value, int Digits);
    static std::string BoolToStr(bool B, bool UseBoolStrs);

    static std::string Copy(const std::string& S, int64_t Index, int64_t Count);
    static int Pos(const std::string& SubStr, const std::string& S);
    static void Delete(std::string& S, int64_t Index, int64_t Count);
    static void Insert(const std::string& Source, std::string& S, int64_t Index);
    static std::string UpperCase(const std::string& S);
    static std::string LowerCase(const std::string& S);
    static std::string Trim(const std::string& S);
    static std::string TrimLeft(const std::string& S);
    static std::string TrimRight(const std::string& S);
    static std::string StringOfChar(char C, int64_t Count);
    static int CompareStr(const std::string& S1, const std::string& S2);
    static int CompareText(const std::string& S1, const std::string& S2);
    static bool SameText(const std::string& S1, const std::string& S2);
    static std::string QuotedStr(const std::string& S);

    static int64_t Trunc(double X);
    static int64_t Round(double X);
    static int Ceil(double X);
    static int Floor(double X);
    static double Int(double X);
    static double Frac(double X);
    static double Sqrt(double X);
    static double Exp(double X);
    static double Ln(double X);
    static double Log10(double X);
    static double Log2(double X);
    static double Sin(double X);
    static double Cos(double X);
    static double Tan(double X);
    static double ArcTan(double X);
    static double Pi();
    static double Power(double Base, double Exponent);
    static double IntPower(double Base, int Exponent);
    static double Hypot(double X, double Y);

    static std::string PadL(const std::string& S, int64_t I);
    static std::string PadR(const std::string& S, int64_t I);
    static std::string PadZ(const std::string& S, int64_t I);
    static std::string Replicate(char C, int64_t I);
    static char StrGet(std::string& S, int64_t I);
    static char StrGet2(const std::string& S, int64_t I);
    static void StrSet(char C, int64_t I, std::string& S);
    static char16_t WStrGet(std::u16string& S, int64_t I);
    static void WStrSet(char16_t C, int64_t I, std::u16string& S);
    static std::string AnsiUpperCase(const std::string& S);
    static std::string AnsiLowerCase(const std::string& S);
    static std::string UIntToStr(int64_t Value);
    static std::string Int64ToStr(int64_t Value);
    static std::string UInt64ToStr(int64_t Value);
    static std::string ExceptionToString(TIFException Er, const std::string& Param);
    [[noreturn]] static void RaiseException(TIFException Ex, const std::string& Param);
};

struct TVariantLibrary {
    static TVariantRef Null();
    static TVariantRef Unassigned();
    static bool VarIsNull(const TVariantRef& V);
    static bool VarIsEmpty(const TVariantRef& V);
    static std::string VarToStr(const TVariantRef& V);
    static int64_t VarType(const TVariantRef& V);
};

} // namespace korvandi
