#pragma once

// The PFL cue editor of a player window: with the window's poCueEditor, the
// cue editor of highest priority opens as a tool window over the others
// while the player pre-listens to its loaded item, and closes when the
// pre-listening ends; its height is kept in the preferences. Closing it
// switches PFL off. Owned by its window; runs on the GUI thread.

#include <QPointer>

#include "core/base/interface.h"

class QWidget;

namespace korvandi {

class IInstanceData;
class IPlayerControl;
class TBaseInstanceForm;

class TPlayerCueEditorHost {
public:
    // iWindow: the player window, the editor's parent.
    TPlayerCueEditorHost(QWidget& iWindow, TRef<IPlayerControl> iPlayer, TRef<IInstanceData> iInstance);
    ~TPlayerCueEditorHost();
    TPlayerCueEditorHost(const TPlayerCueEditorHost&) = delete;
    TPlayerCueEditorHost& operator=(const TPlayerCueEditorHost&) = delete;

    // On "PLAYERCONTROL_PFLON": the editor bound to the PFL source of the
    // loaded item, unless one is open or nothing can be cued.
    void Open();
    // On "PLAYERCONTROL_PFLOFF": the editor unbound and freed, its height kept.
    void Close();
    // An editor still open deleted at once, as its window goes.
    void Free();
    TBaseInstanceForm* Editor() const { return fEditor; }

private:
    QWidget& fWindow;
    const TRef<IPlayerControl> fPlayer;
    const TRef<IInstanceData> fInstance;
    QPointer<TBaseInstanceForm> fEditor;
};

} // namespace korvandi
