// korvandi_bindgen <declaration file> <header> <name> [<file>:<name> ...]:
// writes the C++ bindings of the declaration file; the further arguments are
// the declaration files of earlier imports whose declarations it uses. A malformed declaration is reported as
// "file:row:col: error: text" and nothing is written. The header is left
// alone when its text would not change, so that nothing rebuilds for nothing.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: korvandi_bindgen <declaration file> <header> <name> [<imported file>:<name> ...]\n");
        return 2;
    }
    std::vector<korvandi::TScriptBindingImport> imports;
    for (int i = 4; i < argc; ++i) {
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
    if (!ReadFile(argv[1], text)) {
        std::fprintf(stderr, "%s: error: cannot read the file\n", argv[1]);
        return 1;
    }
    std::string header;
    try {
        header = korvandi::GenerateScriptBindings(argv[1], text, argv[3], imports);
    } catch (const korvandi::TScriptSyntaxError& error) {
        std::fprintf(stderr, "%s:%d:%d: error: %s\n", error.Pos.File.c_str(), error.Pos.Row, error.Pos.Col, error.Text.c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: error: %s\n", argv[1], error.what());
        return 1;
    }
    std::string old;
    if (ReadFile(argv[2], old) && old == header)
        return 0;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << header;
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: error: cannot write the file\n", argv[2]);
        return 1;
    }
    return 0;
}
