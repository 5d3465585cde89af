#pragma once

// The control panel: the configuration window of the running on-air program.
// It shows the pages the modules register for the running program (under
// kRuntimeConfigPageCategory) in a menu tree beside a stack of pages.
//   - "OK" asks every page to apply its values to the live objects, then
//     closes (nothing is written);
//   - "Save Configuration" asks for confirmation, then applies and saves
//     every page and flushes the configuration store; the window stays open;
//   - "Cancel" closes and drops what the pages show.
// A page that fails stops the round at that page (the pages after it are not
// asked) and the failure is shown; after "Save Configuration" nothing is
// flushed then.
//
// Its opener may set InitialPage to the GUID of an interface that only the
// page to show first implements; the first show selects that page.

#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "core/base/guid.h"
#include "core/object/instance_data.h"

class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvandi {

class TBaseConfigPageForm;

inline constexpr const char* kControlPanelCaption = "Control Panel";
inline constexpr const char* kSaveConfigurationQuestion = "Permanently save the current configuration?";
// The page the control panel opens at by default: one no page implements.
inline constexpr TGUID kDefaultControlPanelPage = GUID("{811215E8-8853-4434-A686-08AF62DA605E}");

class TControlPanelForm final : public QDialog {
    Q_OBJECT
public:
    TControlPanelForm(QWidget* iOwner, const TRef<IInstanceData>& iInstance);
    ~TControlPanelForm() override;

    TGUID InitialPage = kDefaultControlPanelPage;

    const std::vector<TBaseConfigPageForm*>& Pages() const { return fPages; }
    QTreeWidget* Menu() const { return fMenu; }
    QStackedWidget* PageStack() const { return fPageStack; }
    QPushButton* OkButton() const { return fOkButton; }
    QPushButton* CancelButton() const { return fCancelButton; }
    QPushButton* SaveButton() const { return fSaveButton; }

    // The buttons' work: OK applies every page and closes with Accepted;
    // Save Configuration confirms, then applies, saves and flushes.
    void OkClick();
    void SaveConfigClick();

protected:
    void showEvent(QShowEvent* iEvent) override;

private:
    void AddPages();
    void MenuChanged(QTreeWidgetItem* iNode);
    void SelectInitialPage();

    TRef<IInstanceData> fInstance;
    std::vector<TBaseConfigPageForm*> fPages;
    bool fFirstShow = true;
    QTreeWidget* fMenu = nullptr;
    QStackedWidget* fPageStack = nullptr;
    QPushButton* fOkButton = nullptr;
    QPushButton* fCancelButton = nullptr;
    QPushButton* fSaveButton = nullptr;
};

} // namespace korvandi
