#pragma once

// Cue editors: the window that sets the cue points of one playlist item
// (cue in, ramps, hook, outro, start next, fade out, cue out, anchor) while
// the item is pre-listened on the PFL output.
//
// TBaseCueEditorForm holds what does not depend on how the audio is shown:
// the marker rows with their buttons (a favourites view and a view of all
// twelve types), the item's other cue data (tab "Other"), the PFL transport
// with its time displays, and the "PFL ..." remote commands. The editors are
// registered under kCueEditorCategory and made through the category's
// IInstanceFormClass::CreateForm; the host then binds them:
//
//   TBaseInstanceForm* form = Supports<IInstanceFormClass>(cls)->CreateForm(owner, instance);
//   auto* editor = qobject_cast<TBaseCueEditorForm*>(form);
//   editor->SetItem(item);
//   editor->SetSourceControl(pflControl);       // or answer OnWantSourceControl
//   ...
//   editor->SetItem(nullptr);                    // before the item is let go
//
// Everything runs on the GUI thread; the item and the source control reach
// it through the form's and the views' queues.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <QTreeWidget>

#include "core/base/enums_item.h"
#include "core/base/time_value.h"
#include "core/contracts/playlist_contracts.h"
#include "gui/form_base.h"
#include "gui/gui_options.h"
#include "playout/gui/button_skin.h"
#include "playout/gui/pfl_cue_editor.h"
#include "playout/source_control.h"

class QLabel;
class QTabWidget;
class QWidget;

namespace korvandi {

class IMainThreadWindow;
class TEditCueDataForm;
class TVCLMessageQueue;

inline constexpr const char* kNoPFLSourceControl = "Unable to get PFL source control";
// The in-process drag of a marker row: the cue type's ordinal as text.
inline constexpr const char* kCuePositionTypeMimeType = "application/x-korvandi-cue-position-type";

// Every cue editor answers it; it has no methods.
class ICueEditor : public virtual IInterface {
public:
    static constexpr TGUID IID = kCueEditorCategory;
};

class ICueMarkerView : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{A05B16A6-44DA-4307-9DCF-DF6CC685994F}");
    // False when no row is focused.
    virtual bool GetSelectedPositionType(TCuePositionType& oType) = 0;
};

// The buttons of a marker row, by column.
enum TCueButtonKind { cbkMinus, cbkPlus, cbkAuto, cbkSet, cbkDelete, cbkTest };
inline constexpr int kCueButtonKindCount = cbkTest + 1;

class TCueMarkerTreeView;

// A row's button: it knows its row and its column, and reports the modifier
// keys of the press that starts its action.
class TCueButton final : public TALGraphicButton {
    Q_OBJECT
public:
    TCueButton(TCueMarkerTreeView& iView, TCuePositionType iRow, TCueButtonKind iColumn);
    TCuePositionType Row() const { return fRow; }
    TCueButtonKind Column() const { return fColumn; }

protected:
    void mousePressEvent(QMouseEvent* iEvent) override;

private:
    // The face, caption and border colours of the state.
    void ApplyLook();

    TCueMarkerTreeView& fView;
    TCuePositionType fRow;
    TCueButtonKind fColumn;
};

// One row per cue type, 36 pixels high, each with its buttons; a row shows
// only when its type is in the view's set.
class TCueMarkerTreeView final : public QTreeWidget, public TSemiInterfacedObject, public ICueMarkerView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 36;

    TCueMarkerTreeView(QWidget* iOwner, TRef<IInstanceData> iInstance, TCuePositionTypes iShown);
    ~TCueMarkerTreeView() override;

    // Follows the item's changes from now on; none detaches the view.
    void SetItem(const TRef<IPlaylistItem>& iItem);
    const TRef<IPlaylistItem>& Item() const { return fItem; }
    TCuePositionTypes Shown() const { return fShown; }
    TCueButton* Button(TCuePositionType iType, TCueButtonKind iKind) const;
    // The cue point as the row shows it (a copy taken when the item changed).
    TTimeValue ShownPosition(TCuePositionType iType) const { return fPositions[iType]; }

    bool GetSelectedPositionType(TCuePositionType& oType) override;
    void SelectPositionType(TCuePositionType iType);

    // The actions on the selected row. The step of minus and plus is 0.01 s,
    // 0.1 s with Shift, 1 s with Ctrl (Ctrl wins).
    static TTimeValue StepOf(Qt::KeyboardModifiers iModifiers);
    void Minus(Qt::KeyboardModifiers iModifiers);
    void Plus(Qt::KeyboardModifiers iModifiers);
    void AutoSearch();
    void SetToCurrent();
    void DeletePosition();
    void Test();
    // Runs the button's action on its row (selected first).
    void RunButton(TCueButtonKind iKind, TCuePositionType iType, Qt::KeyboardModifiers iModifiers);
    void SetPressModifiers(Qt::KeyboardModifiers iModifiers) { fPressModifiers = iModifiers; }

    std::function<TTimeValue()> OnGetPosition;
    std::function<void(TTimeValue)> OnPositionChanged;
    std::function<void(TTimeValue)> OnTest;

protected:
    void resizeEvent(QResizeEvent* iEvent) override;
    void scrollContentsBy(int iDx, int iDy) override;
    void updateGeometries() override;
    void wheelEvent(QWheelEvent* iEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* iEvent) override;
    void startDrag(Qt::DropActions iSupportedActions) override;

private:
    void Step(Qt::KeyboardModifiers iModifiers, int iDirection);
    // Copies the item's cue points and what enables the buttons.
    void CopyItem();
    void UpdateButtonStates();
    void PlaceButtons();

    TRef<IInstanceData> fInstance;
    TCuePositionTypes fShown;
    TRef<IPlaylistItem> fItem;
    std::unique_ptr<TVCLMessageQueue> fQueue;
    bool fAutoCueAvailable = false;
    Qt::KeyboardModifiers fPressModifiers;
    std::array<std::array<TCueButton*, kCueButtonKindCount>, EnumCount<TCuePositionType>> fButtons{};
    std::array<TTimeValue, EnumCount<TCuePositionType>> fPositions{};
    TTimeValue fDuration = 0;
    bool fCanAutoCue = false;
    std::vector<QImage> fGlyphs;
};

class TBaseCueEditorForm : public TBaseInstanceForm, public ICueEditor, public IPFLCueEditor {
    Q_OBJECT
public:
    // The class of a cue editor TForm.
    template <class TForm> class TEditorClass final : public TBaseInstanceForm::TClass {
    public:
        using TBaseInstanceForm::TClass::TClass;
        TBaseInstanceForm* Create(QWidget* iOwner, const TRef<IInstanceData>& iInstance) const override {
            return new TForm(*this, iOwner, iInstance);
        }
    };

    enum TTransportButton { tbPause, tbStart, tbFromBeginning, tbEndMon };

    TBaseCueEditorForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    ~TBaseCueEditorForm() override;

    // Binds the item (none: detaches it) to the marker views and its cue data
    // to "Other"; forgets the source control.
    virtual void SetItem(const TRef<IPlaylistItem>& iItem);
    // "Pause" follows the source control; the transport is repainted.
    virtual void UpdateButtons();
    virtual void ResetPosition() { fStoredPosition = -1.0; }

    void SetSourceControl(const TRef<ISourceControl>& iControl);
    // A player window's binding: SetItem, then SetSourceControl.
    void BindPFL(const TRef<IPlaylistItem>& iItem, const TRef<ISourceControl>& iControl) override;
    const TRef<ISourceControl>& SourceControl() const { return fSourceControl; }
    const TRef<IAudioSource>& Source() const { return fSource; }
    const TRef<IPlaylistItem>& Item() const { return fItem; }
    // The source's position, else the stored one (-1: none).
    TTimeValue GetPosition();
    void SetPosition(TTimeValue iSeconds);
    TTimeValue StoredPosition() const { return fStoredPosition; }

    // Asked when a PFL action needs a source control and none is bound; the
    // handler binds one with SetSourceControl.
    std::function<void(TBaseCueEditorForm&, TRef<ISourceControl>&)> OnWantSourceControl;

    TCueEditorOptions Options() const { return fOptions; }
    TCuePositionTypes FavoriteMarkers() const { return fFavoriteMarkers; }
    TCueMarkerTreeView* FavoriteView() const { return fFavoriteView; }
    TCueMarkerTreeView* AllView() const { return fAllView; }
    QTabWidget* Pages() const { return fPages; }
    QWidget* TopPanel() const { return fTopPanel; }
    TALGraphicButton* TransportButton(TTransportButton iButton) const { return fTransport[iButton]; }
    QLabel* ElapsedLabel() const { return fElapsed; }
    QLabel* RemainingLabel() const { return fRemaining; }
    // Whether the transport button is drawn pressed.
    bool TransportPressed(TTransportButton iButton);

    // The transport.
    void StartPlayback();
    void PausePlayback();
    void PlayFromBeginning();
    void EndMon();
    // The 100 ms pass: the time displays (it runs while the PFL output plays).
    virtual void TimerTick();
    // Handles one "PFL ..." command as the remote controller sends it.
    void ExecuteCommand(const std::string& iCommand);

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    // Refreshes the time displays (and what derived editors show of the position).
    virtual void PositionChanged();
    // The source control, asked for when none is bound.
    ISourceControl& GetSourceControl();

private:
    void Stutter(TTimeValue iPosition);
    void TestAt(TTimeValue iPosition);
    void ApplyTransportLook();
    void UpdateTimer();

    TCueMarkerTreeView* fFavoriteView = nullptr;
    TCueMarkerTreeView* fAllView = nullptr;
    TEditCueDataForm* fCueDataPage = nullptr;
    TRef<IPlaylistItem> fItem;
    TTimeValue fStoredPosition = -1.0;
    TRef<ISourceControl> fSourceControl;
    TRef<IAudioSource> fSource;
    std::unique_ptr<TALButtonSkin> fButtonSkin;
    TCueEditorOptions fOptions;
    TCuePositionTypes fFavoriteMarkers;
    QWidget* fTopPanel = nullptr;
    QTabWidget* fPages = nullptr;
    QWidget* fToolbar = nullptr;
    std::array<TALGraphicButton*, 4> fTransport{};
    std::vector<QImage> fTransportImages;
    QLabel* fElapsed = nullptr;
    QLabel* fRemaining = nullptr;
    std::unique_ptr<IMainThreadWindow> fTimer;
    bool fSubscribedRemote = false;
};

} // namespace korvandi
