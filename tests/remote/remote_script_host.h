#pragma once

// A script host made as the program makes it (the core plug-in, then every
// plug-in the instance's factory holds), compiled and its main block run.

#include <memory>
#include <string>

#include "script/host/script_host.h"

namespace korvandi::test {

inline std::unique_ptr<TKorvandiScript> RunScript(const TRef<IInstanceData>& iInstance, const std::string& iText) {
    auto host = std::make_unique<TKorvandiScript>(iInstance);
    host->SetScript(iText);
    host->CompileOrRaise();
    host->ExecuteOrRaise();
    return host;
}

// The text of what iCall raised; empty when it raised nothing.
template <class F>
std::string RaisedText(F&& iCall) {
    try {
        iCall();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace korvandi::test
