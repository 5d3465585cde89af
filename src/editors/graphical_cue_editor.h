#pragma once

// The graphical cue editor: the cue editor with the item's waveform across
// its top panel and four more toolbar buttons (zoom in, zoom out, zoom out
// full, reload waveform). A click on a cue marker selects its row, a click on
// the waveform moves the pre-listening position there, and the waveform
// follows the PFL output. It takes the remote commands "CUEEDITOR ZOOM IN",
// "CUEEDITOR ZOOM OUT" and "CUEEDITOR ZOOM OUT FULL" besides the "PFL ..."
// ones.
//
// Its class priority is 1, so a host that makes the cue editor of highest
// priority (the item dialog's "Cue Editor" page, the player windows' PFL
// cue editor) takes it over the text cue editor. The "Graphical Cueing"
// module's presence decides whether it is registered at all.

#include <array>
#include <memory>
#include <string>

#include "editors/cue_editor_base.h"

namespace korvandi {

class TWaveformDisplay;

inline constexpr const char* kCueEditorZoomIn = "CUEEDITOR ZOOM IN";
inline constexpr const char* kCueEditorZoomOut = "CUEEDITOR ZOOM OUT";
inline constexpr const char* kCueEditorZoomOutFull = "CUEEDITOR ZOOM OUT FULL";

class TGraphicalCueEditorForm : public TBaseCueEditorForm {
    Q_OBJECT
public:
    class TClass final : public TBaseInstanceForm::TClass {
    public:
        using TBaseInstanceForm::TClass::TClass;
        int GetClassPriority() const override { return 1; }
        TBaseInstanceForm* Create(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const override;
    };
    static const TClass Class;

    enum TZoomButton { zbZoomIn, zbZoomOut, zbZoomOutFull, zbReload };

    TGraphicalCueEditorForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    ~TGraphicalCueEditorForm() override;

    void SetItem(const TRef<IPlaylistItem>& iItem) override;
    void ResetPosition() override;

    TWaveformDisplay* Display() const { return fDisplay; }
    TALGraphicButton* ZoomButton(TZoomButton iButton) const { return fButtons[iButton]; }
    // Handles one "CUEEDITOR ZOOM ..." command; other commands are left alone.
    void ExecuteZoomCommand(const std::string& iCommand);

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;

private:
    void ApplyButtonLook();

    TWaveformDisplay* fDisplay = nullptr;
    std::array<TALGraphicButton*, 4> fButtons{};
    std::unique_ptr<TALButtonSkin> fSkin;
};

} // namespace korvandi
