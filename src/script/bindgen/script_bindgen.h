#pragma once

// The binding generator: a declaration file of script types, interfaces and
// functions in, the C++ header that binds them out. The header, in the
// namespace korvandi::bindings::<name>, holds:
//   - Declare<TImpl>(engine, self): declares every type, interface and
//     function of the file to the engine in the file's order, each by its
//     text; a function calls the C++ function of its name, a static member of
//     TImpl or, given self, a member of self;
//   - for every interface I, I<name>Guid and the template ITable<T>(): the
//     method table of native objects of class T, slot order the declaration
//     order, each thunk calling T's method of that name. T states the slot
//     order of its C++ interface with "using ISlots = binding::Slots<...>"
//     (the interface's own methods, after its ancestor's); a missing or
//     reordered method does not compile.
// An interface that declarations use before its own may be declared forward
// ("IFoo = interface(IUnknown) ['{GUID}'];") and completed later in the file
// with its real ancestor, the same GUID and its methods; one never completed
// is refused.

// A declaration file may use the types, constants and interfaces of declaration
// files that an earlier import declares to the same engine: they are named as
// its imports; the header includes theirs and declares nothing of them again.

#include <string>
#include <vector>

namespace korvandi {

// A declaration file that an earlier import declares.
struct TScriptBindingImport {
    std::string File; // named in messages
    std::string Text;
    std::string Name; // the name of its header and namespace
};

// The header for the declaration file iText (named iFile in messages).
// Raises TScriptSyntaxError with the file, row and column of a malformed or
// unsupported declaration.
std::string GenerateScriptBindings(const std::string& iFile, const std::string& iText, const std::string& iName,
                                   const std::vector<TScriptBindingImport>& iImports = {});

} // namespace korvandi
