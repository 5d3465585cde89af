#pragma once

// TBaseAction: the base of every action class. It keeps the fields common to
// all actions (title, time offset, placeholder expansion, target playlist),
// reads and writes them as the first children of the "Action" element and
// offers its subclasses the engine, the target playlist and the expansion of
// placeholders at the action's clock.

#include <string>

#include "core/contracts/playout_contracts.h"
#include "core/object/persistent_list_item.h"

namespace korvandi {

inline constexpr const char* kActionNodeName = "Action";
inline constexpr const char* kActionTypeDescription = "Action";
inline constexpr const char* kNoEngineAttached = "No engine attached to instance.";
inline constexpr const char* kInvalidPlaylist = "Invalid playlist %d";

// The descriptor of an action class: its id is the class name without the
// leading "T" and the trailing "Action" (TPlayFileAction: "PlayFile").
template <class T> TClassInfo ActionClassInfo(const std::string& iClassName) {
    std::string id = iClassName;
    if (id.starts_with('T')) id.erase(0, 1);
    if (id.ends_with("Action")) id.erase(id.size() - 6);
    TClassInfo result = TClassInfo::Of<T>(iClassName);
    result.ClassID(std::move(id)).TypeDescription(kActionTypeDescription);
    return result;
}

class TBaseAction : public TPersistentListItem, public virtual IAction {
public:
    std::string GetCaption() override;
    void Execute(int iPlaylist, int iTimeOffset) override;
    std::string GetTitle() override { return GetStringLocked(fTitle); }
    void SetTitle(const std::string& iValue) override { SetStringChanged(fTitle, iValue, cdForceUpdate); }
    int32_t GetTimeOffset() override { return GetIntegerLocked(fTimeOffset); }
    void SetTimeOffset(int32_t iValue) override { SetIntegerChanged(fTimeOffset, iValue, cdForceUpdate); }
    bool GetUseVariables() override { return GetBooleanLocked(fUseVariables); }
    void SetUseVariables(bool iValue) override { SetBooleanChanged(fUseVariables, iValue, cdForceUpdate); }
    int32_t GetPlaylist() override { return GetIntegerLocked(fPlaylist); }
    void SetPlaylist(int32_t iValue) override { SetIntegerChanged(fPlaylist, iValue, cdForceUpdate); }
    TRef<IAction> CloneAsAction() override;

protected:
    explicit TBaseAction(const TCreateArgs& iArgs) : TPersistentListItem(iArgs) {}

    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    // The "Action" element with the common children; subclasses append theirs.
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;
    // The work of the action, inside its update bracket.
    virtual void DoExecute(int iPlaylist, int iTimeOffset) = 0;
    // The class description unless a subclass says more.
    virtual std::string DoGetCaption();

    // Raises kNoEngineAttached when the instance has none.
    TRef<IEngine> GetEngine();
    // The action's own playlist, else iPlaylist; raises kInvalidPlaylist past
    // the engine's last one.
    TRef<IPlaybackControl> GetPlaybackControl(int iPlaylist);
    // The text with placeholders expanded at the instance's time shifted by
    // both offsets, when the action expands them; else the text.
    std::string ApplyVariables(const std::string& iText, int iTimeOffset);
    // The moment the action stands for: now, moved by the list's offset and its own.
    TDateTime ActionTime(int iTimeOffset);

private:
    std::string fTitle;
    int32_t fTimeOffset = 0;
    bool fUseVariables = false;
    int32_t fPlaylist = -1;
};

} // namespace korvandi
