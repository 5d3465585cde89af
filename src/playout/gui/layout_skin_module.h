#pragma once

// TLayoutSkinModule ("Layout and Skin Support") and the two main window kinds
// it registers: "layout" runs the layout main window (layout_main_form.h),
// "designer" the same window with the layout designer beside it. Both share
// the on-air start of TBasePlayoutMainWindowClass. RegisterPlayoutGuiLibrary
// supplies the module's maker.

#include "core/object/module.h"
#include "playout/gui/playout_main_window_class.h"

namespace korvandi {

inline constexpr const char* kLayoutModeName = "layout";
inline constexpr const char* kDesignerModeName = "designer";
inline constexpr const char* kLayoutSkinModuleDescription = "Layout and Skin Support";

class TLayoutMainWindowClass final : public TBasePlayoutMainWindowClass {
public:
    std::string GetClassID() override { return kLayoutModeName; }

protected:
    QWidget* CreateMainForm() override;
};

class TDesignerMainWindowClass final : public TBasePlayoutMainWindowClass {
public:
    std::string GetClassID() override { return kDesignerModeName; }

protected:
    QWidget* CreateMainForm() override;
};

class TLayoutSkinModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TLayoutSkinModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    // The translated "Layout and Skin Support".
    std::string GetDescription() override;
    // Registers "layout", then "designer".
    void Initialize() override;
};

} // namespace korvandi
