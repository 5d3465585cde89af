#pragma once

// What the code that korvandi_bindgen generates from a declaration file is
// made of: descriptions of the declared script types, converters between
// cells and C++ values chosen by both, and thunks that take the arguments of
// a native call out of their cells, call the C++ method of the declared name
// and put the result and the var and out parameters back.
//
// A method of an interface binds the adapter's method of the declared name
// when the adapter has one (a method with logic of its own), else the native
// interface's method directly. A C++ type that does not fit the declared
// script type, a method with another number of parameters and a var
// parameter the C++ method takes by value do not compile.
//
// Declared type        C++ type
// integer family       any integer type but bool
// Single, Double       float, double
// Boolean, Char        bool, char
// WideChar             char16_t
// string, WideString   std::string, std::u16string (WideString also UTF-8 std::string)
// enumeration          an enum (checked against EnumCount when specialised)
// set of enumeration   TSet<E, Bits>;  set of Byte: std::bitset<256>
// dynamic, open array  std::vector<T>
// static array         std::array<T, N> or T[N]
// record               a struct with fields of the same names
// interface            TNativeRef
// Variant              TVariantRef (null: Unassigned)
// Pointer              void* (opaque to scripts: they hold and pass it, never read through it)
// procedural type      TScriptProcedure (value and const parameters only)
// array of const       std::vector<TConstArg> (value and const parameters only)

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/enum_set.h"
#include "core/base/text.h"
#include "platform/exception.h"
#include "script/script_engine.h"
#include "script/script_interfaces.h"
#include "script/script_nodes.h"
#include "script/script_runtime.h"

namespace korvandi {

namespace binding {

// --- Declared types, as the generator writes them ---------------------------------

template <int Bits, bool Signed>
struct Int {};
template <int Bits>
struct Float {};
struct Bool {};
struct Char {};
struct WideChar {};
struct Str {};
struct WideStr {};
template <int Count>
struct Enum {};
template <class Element>
struct SetOf {};
template <class Element>
struct DynArray {};
template <class Element>
struct OpenArray {};
template <int64_t Low, int64_t High, class Element>
struct StaticArray {};
// Fields: a class with Read(const TCell* cells, T&) and Write(const T&, TCell* cells, const TType*) templates.
template <class Fields, size_t Count>
struct Record {};
struct Interface {};
struct Variant {};
struct Pointer {};
struct Procedure {};
struct ConstArray {};

template <TParamMode Mode, class Type>
struct Param {};

// A routine's parameters and result (void for a procedure).
template <class Result, class... Params>
struct Signature {};

// --- Converters between cells and C++ values -----------------------------------------

// No converter: a C++ type that does not fit the declared script type.
template <class Declared, class T, class = void>
struct TCodec {};

// Whether a converter reads values of the declared type into T, and writes T back.
template <class Declared, class T>
concept Readable = requires(const TCell& iCell, T& oValue) { TCodec<Declared, T>::Read(iCell, oValue); };
template <class Declared, class T>
concept Writable = requires(const T& iValue, TCell& oCell, const TType* iType) { TCodec<Declared, T>::Write(iValue, oCell, iType); };

template <class Declared, class T>
inline void Read(const TCell& iCell, T& oValue)
{
    static_assert(Readable<Declared, T>, "the C++ type does not fit the declared script type (see script_binding.h)");
    TCodec<Declared, T>::Read(iCell, oValue);
}

template <class Declared, class T>
inline void Write(const T& iValue, TCell& oCell, const TType* iType)
{
    static_assert(Writable<Declared, T>, "the C++ type does not fit the declared script type (see script_binding.h)");
    TCodec<Declared, T>::Write(iValue, oCell, iType);
}

template <int Bits, bool Signed, class T>
struct TCodec<Int<Bits, Signed>, T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void Read(const TCell& iCell, T& oValue) { oValue = T(iCell.I); }
    static void Write(T iValue, TCell& oCell, const TType*)
    {
        auto value = int64_t(iValue);
        if constexpr (Bits == 8)
            oCell.I = Signed ? int64_t(int8_t(value)) : int64_t(uint8_t(value));
        else if constexpr (Bits == 16)
            oCell.I = Signed ? int64_t(int16_t(value)) : int64_t(uint16_t(value));
        else if constexpr (Bits == 32)
            oCell.I = Signed ? int64_t(int32_t(value)) : int64_t(uint32_t(value));
        else
            oCell.I = value;
    }
};

template <int Bits, class T>
struct TCodec<Float<Bits>, T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Read(const TCell& iCell, T& oValue) { oValue = T(iCell.D); }
    static void Write(T iValue, TCell& oCell, const TType*) { oCell.D = Bits == 32 ? double(float(iValue)) : double(iValue); }
};

template <>
struct TCodec<Bool, bool> {
    static void Read(const TCell& iCell, bool& oValue) { oValue = iCell.I != 0; }
    static void Write(bool iValue, TCell& oCell, const TType*) { oCell.I = iValue; }
};

template <>
struct TCodec<Char, char> {
    static void Read(const TCell& iCell, char& oValue) { oValue = char(iCell.I); }
    static void Write(char iValue, TCell& oCell, const TType*) { oCell.I = uint8_t(iValue); }
};

template <>
struct TCodec<WideChar, char16_t> {
    static void Read(const TCell& iCell, char16_t& oValue) { oValue = char16_t(iCell.I); }
    static void Write(char16_t iValue, TCell& oCell, const TType*) { oCell.I = iValue; }
};

template <>
struct TCodec<Str, std::string> {
    static void Read(const TCell& iCell, std::string& oValue) { oValue = CellString(iCell); }
    static void Write(const std::string& iValue, TCell& oCell, const TType*) { SetCellString(oCell, iValue); }
};

template <>
struct TCodec<WideStr, std::u16string> {
    static void Read(const TCell& iCell, std::u16string& oValue)
    {
        oValue = iCell.R ? static_cast<const TWideStringObject*>(iCell.R.Get())->S : std::u16string();
    }
    static void Write(const std::u16string& iValue, TCell& oCell, const TType*)
    {
        if (iValue.empty())
            oCell.R.Reset();
        else
            oCell.R = TObjectRef(new TWideStringObject(iValue));
    }
};

// UTF-8 text of the system as a script's WideString.
template <>
struct TCodec<WideStr, std::string> {
    static void Read(const TCell& iCell, std::string& oValue)
    {
        std::u16string wide;
        TCodec<WideStr, std::u16string>::Read(iCell, wide);
        oValue = UTF16ToUTF8(wide);
    }
    static void Write(const std::string& iValue, TCell& oCell, const TType* iType)
    {
        TCodec<WideStr, std::u16string>::Write(UTF8ToUTF16(iValue), oCell, iType);
    }
};

template <int Count, class T>
struct TCodec<Enum<Count>, T, std::enable_if_t<std::is_enum_v<T>>> {
    static_assert(EnumCount<T> == 0 || EnumCount<T> == Count, "the C++ enumeration has another number of values than the declared one");
    static void Read(const TCell& iCell, T& oValue) { oValue = T(iCell.I); }
    static void Write(T iValue, TCell& oCell, const TType*) { oCell.I = int64_t(iValue); }
};

inline TSetObject* NewSet(TCell& oCell)
{
    auto* set = new TSetObject;
    oCell.R = TObjectRef(set);
    return set;
}

template <int Count, class E, int Bits>
struct TCodec<SetOf<Enum<Count>>, TSet<E, Bits>> {
    static_assert(EnumCount<E> == Count, "the C++ enumeration has another number of values than the declared one");
    static void Read(const TCell& iCell, TSet<E, Bits>& oValue)
    {
        oValue = {};
        if (const auto* set = static_cast<const TSetObject*>(iCell.R.Get()))
            for (int i = 0; i < Count; ++i)
                if (set->Bits.test(size_t(i)))
                    oValue.Include(E(i));
    }
    static void Write(TSet<E, Bits> iValue, TCell& oCell, const TType*)
    {
        TSetObject* set = NewSet(oCell);
        for (int i = 0; i < Count; ++i)
            set->Bits.set(size_t(i), iValue.Contains(E(i)));
    }
};

template <>
struct TCodec<SetOf<Int<8, false>>, std::bitset<256>> {
    static void Read(const TCell& iCell, std::bitset<256>& oValue)
    {
        const auto* set = static_cast<const TSetObject*>(iCell.R.Get());
        oValue = set ? set->Bits : std::bitset<256>();
    }
    static void Write(const std::bitset<256>& iValue, TCell& oCell, const TType*) { NewSet(oCell)->Bits = iValue; }
};

inline const std::vector<TCell>* Elements(const TCell& iCell)
{
    return iCell.R ? &static_cast<const TAggregateObject*>(iCell.R.Get())->Cells : nullptr;
}

template <class Element, class T>
void ReadElements(const TCell& iCell, T* oValues, size_t iCount)
{
    const std::vector<TCell>* cells = Elements(iCell);
    for (size_t i = 0; i < iCount; ++i)
        if (cells && i < cells->size())
            Read<Element>((*cells)[i], oValues[i]);
        else
            oValues[i] = T{};
}

// New elements in a new object of the cell: an array keeps no object it shares with another value.
template <class Element, class T>
void WriteElements(const T* iValues, size_t iCount, TCell& oCell, const TType* iType)
{
    if (iCount == 0 && iType->Kind == TTypeKind::DynArray) {
        oCell.R.Reset();
        return;
    }
    auto* array = new TAggregateObject(iCount);
    TObjectRef keep(array);
    for (size_t i = 0; i < iCount; ++i) {
        InitCell(iType->Element, array->Cells[i]);
        Write<Element>(iValues[i], array->Cells[i], iType->Element);
    }
    oCell.R = std::move(keep);
}

template <class Element, class T>
struct TCodec<DynArray<Element>, std::vector<T>> {
    static void Read(const TCell& iCell, std::vector<T>& oValue)
    {
        const std::vector<TCell>* cells = Elements(iCell);
        oValue.resize(cells ? cells->size() : 0);
        ReadElements<Element>(iCell, oValue.data(), oValue.size());
    }
    static void Write(const std::vector<T>& iValue, TCell& oCell, const TType* iType)
    {
        WriteElements<Element>(iValue.data(), iValue.size(), oCell, iType);
    }
};

// An open array is the caller's array: a var open array changes its elements
// in place and keeps its length.
template <class Element, class T>
struct TCodec<OpenArray<Element>, std::vector<T>> {
    static void Read(const TCell& iCell, std::vector<T>& oValue) { TCodec<DynArray<Element>, std::vector<T>>::Read(iCell, oValue); }
    static void Write(const std::vector<T>& iValue, TCell& oCell, const TType* iType)
    {
        if (!oCell.R)
            return;
        auto& cells = static_cast<TAggregateObject*>(oCell.R.Get())->Cells;
        for (size_t i = 0; i < cells.size() && i < iValue.size(); ++i)
            binding::Write<Element>(iValue[i], cells[i], iType->Element);
    }
};

template <int64_t Low, int64_t High, class Element, class T, size_t N>
struct TCodec<StaticArray<Low, High, Element>, std::array<T, N>> {
    static_assert(N == size_t(High - Low + 1), "the C++ array has another length than the declared one");
    static void Read(const TCell& iCell, std::array<T, N>& oValue) { ReadElements<Element>(iCell, oValue.data(), N); }
    static void Write(const std::array<T, N>& iValue, TCell& oCell, const TType* iType)
    {
        WriteElements<Element>(iValue.data(), N, oCell, iType);
    }
};

template <int64_t Low, int64_t High, class Element, class T, size_t N>
struct TCodec<StaticArray<Low, High, Element>, T[N]> {
    static_assert(N == size_t(High - Low + 1), "the C++ array has another length than the declared one");
    static void Read(const TCell& iCell, T (&oValue)[N]) { ReadElements<Element>(iCell, oValue, N); }
    static void Write(const T (&iValue)[N], TCell& oCell, const TType* iType) { WriteElements<Element>(iValue, N, oCell, iType); }
};

template <class Fields, size_t Count, class T>
struct TCodec<Record<Fields, Count>, T, std::enable_if_t<std::is_class_v<T>>> {
    static void Read(const TCell& iCell, T& oValue)
    {
        oValue = T{};
        const std::vector<TCell>* cells = Elements(iCell);
        if (cells && cells->size() == Count)
            Fields::Read(cells->data(), oValue);
    }
    static void Write(const T& iValue, TCell& oCell, const TType* iType)
    {
        auto* record = new TAggregateObject(Count);
        TObjectRef keep(record);
        for (size_t i = 0; i < Count; ++i)
            InitCell(iType->Fields[i].Type, record->Cells[i]);
        Fields::Write(iValue, record->Cells.data(), iType);
        oCell.R = std::move(keep);
    }
};

template <>
struct TCodec<Interface, TNativeRef> {
    static void Read(const TCell& iCell, TNativeRef& oValue) { oValue = TNativeRef(static_cast<TNativeObject*>(iCell.R.Get())); }
    static void Write(const TNativeRef& iValue, TCell& oCell, const TType* iType) { StoreInterface(*iType, iValue, oCell); }
};

template <>
struct TCodec<Variant, TVariantRef> {
    static void Read(const TCell& iCell, TVariantRef& oValue) { oValue = TVariantRef(static_cast<TVariantObject*>(iCell.R.Get())); }
    static void Write(const TVariantRef& iValue, TCell& oCell, const TType*) { oCell.R = TObjectRef(iValue.Get()); }
};

// Scripts cannot make a pointer of their own: every one they hold came from native code.
template <>
struct TCodec<Pointer, void*> {
    static void Read(const TCell& iCell, void*& oValue) { oValue = reinterpret_cast<void*>(intptr_t(iCell.I)); }
    static void Write(void* iValue, TCell& oCell, const TType*) { oCell.I = int64_t(reinterpret_cast<intptr_t>(iValue)); }
};

template <>
struct TCodec<ConstArray, std::vector<TConstArg>> {
    static void Read(const TCell& iCell, std::vector<TConstArg>& oValue) { oValue = ConstArrayOf(iCell); }
};

// --- Calls --------------------------------------------------------------------------

template <class TMethod>
struct TMethodTraits;

template <class R, class... A>
struct TMethodTraits<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
    using Class = void;
};

template <class R, class C, class... A>
struct TMethodTraits<R (C::*)(A...)> {
    using Result = R;
    using Args = std::tuple<A...>;
    using Class = C;
};

template <class R, class C, class... A>
struct TMethodTraits<R (C::*)(A...) const> : TMethodTraits<R (C::*)(A...)> {};

template <class R, class C, class... A>
struct TMethodTraits<R (C::*)(A...) noexcept> : TMethodTraits<R (C::*)(A...)> {};

template <class R, class C, class... A>
struct TMethodTraits<R (C::*)(A...) const noexcept> : TMethodTraits<R (C::*)(A...)> {};

// One argument on its way to the C++ method: read from its cell (unless it
// is an out parameter) and, for var and out parameters, written back.
template <class P, class Arg>
struct TArgument;

template <TParamMode Mode, class Declared, class Arg>
struct TArgument<Param<Mode, Declared>, Arg> {
    static constexpr bool ByReference = Mode == TParamMode::Var || Mode == TParamMode::Out;
    using Value = std::remove_cvref_t<Arg>;
    static_assert(ByReference == (std::is_lvalue_reference_v<Arg> && !std::is_const_v<std::remove_reference_t<Arg>>),
                  "var and out parameters are taken by non-const reference, value and const parameters by value or const reference");

    Value Held{};
    TArgument(TNativeArgs& iArgs, size_t iIndex)
    {
        if constexpr (Mode != TParamMode::Out)
            Read<Declared>(iArgs.Cell(iIndex), Held);
    }
    Value& Get() { return Held; }
    void WriteBack(TCell& oCell, const TType* iType)
    {
        if constexpr (ByReference)
            Write<Declared>(Held, oCell, iType);
    }
};

// Strings taken by const reference are read where they are.
template <TParamMode Mode>
struct TArgument<Param<Mode, Str>, const std::string&> {
    const std::string& Held;
    TArgument(TNativeArgs& iArgs, size_t iIndex) : Held(CellString(iArgs.Cell(iIndex))) {}
    const std::string& Get() { return Held; }
    void WriteBack(TCell&, const TType*) {}
};

// A native method that takes a string view reads the script's string where it is.
template <TParamMode Mode>
struct TArgument<Param<Mode, Str>, std::string_view> {
    static_assert(Mode == TParamMode::Value || Mode == TParamMode::Const, "a string view is a value or const parameter");
    std::string_view Held;
    TArgument(TNativeArgs& iArgs, size_t iIndex) : Held(CellString(iArgs.Cell(iIndex))) {}
    std::string_view Get() { return Held; }
    void WriteBack(TCell&, const TType*) {}
};

// A native method that takes a UTF-8 string view reads a script's WideString converted.
template <TParamMode Mode>
struct TArgument<Param<Mode, WideStr>, std::string_view> {
    static_assert(Mode == TParamMode::Value || Mode == TParamMode::Const, "a string view is a value or const parameter");
    std::string Held;
    TArgument(TNativeArgs& iArgs, size_t iIndex) { Read<WideStr>(iArgs.Cell(iIndex), Held); }
    std::string_view Get() { return Held; }
    void WriteBack(TCell&, const TType*) {}
};

// A procedural value runs on its script's run time, which the call knows.
template <TParamMode Mode, class Arg>
struct TArgument<Param<Mode, Procedure>, Arg> {
    static_assert(Mode == TParamMode::Value || Mode == TParamMode::Const, "procedural values are value or const parameters");
    static_assert(std::is_same_v<std::remove_cvref_t<Arg>, TScriptProcedure> && !std::is_rvalue_reference_v<Arg> &&
                      (!std::is_reference_v<Arg> || std::is_const_v<std::remove_reference_t<Arg>>),
                  "a procedural parameter is taken as TScriptProcedure by value or const reference");
    TScriptProcedure Held;
    TArgument(TNativeArgs& iArgs, size_t iIndex) : Held(iArgs.Procedure(iIndex)) {}
    const TScriptProcedure& Get() { return Held; }
    void WriteBack(TCell&, const TType*) {}
};

template <class... Params>
struct TParamList {};

template <auto Method, class TSelf, class Result, class... Params, size_t... I>
void Invoke(TSelf* iSelf, TNativeArgs& ioArgs, std::index_sequence<I...>)
{
    using Traits = TMethodTraits<decltype(Method)>;
    using Args = typename Traits::Args;
    static_assert(std::tuple_size_v<Args> == sizeof...(Params), "the C++ method has another number of parameters than the declaration");
    std::tuple<TArgument<Params, std::tuple_element_t<I, Args>>...> arguments{TArgument<Params, std::tuple_element_t<I, Args>>(ioArgs, I)...};
    auto call = [&]() -> decltype(auto) {
        if constexpr (std::is_void_v<typename Traits::Class>)
            return Method(std::get<I>(arguments).Get()...);
        else
            return (iSelf->*Method)(std::get<I>(arguments).Get()...);
    };
    if constexpr (std::is_void_v<Result>) {
        static_assert(std::is_void_v<typename Traits::Result>, "a procedure is bound to a C++ method that returns a value");
        call();
    } else {
        static_assert(!std::is_void_v<typename Traits::Result>, "a function is bound to a C++ method that returns nothing");
        Write<Result>(call(), ioArgs.Result(), ioArgs.ResultType());
    }
    (std::get<I>(arguments).WriteBack(ioArgs.Cell(I), ioArgs.ArgType(I)), ...);
}

// A failure of the native code reaches the script as an exception it can
// catch, with the native text.
template <auto Method, class TSelf, class Result, class... Params>
void Call(TSelf* iSelf, TNativeArgs& ioArgs, Signature<Result, Params...>*)
{
    try {
        Invoke<Method, TSelf, Result, Params...>(iSelf, ioArgs, std::index_sequence_for<Params...>());
    } catch (const std::exception& error) {
        ThrowNative(error);
    }
}

// As Call, the object found first (inside the same guard: a failure to find it reaches the script the same way).
template <auto Method, class TGetSelf, class Result, class... Params>
void NativeCall(TGetSelf&& iGetSelf, TNativeArgs& ioArgs, Signature<Result, Params...>*)
{
    try {
        auto* self = iGetSelf();
        Invoke<Method, std::remove_pointer_t<decltype(self)>, Result, Params...>(self, ioArgs, std::index_sequence_for<Params...>());
    } catch (const std::exception& error) {
        ThrowNative(error);
    }
}

// What a table calls for a slot.
using TThunk = void (*)(TNativeObject& iSelf, TNativeArgs& ioArgs);

// The thunk of a method of an interface whose native objects are of class T.
template <class T, auto Method, class TSignature>
void MethodThunk(TNativeObject& iSelf, TNativeArgs& ioArgs)
{
    Call<Method>(static_cast<T*>(&iSelf), ioArgs, static_cast<TSignature*>(nullptr));
}

// The thunk of a method bound straight to the native interface N of an
// object of class T: T::Native<N>() finds it (raising a script exception when
// the object lacks it) and the method of N is called with the arguments converted.
template <class T, class N, auto Method, class TSignature>
void NativeThunk(TNativeObject& iSelf, TNativeArgs& ioArgs)
{
    NativeCall<Method>([&]() -> N* { return &static_cast<T&>(iSelf).template Native<N>(); }, ioArgs,
                       static_cast<TSignature*>(nullptr));
}

// An adapter's method with logic of its own is a member of T (called on the
// script object, which is then a T), or a static member of T that takes the
// native interface first (called for any object that has N).
template <auto Method, class N, class Result, class... Params, size_t... I>
void InvokeOnNative(N& iSelf, TNativeArgs& ioArgs, std::index_sequence<I...>)
{
    using Traits = TMethodTraits<decltype(Method)>;
    using Args = typename Traits::Args;
    static_assert(std::tuple_size_v<Args> == sizeof...(Params) + 1,
                  "the adapter's function has another number of parameters than the declaration and the native object");
    std::tuple<TArgument<Params, std::tuple_element_t<I + 1, Args>>...> arguments{
        TArgument<Params, std::tuple_element_t<I + 1, Args>>(ioArgs, I)...};
    auto call = [&]() -> decltype(auto) { return Method(iSelf, std::get<I>(arguments).Get()...); };
    if constexpr (std::is_void_v<Result>) {
        static_assert(std::is_void_v<typename Traits::Result>, "a procedure is bound to a C++ method that returns a value");
        call();
    } else {
        static_assert(!std::is_void_v<typename Traits::Result>, "a function is bound to a C++ method that returns nothing");
        Write<Result>(call(), ioArgs.Result(), ioArgs.ResultType());
    }
    (std::get<I>(arguments).WriteBack(ioArgs.Cell(I), ioArgs.ArgType(I)), ...);
}

template <auto Method, class TGetSelf, class Result, class... Params>
void NativeCallWithSelf(TGetSelf&& iGetSelf, TNativeArgs& ioArgs, Signature<Result, Params...>*)
{
    try {
        auto* self = iGetSelf();
        InvokeOnNative<Method, std::remove_pointer_t<decltype(self)>, Result, Params...>(*self, ioArgs,
                                                                                         std::index_sequence_for<Params...>());
    } catch (const std::exception& error) {
        ThrowNative(error);
    }
}

template <class T, class N, auto Method, class TSignature>
void AdapterThunk(TNativeObject& iSelf, TNativeArgs& ioArgs)
{
    if constexpr (std::is_void_v<typename TMethodTraits<decltype(Method)>::Class>)
        NativeCallWithSelf<Method>([&]() -> N* { return &static_cast<T&>(iSelf).template Native<N>(); }, ioArgs,
                                   static_cast<TSignature*>(nullptr));
    else
        MethodThunk<T, Method, TSignature>(iSelf, ioArgs);
}

// Whether a C++ method takes the declared number of parameters (a static
// adapter function the native interface besides) and returns a value exactly
// when the declaration is a function; the converters check the types.
template <auto Method, class TSignature>
inline constexpr bool Fits = false;

template <auto Method, class Result, class... Params>
inline constexpr bool Fits<Method, Signature<Result, Params...>> =
    std::tuple_size_v<typename TMethodTraits<decltype(Method)>::Args> ==
        sizeof...(Params) + (std::is_void_v<typename TMethodTraits<decltype(Method)>::Class> ? 1 : 0) &&
    std::is_void_v<Result> == std::is_void_v<typename TMethodTraits<decltype(Method)>::Result>;

// Whether a C++ parameter of type Arg takes a declared parameter P: a
// converter reads it (unless it is an out parameter) and writes var and out
// parameters back, which are taken by non-const reference and no others are.
template <class P, class Arg>
inline constexpr bool ArgumentFits = false;

template <TParamMode Mode, class Declared, class Arg>
inline constexpr bool ArgumentFits<Param<Mode, Declared>, Arg> = [] {
    using Value = std::remove_cvref_t<Arg>;
    constexpr bool byReference = Mode == TParamMode::Var || Mode == TParamMode::Out;
    constexpr bool nonConstReference = std::is_lvalue_reference_v<Arg> && !std::is_const_v<std::remove_reference_t<Arg>>;
    if constexpr (std::is_same_v<Declared, Procedure>)
        return !byReference && std::is_same_v<Value, TScriptProcedure> && !std::is_rvalue_reference_v<Arg> && !nonConstReference;
    else if constexpr ((std::is_same_v<Declared, Str> || std::is_same_v<Declared, WideStr>) && std::is_same_v<Arg, std::string_view>)
        return !byReference;
    else
        return byReference == nonConstReference && (Mode == TParamMode::Out || Readable<Declared, Value>) &&
               (!byReference || Writable<Declared, Value>);
}();

// Whether the C++ method's parameter that takes the declared parameter I
// fits it; true when the counts differ (Fits reports that).
template <auto Method, class TSignature, size_t I>
inline constexpr bool ParamFits = true;

template <auto Method, class Result, class... Params, size_t I>
inline constexpr bool ParamFits<Method, Signature<Result, Params...>, I> = [] {
    using Traits = TMethodTraits<decltype(Method)>;
    constexpr size_t self = std::is_void_v<typename Traits::Class> ? 1 : 0; // a static adapter function takes the native object first
    if constexpr (!Fits<Method, Signature<Result, Params...>> || I >= sizeof...(Params))
        return true;
    else
        return ArgumentFits<std::tuple_element_t<I, std::tuple<Params...>>, std::tuple_element_t<I + self, typename Traits::Args>>;
}();

// Whether a converter writes the C++ method's result as the declared one; true for procedures.
template <auto Method, class TSignature>
inline constexpr bool ResultFits = true;

template <auto Method, class Result, class... Params>
inline constexpr bool ResultFits<Method, Signature<Result, Params...>> = [] {
    using Returned = typename TMethodTraits<decltype(Method)>::Result;
    if constexpr (std::is_void_v<Result> || std::is_void_v<Returned>)
        return true;
    else
        return Writable<Result, std::remove_cvref_t<Returned>>;
}();

// Whether the C++ method fits the declaration in every respect: its table binds it.
template <auto Method, class TSignature>
inline constexpr bool Binds = false;

template <auto Method, class Result, class... Params>
inline constexpr bool Binds<Method, Signature<Result, Params...>> =
    Fits<Method, Signature<Result, Params...>> && ResultFits<Method, Signature<Result, Params...>> &&
    []<size_t... I>(std::index_sequence<I...>) { return (ParamFits<Method, Signature<Result, Params...>, I> && ...); }(
        std::index_sequence_for<Params...>());

// A function of a declaration file: a static member of TImpl, or a member called on iSelf.
template <auto Method, class TSignature, class TImpl>
bool AddFunction(TScriptEngine& ioEngine, const char* iDeclaration, TImpl* iSelf)
{
    if (!std::is_void_v<typename TMethodTraits<decltype(Method)>::Class> && !iSelf)
        throw Exception(std::string("The native function of '") + iDeclaration + "' is a member and needs its object");
    return ioEngine.AddFunction(iDeclaration, [iSelf](TNativeArgs& ioArgs) { Call<Method>(iSelf, ioArgs, static_cast<TSignature*>(nullptr)); });
}

} // namespace binding
} // namespace korvandi
