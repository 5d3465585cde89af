#pragma once

// The configuration dialogs of the actions. TBaseActionConfigForm edits what
// every action has (title, substitution of variables, time offset, target
// playlist) on its page "Options"; a dialog for a kind of action derives from
// it and puts its own pages before "Options". Each class scores the actions
// it edits (FindConfigForm takes the first registered class with the highest
// score), so register them in the order of RegisterActionConfigForms.

#include <QTabWidget>

#include "core/base/interface_query.h"
#include "gui/form_base.h"
#include "playout/built_in_actions.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace korvandi {

class IFactory;
class TEditActionListForm;

inline constexpr const char* kConfigureActionCaption = "Configure Action";
inline constexpr const char* kConfigureActionCaptionFormat = "Configure Action - %s";
inline constexpr const char* kDefaultPlaylistText = "Default playlist";
inline constexpr const char* kPlaylistNumberText = "Playlist %d";

// The class of an action dialog TForm: it scores kScore for objects with the
// interface I, 0 for others, and makes a TForm.
template <class TForm, class I, int kScore> class TActionConfigFormClass final : public TBaseConfigForm::TClass {
public:
    using TBaseConfigForm::TClass::TClass;
    int SupportsObject(const TRef<IInterface>& iObject) const override {
        return iObject && Supports<I>(iObject) ? kScore : 0;
    }
    TBaseConfigForm* NewForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance, const TRef<IInterface>& iObject,
                             void* iParams) const override {
        return new TForm(*this, iOwner, iInstance, iObject, iParams);
    }
};

// A duration in whole seconds as "hh:nn:ss", the hours going past 23; what
// StrToSeconds reads back.
std::string DurationToText(int64_t iSeconds);

// The editable drop-down list of commands (20 lines when dropped down) that
// offers the instance's command list; the text stays free.
QComboBox* NewCommandCombo(QWidget* iParent, IInstanceData& iInstance);

class TBaseActionConfigForm : public TBaseConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TBaseActionConfigForm, IAction, 1> Class;

    TBaseActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                          TRef<IInterface> iObject, void* iParams);

    // The playlist choice ("Default playlist", then one entry per playlist
    // of the instance), the caption and the common values. An action whose
    // playlist is not listed shows none selected.
    void LoadFromObject() override;
    // The common values; with no playlist selected the action keeps its own.
    void SaveToObject() override;

    TRef<IAction> Action() const { return fAction; }
    QTabWidget* Pages() const { return fPages; }
    QLineEdit* TitleEdit() const { return fTitle; }
    QCheckBox* UseVariablesCheck() const { return fUseVariables; }
    QTimeEdit* TimeOffsetEdit() const { return fTimeOffset; }
    QRadioButton* ForwardRadio() const { return fForward; }
    QRadioButton* BackwardRadio() const { return fBackward; }
    QComboBox* PlaylistCombo() const { return fPlaylist; }

protected:
    // A new page before "Options", after the pages added before it; the
    // first page is the one shown when the dialog opens.
    QWidget* AddPage(const char* iCaption, const char* iName);

private:
    TRef<IAction> fAction;
    QTabWidget* fPages;
    QWidget* fOptionsPage;
    QLineEdit* fTitle;
    QCheckBox* fUseVariables;
    QTimeEdit* fTimeOffset;
    QRadioButton* fForward;
    QRadioButton* fBackward;
    QComboBox* fPlaylist;
};

// Actions with one text parameter: its label and an edit on the page "Action".
class TBaseStringActionConfigForm : public TBaseActionConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TBaseStringActionConfigForm, IStringAction, 2> Class;

    TBaseStringActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;

    QLabel* DataCaptionLabel() const { return fDataCaption; }
    QLineEdit* DataEdit() const { return fData; }

protected:
    QWidget* ActionPage() const { return fActionPage; }
    // The page's grid: row 0 holds the label, the edit in column 1.
    QGridLayout* ActionGrid() const { return fGrid; }

private:
    QWidget* fActionPage;
    QGridLayout* fGrid;
    QLabel* fDataCaption;
    QLineEdit* fData;
};

// File and playlist actions: the edit gets "..." for a file open dialog.
class TBaseFileActionConfigForm : public TBaseStringActionConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TBaseFileActionConfigForm, IFileAction, 2> Class;

    TBaseFileActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                              TRef<IInterface> iObject, void* iParams);
    // "...": the open dialog with the edit's text as file name and the
    // action's filter; OK puts the chosen file into the edit.
    void BrowseClick();
    QPushButton* BrowseButton() const { return fBrowse; }

private:
    QPushButton* fBrowse;
};

// Bytes to a serial port: the port among the computer's ports.
class TComPortActionConfigForm : public TBaseStringActionConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TComPortActionConfigForm, IComPortAction, 3> Class;

    TComPortActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                             TRef<IInterface> iObject, void* iParams);
    // The ports of the computer, the action's selected or else the first.
    void LoadFromObject() override;
    // The port shown; with no port on the computer the action keeps its own.
    void SaveToObject() override;
    QComboBox* PortCombo() const { return fPort; }

private:
    QComboBox* fPort;
};

// A text command: picked from the commands the modules offer, or typed.
class TExecuteCommandActionConfigForm : public TBaseActionConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TExecuteCommandActionConfigForm, IExecuteCommandAction, 3> Class;

    TExecuteCommandActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                    TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    QComboBox* CommandCombo() const { return fCommand; }

private:
    QComboBox* fCommand;
};

// Network files and streams: the URL and the title of the item.
class TURLActionConfigForm : public TBaseActionConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TURLActionConfigForm, IURLAction, 3> Class;

    TURLActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                         TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    QLineEdit* URLEdit() const { return fURL; }
    QLineEdit* StreamTitleEdit() const { return fStreamTitle; }

protected:
    QWidget* GeneralPage() const { return fGeneralPage; }
    QGridLayout* GeneralGrid() const { return fGrid; }

private:
    QWidget* fGeneralPage;
    QGridLayout* fGrid;
    QLineEdit* fURL;
    QLineEdit* fStreamTitle;
};

// Streams: unlimited, or a duration as "hh:nn:ss".
class TStreamActionConfigForm : public TURLActionConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TStreamActionConfigForm, IStreamAction, 4> Class;

    TStreamActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                            TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    // "unlimited" gives 0; else the text read by StrToSeconds.
    void SaveToObject() override;
    QRadioButton* UnlimitedRadio() const { return fUnlimited; }
    QRadioButton* DurationRadio() const { return fDurationRadio; }
    QLineEdit* DurationEdit() const { return fDuration; }

private:
    QRadioButton* fUnlimited;
    QRadioButton* fDurationRadio;
    QLineEdit* fDuration;
};

// The container actions: the nested list in an embedded action list editor,
// which works on a copy until OK or Apply.
class TActionListActionConfigForm : public TBaseActionConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TActionListActionConfigForm, IActionListAction, 2> Class;

    TActionListActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                TRef<IInterface> iObject, void* iParams);
    // Copies the nested list (with metadata) into the working list.
    void LoadFromObject() override;
    // Copies the working list (with metadata) back into the nested list.
    void SaveToObject() override;
    TEditActionListForm* Editor() const { return fEditor; }
    TRef<IActionList> WorkingList() const { return fWorkingList; }

private:
    TEditActionListForm* fEditor;
    TRef<IActionList> fWorkingList;
};

// Registers the action dialogs under the configuration dialog category, in
// the order that decides equal scores.
void RegisterActionConfigForms(IFactory& iFactory);

} // namespace korvandi
