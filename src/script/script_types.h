#pragma once

// The static types the checker gives every expression and variable.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/script_ast.h"
#include "script/script_value.h"

namespace korvandi {

enum class TTypeKind {
    Void, Integer, Float, Boolean, Char, String, Enum, Set, StaticArray, DynArray, OpenArray, Record,
    Class, Interface, Procedure, Variant, Pointer, Nil, TypeRef, WideString
};

struct TType;

struct TField {
    std::string Name; // lower case
    TType* Type;
};

struct TParamInfo {
    std::string Name;
    TType* Type;
    TParamMode Mode;
    // A value parameter with a default may be left out of a call, with the
    // parameters after it (which all have defaults).
    bool HasDefault = false;
    TCell Default;
};

struct TSignature {
    std::vector<TParamInfo> Params;
    TType* Result = nullptr; // null for a procedure
};

// A method of an interface type: its slot is its index after the ancestors' methods.
struct TInterfaceMethod {
    std::string Name; // lower case
    std::string OrigName;
    TSignature Signature;
    std::string Shape; // the header without parameter names, as native method tables are checked against
};

// A property of an interface: reading it calls Read, assigning it calls Write
// (methods of the interface or its ancestors; empty when left out).
struct TInterfaceProperty {
    std::string Name; // lower case
    std::string OrigName;
    TType* Type = nullptr;
    std::string Read;  // lower case
    std::string Write; // lower case
    TType* Owner = nullptr; // the interface that declares it: its accessors are found from there
};

struct TType {
    TTypeKind Kind;
    std::string Name;
    int Bits = 0;         // integer family: 8, 16, 32 or 64; Float: 32 or 64
    bool Signed = true;
    int64_t Low = 0;      // ordinal range; static array index range
    int64_t High = 0;
    std::vector<std::string> EnumNames; // as declared
    TType* Element = nullptr;  // set element, array element, index type of a static array
    TType* Index = nullptr;
    std::vector<TField> Fields;
    TSignature Signature;      // procedural types
    const TScriptClass* Class = nullptr;
    // Interfaces: the GUID in upper case with braces (empty: none), the
    // ancestor, the methods this interface adds in slot order, and whether
    // only its forward declaration has been seen.
    std::string Guid;
    TType* Ancestor = nullptr;
    std::vector<TInterfaceMethod> Methods;
    std::vector<TInterfaceProperty> Properties; // they take no slots
    bool Forward = false;
    // Native method tables already checked against this interface.
    mutable std::vector<uint64_t> CheckedTables;

    bool IsOrdinal() const
    {
        return Kind == TTypeKind::Integer || Kind == TTypeKind::Boolean || Kind == TTypeKind::Char || Kind == TTypeKind::Enum;
    }
    bool IsManaged() const
    {
        return Kind == TTypeKind::String || Kind == TTypeKind::Set || Kind == TTypeKind::StaticArray ||
               Kind == TTypeKind::DynArray || Kind == TTypeKind::OpenArray || Kind == TTypeKind::Record || Kind == TTypeKind::Class ||
               Kind == TTypeKind::Interface || Kind == TTypeKind::Variant || Kind == TTypeKind::WideString;
    }
    // Static arrays and records are values: assignment copies them.
    bool IsAggregateValue() const { return Kind == TTypeKind::StaticArray || Kind == TTypeKind::Record; }
    int FieldIndex(const std::string& iLower) const;
    // Interfaces: the number of method slots with the ancestors', and the
    // method of that name with its slot (null when there is none).
    size_t SlotCount() const;
    const TInterfaceMethod* FindMethod(const std::string& iLower, size_t& oSlot) const;
    // The property of that name, the descendant's first (null when there is none).
    const TInterfaceProperty* FindProperty(const std::string& iLower) const;
    bool InheritsFrom(const TType* iInterface) const;
    std::string Describe() const;
};

// Keeps every type of a compiled script; the built-in types come first.
class TTypeTable {
public:
    TTypeTable();
    TTypeTable& operator=(const TTypeTable& iOther)
    {
        if (this != &iOther) {
            Void = iOther.Void; Integer = iOther.Integer; Int64 = iOther.Int64; Cardinal = iOther.Cardinal;
            Byte = iOther.Byte; ShortInt = iOther.ShortInt; Word = iOther.Word; SmallInt = iOther.SmallInt;
            Double = iOther.Double; Single = iOther.Single; Boolean = iOther.Boolean; Char = iOther.Char;
            String = iOther.String; Variant = iOther.Variant; Pointer = iOther.Pointer; Nil = iOther.Nil;
            ByteSet = iOther.ByteSet; Named = iOther.Named; WideChar = iOther.WideChar;
            WideString = iOther.WideString; IUnknown = iOther.IUnknown;
        }
        return *this;
    }
    TType* Add(std::unique_ptr<TType> iType);
    TType* Make(TTypeKind iKind, std::string iName);

    TType* Void;
    TType* Integer; TType* Int64; TType* Cardinal; TType* Byte; TType* ShortInt; TType* Word; TType* SmallInt;
    TType* Double; TType* Single;
    TType* Boolean;
    TType* Char;
    TType* WideChar;
    TType* String;
    TType* WideString;
    TType* IUnknown; // the root of every interface; every native object has it
    TType* Variant;
    TType* Pointer;
    TType* Nil;
    TType* ByteSet; // "set of Byte", the type of untyped set constructors

    // Built-in type names, lower case -> type.
    std::vector<std::pair<std::string, TType*>> Named;

private:
    explicit TTypeTable(struct TBuiltinTypes& ioStore);
    std::vector<std::unique_ptr<TType>> fTypes;
};

// The value of a cell of the type after a store: the integer family wraps to its width.
inline int64_t WrapInteger(const TType* iType, int64_t iValue)
{
    switch (iType->Bits) {
    case 8: return iType->Signed ? int64_t(int8_t(iValue)) : int64_t(uint8_t(iValue));
    case 16: return iType->Signed ? int64_t(int16_t(iValue)) : int64_t(uint16_t(iValue));
    case 32: return iType->Signed ? int64_t(int32_t(iValue)) : int64_t(uint32_t(iValue));
    default: return iValue;
    }
}

// A new zero value of the type in the cell (aggregates get their object).
void InitCell(const TType* iType, TCell& oCell);
// Copies a value of the type: aggregates deep, everything else by reference.
void CopyCell(const TType* iType, const TCell& iFrom, TCell& oTo);

} // namespace korvandi
