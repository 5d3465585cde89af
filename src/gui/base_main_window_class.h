#pragma once

// The base of the main window kinds. The program is one executable with
// several roles, chosen with -mode; each role is a main window kind that a
// module registers under kMainWindowClassCategory with the mode's name as its
// class id, and the start-up runs the kind of the mode (app/startup.h).
//
// A kind names its mode (GetClassID) and runs it (Run), on the main thread,
// until its main window has closed. RunMainForm is what every GUI mode does
// for that on Qt:
//
//   class TEditorMainWindowClass final : public TBaseMainWindowClass {
//   public:
//       std::string GetClassID() override { return "editor"; }
//       void Run(const TRef<IInstanceData>& iInstance) override {
//           RunMainForm({"mainicon_01", _("Korvandi Editor"), [&] { return new TEditorForm(iInstance); }});
//       }
//   };

#include <functional>
#include <string>

#include "core/base/interfaced_object.h"
#include "core/contracts/main_window_class.h"

class QWidget;

namespace korvandi {

class TBaseMainWindowClass : public TInterfacedObject, public virtual IMainWindowClass {
public:
    // The mode's name.
    std::string GetClassID() override = 0;
    // Empty.
    std::string GetClassDescription() override { return {}; }
    // The translated "Main window".
    std::string GetClassTypeDescription() override;
    // True: every mode here opens windows.
    bool NeedsDisplay() override { return true; }
    // Runs the mode until its main window has closed.
    void Run(const TRef<IInstanceData>& iInstance) override = 0;

    std::string GetClassCategory() final { return {}; }
    int GetClassPriority() final { return 0; }
    void InitializeClass(IInstanceData*) final {}
    // A kind is run, never made: both raise "Call Run() instead.".
    TRef<IInterface> CreateInstance(const TRef<IInstanceData>& iInstance) final;
    TRef<IInterface> CreateInstanceWithParameters(const TRef<IInstanceData>& iInstance,
                                                  const TVariantArray& iParameters) final;

protected:
    struct TMainForm {
        // The application icon: a picture of the image store (image_store.h);
        // none when empty or when the store has no such picture.
        std::string IconName;
        // The application title, translated.
        std::string Title;
        // Makes the main form, without owner; the form is shown and freed here.
        std::function<QWidget*()> Create;
    };

    // Runs a role's main form on Qt, on the main thread:
    // 1. uses the Qt application there is, or makes one for the run;
    // 2. installs the Qt main-thread loop (qt_main_thread.h) unless one is
    //    installed, so the main-thread queues of the windows are served by
    //    Qt's event loop;
    // 3. sets the application's icon and title;
    // 4. makes the main form, shows it and runs the event loop until the form
    //    has closed (a close the form refused leaves it running; windows
    //    other than the main form do not end the run);
    // 5. frees, with deleteLater, the main form and every window without
    //    owner made during the run, and lets them go before the loop: their
    //    queues unregister and messages waiting for them are dropped;
    // 6. takes back the loop, then the application it made, and restores the
    //    icon and title of an application it found.
    // A failure to make the form leaves through the same steps 5 and 6; an
    // EModeFailed is shown in the error box (not logged again) first.
    static void RunMainForm(const TMainForm& iForm);
};

} // namespace korvandi
