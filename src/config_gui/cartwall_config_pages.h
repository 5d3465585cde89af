#pragma once

// The configuration program's four cart wall pages under "Cartwall": general
// settings (size of the wall, EOF warning, default set, time display), the
// option sets of the wall and of its players, the cart wall window, and the
// favourite cart sets. Each reads its keys when it is made and writes them in
// SaveConfig; none changes live objects.
//
// The general page tells the configuration window's engine information how
// many cart players the wall has as soon as the size or "Enable Cartwall"
// changes, so the device tree shows that many cart players at once.

#include <functional>
#include <string>

#include <QListWidget>

#include "gui/form_base.h"
#include "gui/gui_options.h"
#include "playout/cart_wall_control.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

#include "config_gui/folder_chooser.h"
#include "playout/gui/cart_wall_form.h"

namespace korvandi {

// Window settings of the cart wall (category "gui").
inline constexpr const char* kCartSetFilter = "Korvandi cart set (*.kvc)|*.kvc";
inline constexpr int kMaxCartwallEOFWarning = 1000;
// The wall is sized by hand; the upper bound only keeps the product in range.
inline constexpr int kMaxCartwallSide = 100;

// What the window's pages offer and what they use when keys are absent.
inline constexpr TPlayerOptions kDefaultCartPlayerOptions{poFlashEOFWarning, poItemColor, poCueMode, poDragging,
                                                          poVolumeSlider};
inline constexpr TPlayerButtons kCartPlayerButtonMask = TPlayerButtons::FromMask(0xFFF & ~(1u << btnJump));
inline constexpr TProgressBarOptions kCartProgressBarMask{pboEnabled, pboRamp, pboSplit, pboNearestRamp};
inline constexpr TProgressBarOptions kDefaultCartProgressBarOptions{pboEnabled, pboRamp, pboSplit};
inline constexpr TWaveformOptions kCartWaveformMask{woVisible,      woCurrentPositionLine, woCurrentPositionColor,
                                                    woCueData,      woCueDataLabel,        woCueDataPosition,
                                                    woFadeEnvelope, woScrollbar};
inline constexpr TWaveformOptions kDefaultCartWaveformOptions{woVisible, woCurrentPositionLine,
                                                              woCurrentPositionColor, woCueData};

// A check list of the values of a set that a page offers, in the set's order.
template <class S> QListWidget* NewOptionCheckList(QWidget* iParent, const char* iName, S iMask) {
    auto* box = new QListWidget(iParent);
    box->setObjectName(iName);
    using E = typename S::TValue;
    for (int i = 0; i < EnumCount<E>; ++i)
        if (iMask.Contains(static_cast<E>(i))) {
            auto* item = new QListWidgetItem(QString::fromStdString(EnumToDisplayName(static_cast<E>(i))), box);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    return box;
}

class TCartwallGeneralConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TCartwallGeneralConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TCartwallGeneralConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                   bool iRuntime);
    void SaveConfig() override;

    QCheckBox* EnabledBox() const { return fEnabled; }
    QSpinBox* CountXEdit() const { return fCountX; }
    QSpinBox* CountYEdit() const { return fCountY; }
    QComboBox* DisplayModeBox() const { return fDisplayMode; }
    QComboBox* ClickCommandBox() const { return fClickCommand; }

private:
    // The engine information's cart players: X × Y when enabled, else 0.
    void UpdateCartPlayerCount();
    void ChooseDefaultSet();

    QCheckBox* fEnabled;
    QSpinBox* fCountX;
    QSpinBox* fCountY;
    QSpinBox* fEOFWarning;
    QLineEdit* fDefaultSet;
    QPushButton* fDefaultSetButton;
    QComboBox* fDisplayMode;
    QComboBox* fClickCommand;
    QComboBox* fTimeFormatRemain;
    QComboBox* fTimeFormatElapsed;
    QComboBox* fTimeFormatRamp;
};

class TCartwallOptionsConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TCartwallOptionsConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TCartwallOptionsConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                   bool iRuntime);
    void SaveConfig() override;

    QTabWidget* Tabs() const { return fTabs; }

private:
    QTabWidget* fTabs;
    QListWidget* fControlOptions;
    QListWidget* fGUIOptions;
    QListWidget* fPlayerOptions;
    QListWidget* fButtons;
    QListWidget* fProgressBar;
    QListWidget* fWaveform;
};

class TCartwallWindowConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TCartwallWindowConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TCartwallWindowConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                  bool iRuntime);
    void SaveConfig() override;

    QRadioButton* OwnWindowButton() const { return fOwnWindow; }
    QComboBox* MonitorBox() const { return fMonitor; }

private:
    QRadioButton* fEmbedded;
    QRadioButton* fOwnWindow;
    QListWidget* fEmbeddedOptions;
    QComboBox* fMonitor;
    QListWidget* fWindowOptions;
};

// The favourites: dragging an entry onto another swaps the two.
class TFavoriteSetsList final : public QListWidget {
    Q_OBJECT
public:
    explicit TFavoriteSetsList(QWidget* iParent);
    // Swaps the entries of the two rows and selects the drop target.
    void DropEntry(int iFromRow, int iToRow);

protected:
    void dragEnterEvent(QDragEnterEvent* iEvent) override;
    void dragMoveEvent(QDragMoveEvent* iEvent) override;
    void dropEvent(QDropEvent* iEvent) override;
};

class TCartwallFavoritesConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TCartwallFavoritesConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TCartwallFavoritesConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                     const TRef<IInstanceData>& iInstance, bool iRuntime);
    void SaveConfig() override;

    TFavoriteSetsList* SetsList() const { return fSets; }
    QPushButton* AddSetButton() const { return fAddSet; }
    QPushButton* AddFolderButton() const { return fAddFolder; }
    QPushButton* RemoveButton() const { return fRemove; }

    // The desktop's folder chooser unless a test puts its own.
    TFolderChooser ChooseFolder;

private:
    void AddSet();
    void AddFolder();
    void RemoveSelected();

    TFavoriteSetsList* fSets;
    QPushButton* fAddSet;
    QPushButton* fAddFolder;
    QPushButton* fRemove;
};

} // namespace korvandi
