/*
 * Describes the types of scripts and handles the cells that hold their values. A type table starts
 * with pointers to one shared set of built-in types and then owns the types added to it, so types
 * can be compared by address across tables. Interface types form a chain through Ancestor, which
 * the lookups walk from the type itself upwards. InitCell, CopyCell and MutableCellString follow
 * the type or the sharing of a cell to give records, static arrays and strings the behaviour of
 * values.
 */
#include "script/script_types.h"

namespace korvandi {

// Compares exactly, so the caller must pass the name in the same lower case as the stored one.
// Gives -1 if there is no such field.
int TType::FieldIndex(const std::string& iLower) const
{
    for (size_t i = 0; i < Fields.size(); ++i)
        if (Fields[i].Name == iLower)
            return int(i);
    return -1;
}

// Counts the methods of the whole chain, the type's own included. FindMethod uses the ancestor's
// count as the first slot of a type.
size_t TType::SlotCount() const
{
    size_t count = 0;
    for (const TType* type = this; type; type = type->Ancestor)
        count += type->Methods.size();
    return count;
}

// Searches the nearest type first, so a method declared again hides the inherited one. oSlot is
// left unchanged when nothing is found.
const TInterfaceMethod* TType::FindMethod(const std::string& iLower, size_t& oSlot) const
{
    for (const TType* type = this; type; type = type->Ancestor)
        for (size_t i = 0; i < type->Methods.size(); ++i)
            if (type->Methods[i].Name == iLower) {
                // Ancestors' methods take the lower slots: with 3 inherited methods, the second
                // own method has slot 3 + 1 = 4. Adding a method to an ancestor therefore moves
                // the slots of its descendants.
                oSlot = (type->Ancestor ? type->Ancestor->SlotCount() : 0) + i;
                return &type->Methods[i];
            }
    return nullptr;
}

// Uses the same order as FindMethod: a type's own property comes before an inherited one of that
// name.
const TInterfaceProperty* TType::FindProperty(const std::string& iLower) const
{
    for (const TType* type = this; type; type = type->Ancestor)
        for (const TInterfaceProperty& property : type->Properties)
            if (property.Name == iLower)
                return &property;
    return nullptr;
}

// A type inherits from itself here. The test is on the address, not the name, and a null argument
// gives false.
bool TType::InheritsFrom(const TType* iInterface) const
{
    for (const TType* type = this; type; type = type->Ancestor)
        if (type == iInterface)
            return true;
    return false;
}

// Text for messages. Types without a name are spelled out from their elements, recursively, as in
// array[0..3] of Integer. Sets, dynamic and static arrays need an Element; an open array without
// one is array of const.
std::string TType::Describe() const
{
    if (!Name.empty())
        return Name;
    switch (Kind) {
    case TTypeKind::Set: return "set of " + Element->Describe();
    case TTypeKind::DynArray: return "array of " + Element->Describe();
    case TTypeKind::OpenArray: return Element ? "array of " + Element->Describe() : "array of const";
    case TTypeKind::StaticArray: return "array[" + std::to_string(Low) + ".." + std::to_string(High) + "] of " + Element->Describe();
    case TTypeKind::Record: return "record";
    case TTypeKind::Enum: return "enumeration";
    case TTypeKind::Procedure: return "procedural type";
    default: return "type";
    }
}

// The built-in types, made once and shared by every program, so that native
// declarations and scripts agree on them. Nothing changes them after start.
struct TBuiltinTypes {
    // Each type has its own heap allocation, so pointers handed out by Make stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<TType>> Types;
    TType* Make(TTypeKind iKind, std::string iName)
    {
        auto type = std::make_unique<TType>();
        type->Kind = iKind;
        type->Name = std::move(iName);
        Types.push_back(std::move(type));
        return Types.back().get();
    }
};

TTypeTable::TTypeTable()
{
    // Built once, at the first table. The inner table uses the other constructor, as this one
    // would enter its own initialisation again.
    static const TTypeTable* builtins = [] {
        static TBuiltinTypes store;
        auto* table = new TTypeTable(store);
        return table;
    }();
    *this = *builtins;
    // The list of owned types starts empty; the built-in ones belong to the store and outlive the
    // table.
    fTypes.clear();
}

TTypeTable::TTypeTable(TBuiltinTypes& ioStore)
{
    // Hides the member Make inside this constructor, so the built-in types go to the shared store
    // and not to fTypes.
    auto Make = [&](TTypeKind iKind, std::string iName) { return ioStore.Make(iKind, std::move(iName)); };
    auto integer = [&](const char* iName, int iBits, bool iSigned) {
        TType* type = Make(TTypeKind::Integer, iName);
        type->Bits = iBits;
        type->Signed = iSigned;
        // 64 bits are handled apart because the shifts would overflow. Otherwise 16 signed bits
        // give -32768 to 32767, and 32 unsigned bits give 0 to 4294967295, which still fits the
        // int64_t bounds.
        type->Low = iBits == 64 ? INT64_MIN : iSigned ? -(int64_t(1) << (iBits - 1)) : 0;
        type->High = iBits == 64 ? INT64_MAX : iSigned ? (int64_t(1) << (iBits - 1)) - 1 : (int64_t(1) << iBits) - 1;
        return type;
    };
    Integer = integer("Integer", 32, true);
    Int64 = integer("Int64", 64, true);
    Cardinal = integer("Cardinal", 32, false);
    Byte = integer("Byte", 8, false);
    ShortInt = integer("ShortInt", 8, true);
    Word = integer("Word", 16, false);
    SmallInt = integer("SmallInt", 16, true);
    Double = Make(TTypeKind::Float, "Double");
    Double->Bits = 64;
    Single = Make(TTypeKind::Float, "Single");
    Single->Bits = 32;
    Boolean = Make(TTypeKind::Boolean, "Boolean");
    Boolean->High = 1;
    Char = Make(TTypeKind::Char, "Char");
    Char->High = 255;
    WideChar = Make(TTypeKind::Char, "WideChar");
    WideChar->Bits = 16;
    WideChar->High = 0xFFFF;
    String = Make(TTypeKind::String, "string");
    WideString = Make(TTypeKind::WideString, "WideString");
    IUnknown = Make(TTypeKind::Interface, "IUnknown");
    IUnknown->Guid = "{00000000-0000-0000-C000-000000000046}";
    Variant = Make(TTypeKind::Variant, "Variant");
    Pointer = Make(TTypeKind::Pointer, "Pointer");
    Nil = Make(TTypeKind::Nil, "nil");
    Void = Make(TTypeKind::Void, "");
    ByteSet = Make(TTypeKind::Set, "");
    ByteSet->Element = Byte;
    // The keys are lower case, so names must be lowered before a lookup. Aliases share one TType:
    // Extended, Currency and TDateTime are the very same type as Double and cannot be told apart
    // later.
    Named = {{"integer", Integer}, {"longint", Integer}, {"int64", Int64}, {"cardinal", Cardinal},
             {"longword", Cardinal}, {"dword", Cardinal}, {"byte", Byte}, {"shortint", ShortInt},
             {"word", Word}, {"smallint", SmallInt}, {"double", Double}, {"extended", Double},
             {"real", Double}, {"currency", Double}, {"single", Single}, {"boolean", Boolean},
             {"char", Char}, {"ansichar", Char}, {"string", String}, {"ansistring", String},
             {"variant", Variant}, {"pointer", Pointer}, {"widechar", WideChar}, {"widestring", WideString},
             {"unicodestring", WideString}, {"iunknown", IUnknown}, {"iinterface", IUnknown},
             {"tdatetime", Double}, {"tdate", Double}, {"ttime", Double}};
}

// Takes ownership and returns a plain pointer, which is valid as long as the table keeps the type.
TType* TTypeTable::Add(std::unique_ptr<TType> iType)
{
    fTypes.push_back(std::move(iType));
    return fTypes.back().get();
}

// Does not enter the name in Named; a type made here is not found by name until that is done.
TType* TTypeTable::Make(TTypeKind iKind, std::string iName)
{
    auto type = std::make_unique<TType>();
    type->Kind = iKind;
    type->Name = std::move(iName);
    return Add(std::move(type));
}

// Gives a cell the zero value of its type and drops what it held. Records and static arrays get
// their object at once, with nested ones filled recursively, while other kinds start without an
// object.
void InitCell(const TType* iType, TCell& oCell)
{
    oCell.I = 0;
    oCell.R.Reset();
    if (iType->Kind == TTypeKind::StaticArray) {
        // Both bounds are included, so array[1..10] gets 10 - 1 + 1 = 10 cells.
        auto* array = new TAggregateObject(size_t(iType->High - iType->Low + 1));
        for (TCell& cell : array->Cells)
            InitCell(iType->Element, cell);
        oCell.R = TObjectRef(array);
    } else if (iType->Kind == TTypeKind::Record) {
        auto* record = new TAggregateObject(iType->Fields.size());
        for (size_t i = 0; i < iType->Fields.size(); ++i)
            InitCell(iType->Fields[i].Type, record->Cells[i]);
        oCell.R = TObjectRef(record);
    }
}

// Assignment by value: records and static arrays are copied in depth, so changing the copy leaves
// the source alone. Other kinds share the object, which for strings is made up for by
// MutableCellString. iType must be the type the source was built with, as its fields are matched
// to the cells by index.
void CopyCell(const TType* iType, const TCell& iFrom, TCell& oTo)
{
    if (!iType->IsAggregateValue() || !iFrom.R) {
        oTo.I = iFrom.I;
        oTo.R = iFrom.R;
        return;
    }
    const auto* from = static_cast<const TAggregateObject*>(iFrom.R.Get());
    auto* copy = new TAggregateObject(from->Cells.size());
    // Owns the copy from here on, so it is released if copying an element throws.
    TObjectRef keep(copy);
    for (size_t i = 0; i < from->Cells.size(); ++i) {
        const TType* element = iType->Kind == TTypeKind::Record ? iType->Fields[i].Type : iType->Element;
        CopyCell(element, from->Cells[i], copy->Cells[i]);
    }
    // The target is written last, when the source is no longer needed, so both may be the same
    // cell.
    oTo.I = 0;
    oTo.R = std::move(keep);
}

// Call this before changing a string in place. An empty cell gets a new string, and a shared one
// is first copied, so other holders keep the old text. The cell must hold a string or nothing, as
// the cast is unchecked, and the reference lasts only while the cell keeps that object.
std::string& MutableCellString(TCell& ioCell)
{
    if (!ioCell.R)
        ioCell.R = TObjectRef(new TStringObject(std::string()));
    else if (ioCell.R.Shared())
        ioCell.R = TObjectRef(new TStringObject(static_cast<TStringObject*>(ioCell.R.Get())->S));
    return static_cast<TStringObject*>(ioCell.R.Get())->S;
}

} // namespace korvandi
