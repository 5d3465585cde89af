// korvandi_bindgen <declaration file> <header> <name> [<file>:<name> ...]:
// writes the C++ bindings of the declaration file; the further arguments are
// the declaration files of earlier imports whose declarations it uses.
// korvandi_bindgen --answers <declaration file> <map> <source folder> <header> <name> [<file>:<name> ...]:
// writes which native objects answer its interfaces (script_answers.h).
// A malformed declaration is reported as "file:row:col: error: text", what
// nothing answers as "file:line: error: text", and nothing is written. The
// header is left alone when its text would not change, so that nothing
// rebuilds for nothing.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "script/bindgen/script_answers.h"
#include "script/bindgen/script_bindgen.h"
#include "script/script_error.h"

namespace {

bool ReadFile(const char* iName, std::string& oText)
{
    std::ifstream file(iName, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream text;
    text << file.rdbuf();
    oText = text.str();
    return bool(file) || file.eof();
}

int Usage()
{
    std::fprintf(stderr, "usage: korvandi_bindgen <declaration file> <header> <name> [<imported file>:<name> ...]\n"
                         "       korvandi_bindgen --answers <declaration file> <map> <source folder> <header> <name> "
                         "[<imported file>:<name> ...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const bool answers = argc > 1 && std::strcmp(argv[1], "--answers") == 0;
    const int first = answers ? 2 : 1; // the declaration file
    const int imported = answers ? 7 : 4;
    if (argc < imported)
        return Usage();
    const char* headerName = argv[answers ? 5 : 2];
    const char* name = argv[answers ? 6 : 3];
    std::vector<korvandi::TScriptBindingImport> imports;
    for (int i = imported; i < argc; ++i) {
        std::string arg = argv[i];
        size_t colon = arg.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == arg.size()) {
            std::fprintf(stderr, "%s: error: an import is given as <file>:<name>\n", argv[i]);
            return 2;
        }
        korvandi::TScriptBindingImport import{arg.substr(0, colon), {}, arg.substr(colon + 1)};
        if (!ReadFile(import.File.c_str(), import.Text)) {
            std::fprintf(stderr, "%s: error: cannot read the file\n", import.File.c_str());
            return 1;
        }
        imports.push_back(std::move(import));
    }
    std::string text;
    if (!ReadFile(argv[first], text)) {
        std::fprintf(stderr, "%s: error: cannot read the file\n", argv[first]);
        return 1;
    }
    std::string header;
    try {
        if (answers) {
            korvandi::TScriptAnswersInput input{argv[first], text, name, imports, argv[3], {}, argv[4]};
            if (!ReadFile(argv[3], input.MapText)) {
                std::fprintf(stderr, "%s: error: cannot read the file\n", argv[3]);
                return 1;
            }
            header = korvandi::GenerateScriptAnswers(input);
        } else {
            header = korvandi::GenerateScriptBindings(argv[first], text, name, imports);
        }
    } catch (const korvandi::TScriptSyntaxError& error) {
        std::fprintf(stderr, "%s:%d:%d: error: %s\n", error.Pos.File.c_str(), error.Pos.Row, error.Pos.Col, error.Text.c_str());
        return 1;
    } catch (const korvandi::EScriptAnswers& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: error: %s\n", argv[first], error.what());
        return 1;
    }
    std::string old;
    if (ReadFile(headerName, old) && old == header)
        return 0;
    std::ofstream out(headerName, std::ios::binary | std::ios::trunc);
    out << header;
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: error: cannot write the file\n", headerName);
        return 1;
    }
    return 0;
}
