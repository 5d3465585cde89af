#pragma once

// Which native objects answer the interfaces of a declaration file: the
// declarations (read by the interpreter's parser, as the bindings are), the
// native interfaces of the headers under a source folder and a map of what
// differs in, a header of X-macros out.
//
// Every interface the file declares (not a forward declaration) is answered
// by the native interface of its name, a class or struct of that name in a
// header under the source folder, through the adapter of the interface or of
// its nearest ancestor that the map names. The map's places say which folders
// of native headers each place may include, each place above those before it
// (it may use their adapters); an interface goes to the first place that may
// include its native interface and is not below the place of its adapter.
//
// The map, one entry a line ('#' starts a comment):
//   place <place> <folder>...            the folders (under the source folder) a place may include
//   adapter <interface> <class> <place>  the adapter of the interface and its descendants
//   native <interface> <native name>     a native interface of another name; void: answered with
//                                        no native check, only beside others (see also)
//   in <place> <interface>...            interfaces whose methods use types only a later place has,
//                                        and their descendants
//   none <interface>...                  interfaces no native object answers here
//   also <class> <interface>...          interfaces (of this file or of an import) that the adapter
//                                        class answers beside its own when the object has their
//                                        native interface
//   table <place>                        a place whose list is a table: an object answers every
//                                        interface of it that it has (the core's), not only those
//                                        of the adapter it picks
//
// The header defines, for each place, KORVANDI_<PLACE>_ANSWERS(X), X(bindings
// namespace, declared, native, adapter) for each of its interfaces, derived
// before base (the first one an object has picks its adapter), and for each
// adapter of the place KORVANDI_<PLACE>_ANSWERS_OF_<adapter>(X) over the
// interfaces it answers, in the same order, those of 'also' last; and
// KORVANDI_<PLACE>_ADAPTERS(X), X(native, adapter, its ANSWERS_OF macro) in
// the order of KORVANDI_<PLACE>_ANSWERS, for KORVANDI_SCRIPT_ADAPTER_IF_HAS
// (script/host/script_answer_lists.h).
//
// A declaration the parser cannot read, a declared interface that nothing
// answers, and a map entry that names nothing stop the generator with
// compiler-style messages naming the file and line. So does an interface an
// object would lose: a class of the headers a place (not a table) may include
// that has native interfaces of the place which the adapter its first one
// picks does not answer (nor, through a descendant, an ancestor of this file)
// — the declaration of the interface lost is named.

#include <stdexcept>
#include <string>
#include <vector>

#include "script/bindgen/script_bindgen.h"

namespace korvandi {

struct TScriptAnswersInput {
    std::string File; // the declaration file, named in messages
    std::string Text;
    std::string Name; // its bindings' name (namespace korvandi::bindings::<Name>)
    std::vector<TScriptBindingImport> Imports;
    std::string MapFile; // named in messages
    std::string MapText;
    std::string Source; // the folder of the native headers
};

// Every message, one a line ("file:line: error: text").
class EScriptAnswers : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The header; raises TScriptSyntaxError for a declaration that cannot be read
// and EScriptAnswers for what the map and the headers do not answer.
std::string GenerateScriptAnswers(const TScriptAnswersInput& iInput);

} // namespace korvandi
