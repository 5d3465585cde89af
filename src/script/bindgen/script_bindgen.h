#pragma once

// The binding generator: a declaration file of script types, interfaces and
// functions in, the C++ header that binds them out. The header, in the
// namespace korvandi::bindings::<name>, holds:
//   - Declare<TImpl>(engine, self): declares every type, interface and
//     function of the file to the engine in the file's order, each by its
//     text; a function calls the C++ function of its name, a static member of
//     TImpl or, given self, a member of self;
//   - for every interface I, I<name>Guid and the template
//     I<name>Table<T, N, A = T>(): the method table of script objects of
//     class T, slot order the declaration order (the ancestors' methods
//     first). A slot calls the adapter A's method of its name when A has one
//     (a method with logic of its own: a member of T, or a static function
//     that takes the native interface first), else the native interface N's
//     method of that name directly (T::Native<N>() finds N); a missing
//     method, or one whose parameters or result do not fit the declaration,
//     fails the build with the declaration file's name and line.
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
