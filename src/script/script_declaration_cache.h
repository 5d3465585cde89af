#pragma once

// Declaration texts parsed once per process. Every host declares the same
// functions, types and interface methods by text at every compile; the
// syntax trees of those texts are kept, shared and never changed, so that a
// later declaration of the same text only compiles the tree against the
// host's types. Safe to call from any thread.

#include <memory>
#include <string>

#include "script/script_ast.h"

namespace korvandi {

// "function Foo(A: Integer; var B: string): Boolean;". Raises TScriptSyntaxError.
std::shared_ptr<const TAst> ParsedRoutineHeader(const std::string& iText);
// A type as written after "type X =". Raises TScriptSyntaxError.
std::shared_ptr<const TAst> ParsedTypeText(const std::string& iText);
// "Name: Type = Value". Raises TScriptSyntaxError.
std::shared_ptr<const TAst> ParsedConstantText(const std::string& iText);
// "property Caption: string read GetCaption write SetCaption". Raises TScriptSyntaxError.
std::shared_ptr<const TAst> ParsedPropertyText(const std::string& iText);

} // namespace korvandi
