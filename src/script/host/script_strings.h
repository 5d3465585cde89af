#pragma once

// The core's string lists (IStrings) as scripts hold them: the native object
// behind the script interface IStrings, calling the list's methods in the
// interface's slot order.

#include "core/base/strings_adapter.h"
#include "script/script_interfaces.h"

namespace korvandi {

class TScriptStrings final : public TNativeObject {
public:
    explicit TScriptStrings(TRef<IStrings> iStrings) : fStrings(std::move(iStrings)) {}
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    IStrings& Strings() const { return *fStrings; }

    // The method table of IStrings, in slot order.
    static const TScriptMethodTable& Table();

private:
    TRef<IStrings> fStrings;
};

// The list as a script value (nil for none).
TNativeRef ScriptStrings(TRef<IStrings> iStrings);

} // namespace korvandi
