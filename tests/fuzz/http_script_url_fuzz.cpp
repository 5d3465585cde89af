// Feeds arbitrary text to what the HTTP functions of scripts make of their
// arguments before anything is sent: the URL (split, its path and query
// percent-encoded) and the lines of form fields. The first byte chooses
// which. Checks: a prepared URL holds no blank or control byte (a host may
// keep its non-ASCII letters) and prepares to itself again; a form body
// holds only printable ASCII.

#include <cstddef>
#include <cstdint>
#include <string>

#include "logging/http_script_plugin.h"
#include "platform/exception.h"

using namespace korvandi;

namespace {

[[noreturn]] void Broken(const std::string& iRule, const std::string& iInput, const std::string& iOutput) {
    fprintf(stderr, "%s\ninput: [%s]\noutput: [%s]\n", iRule.c_str(), iInput.c_str(), iOutput.c_str());
    abort();
}

bool Clean(const std::string& iText, bool iASCII) {
    for (const unsigned char c : iText)
        if (c <= 0x20 || c == 0x7F || (iASCII && c > 0x7F)) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    if (iSize == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(iData) + 1, iSize - 1);
    if (iData[0] & 1) {
        const std::string body = FormBody(text);
        if (!Clean(body, true)) Broken("a form body holds a blank, control or non-ASCII byte", text, body);
        return 0;
    }
    std::string prepared;
    try {
        prepared = PrepareScriptURL(text);
    } catch (const Exception&) {
        return 0;
    }
    if (!Clean(prepared, false)) Broken("a prepared URL holds a blank or control byte", text, prepared);
    std::string again;
    try {
        again = PrepareScriptURL(prepared);
    } catch (const Exception&) {
        Broken("a prepared URL cannot be prepared again", text, prepared);
    }
    if (again != prepared) Broken("a prepared URL changes when it is prepared again", prepared, again);
    return 0;
}
