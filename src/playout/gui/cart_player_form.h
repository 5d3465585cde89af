#pragma once

// TCartPlayerForm: the player window of one cart of the cart wall. Beyond the
// base window it colours a cart in PFL mode, shows the cart's triggers and
// its stack position in the state word ("[2/3] TRIGGER"), moves through the
// stack with Previous and Next, makes dropped items the cart's stack and
// offers a context menu to open a file, close the cart, edit the stack and
// set the triggers. Each cart window owns a stack editor (TEditCartStackForm,
// cart_stack_editor.h), hidden until asked for.
//
// Configuration: category "gui", section "Cartwall" (the same for all carts);
// skin sections "Player", "Cartwall" and "Cartwall_%d" (the cart's index from
// 0), the last adding "PFLModeColor".

#include <memory>

#include "playout/gui/player_form.h"

class QMenu;

namespace korvandi {

class ICartPlayerControl;
class TEditCartStackForm;

inline constexpr const char* kOpenFilesTitle = "Open files";
inline constexpr const char* kCartSkinSectionFormat = "Cartwall_%d";
inline constexpr const char* kPFLModeColorKey = "PFLModeColor";
inline constexpr const char* kTriggerText = "TRIGGER";
inline constexpr const char* kStackPositionFormat = "[%d/%d] %s";

class TCartPlayerForm final : public TBasePlayerForm {
    Q_OBJECT
public:
    static const TClass Class;

    TCartPlayerForm(QWidget* iOwner, const TRef<ICartPlayerControl>& iCart, const TRef<IInstanceData>& iInstance);
    ~TCartPlayerForm() override;

    const TRef<ICartPlayerControl>& Cart() const { return fCart; }
    TEditCartStackForm* StackEditor() const { return fStackEditor.get(); }
    TColor GetPFLModeColor() const { return fPFLModeColor; }

    TColor GetStateColor() override;
    std::string GetStateText() override;
    // The menu as it opens: the base's entries, then "Open Files...",
    // "Close", "Edit Stack..." and "Trigger" with a tick per set trigger.
    void FillContextMenu(QMenu& iMenu) override;
    // The dropped items become the cart's stack: as they are, with Ctrl as one
    // container, with Shift as one hook container.
    void LoadDroppedPlaylist(const TRef<IPlaylist>& iPlaylist) override;
    // The file dialog's choice opened in the emptied cart.
    void OpenFiles();
    void ToggleStackEditor();

protected:
    void LoadPlayerSkin() override;
    void LoadSkin(const std::vector<std::string>& iSections) override;
    void UpdateEnabledButtons() override;

private:
    TRef<ICartPlayerControl> fCart;
    int fCartCount = 0;
    TColor fPFLModeColor = 0;
    // Freed after the window itself.
    std::unique_ptr<TEditCartStackForm> fStackEditor;
};

} // namespace korvandi
