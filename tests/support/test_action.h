#pragma once

// A test-only action: it records its runs in the order they happen and fails
// on demand (a text starting with "fail"), and it keeps a "Text" child so documents carry something of its
// own. Registered with RegisterTestActions under the class ids "Test" and
// "TestEmergency" (the emergency kind runs only after a failure).

#include <atomic>
#include <string>

#include "core/base/errors.h"
#include "core/object/factory.h"
#include "playlist/xml_helpers.h"
#include "playout/action.h"
#include "playout/playback_control.h"
#include "test_recorder.h"

namespace korvandi::test {

// Where the test actions record their runs, as "<text> <playlist> <offset>";
// nothing is recorded while it is null.
inline std::atomic<TRecorder<>*> gActionRuns{nullptr};

class TTestAction : public TBaseAction {
public:
    static const TClassInfo ClassInfo;
    explicit TTestAction(const TCreateArgs& iArgs) : TBaseAction(iArgs) {}
    std::string Text() { return GetStringLocked(fText); }
    void SetText(const std::string& iValue) { SetStringChanged(fText, iValue, cdForceUpdate); }

protected:
    // A text starting with "fail" raises after it was recorded.
    void DoExecute(int iPlaylist, int iTimeOffset) override {
        std::string run = ApplyVariables(fText, iTimeOffset);
        // "target" records the object id of the playlist it works on.
        if (fText == "target") run += " " + std::to_string(GetPlaybackControl(iPlaylist)->GetObjectID());
        if (TRecorder<>* runs = gActionRuns.load())
            runs->Add(run + " " + std::to_string(iPlaylist) + " " + std::to_string(iTimeOffset));
        if (fText.starts_with("fail")) throw EMessage("failed " + fText);
    }
    std::string DoGetCaption() override { return "Test " + fText; }
    void AssignContent(const TRef<IPersistentListItem>& iItem) override {
        TBaseAction::AssignContent(iItem);
        if (auto* source = dynamic_cast<TTestAction*>(iItem.Get())) fText = source->Text();
    }
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override {
        TBaseAction::LoadXMLContent(iXML);
        fText.clear();
        ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
            if (iName == "Text") fText = iNode->GetText();
        });
    }
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override {
        TRef<IXMLElement> element = TBaseAction::SaveXMLContent(iDocument);
        if (!fText.empty()) AddXMLTextElement(element, "Text", fText);
        return element;
    }

private:
    std::string fText;
};
inline const TClassInfo TTestAction::ClassInfo = ActionClassInfo<TTestAction>("TTestAction");

class TTestEmergencyAction final : public TTestAction, public virtual IEmergencyAction {
public:
    static const TClassInfo ClassInfo;
    using TTestAction::TTestAction;
};
inline const TClassInfo TTestEmergencyAction::ClassInfo =
    ActionClassInfo<TTestEmergencyAction>("TTestEmergencyAction");

inline void RegisterTestActions(IFactory& iFactory) {
    iFactory.RegisterClass(IAction::IID, TTestAction::ClassInfo.GetFactoryClass(), 0);
    iFactory.RegisterClass(IAction::IID, TTestEmergencyAction::ClassInfo.GetFactoryClass(), 0);
}

} // namespace korvandi::test
