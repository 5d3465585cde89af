#pragma once

// A module's configuration page for the window tests: it records in gCalls
// what the window asks of it, writes one key on save, or fails where its
// class says.

#include <string>
#include <vector>

#include "core/config/configuration.h"
#include "gui/form_base.h"
#include "platform/exception.h"

namespace korvandi::test {

inline std::vector<std::string> gCalls;

// What the control panel's initial page is looked up by.
class IMarkedPage : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{5C0F1E6A-2B7D-4E55-9A0B-77D3B1E2C401}");
};

enum class TPageFailure { None, Apply, Save };

class TRecordingPage final : public TBaseConfigPageForm, public virtual IMarkedPage {
public:
    struct TClass : TBaseConfigPageForm::TClass {
        TClass(const char* iName, const char* iPath, TPageFailure iFailure = TPageFailure::None,
               const char* iMessage = "")
            : TBaseConfigPageForm::TClass(iName), fPath(iPath), fFailure(iFailure), fMessage(iMessage) {}
        std::string GetMenuPath() const override { return fPath; }
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override {
            return new TRecordingPage(*this, iOwner, iInstance, iRuntime);
        }
        std::string fPath;
        TPageFailure fFailure;
        std::string fMessage;
    };
    TRecordingPage(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance, bool iRuntime)
        : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime), fClass(iClass) {}
    void ApplyConfig() override {
        gCalls.push_back(fClass.GetClassName() + ".Apply");
        if (fClass.fFailure == TPageFailure::Apply) throw Exception(fClass.fMessage);
    }
    void SaveConfig() override {
        gCalls.push_back(fClass.GetClassName() + ".Save");
        if (fClass.fFailure == TPageFailure::Save) throw Exception(fClass.fMessage);
        Instance()->GetConfig()->WriteString("Korvandi", "Pages", fClass.GetClassName(), "saved");
    }

private:
    const TClass& fClass;
};

} // namespace korvandi::test
