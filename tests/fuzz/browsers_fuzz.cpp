// Feeds arbitrary bytes as a desktop document to the browser host, in both of
// its styles (tabs and navigation pane), on the program's instance with the
// on-air windows' classes registered. Unknown pane classes, a bad
// "ActivePage", a missing "Directory" or "Filename" and huge captions must be
// skipped or ignored; loading either raises or leaves the host with an active
// pane inside its range (or none). What the host then saves must read back
// and save to the same text. No prompt may wait for a user: every question is
// answered with nothing. The bytes are read twice: as they are, and with each
// line's first byte chosen among fragments of the element (the XML parser is
// a library the fuzzer cannot look into); "@" in a fragment stands for a
// folder of the run with two short WAVE files and a playlist file.

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sound/wave_writer.h"
#include "core/base/main_thread.h"
#include "core/base/system_log.h"
#include "core/instance/korvandi_instance.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "fuzz_support.h"
#include "gui/gui_startup.h"
#include "gui/modal_prompts.h"
#include "gui/qt_main_thread.h"
#include "line_starts.h"
#include "playout/gui/browser_host.h"
#include "playout/gui/playout_gui_library.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kFragments[] = {
    "<Desktop><Browsers ActivePage=\"",
    "<Browsers>",
    "</Browsers>",
    "<Browsers ActivePage=\"1\">",
    "<Browsers ActivePage=\"-1\">",
    "<Browsers ActivePage=\"99999999999999999999\">",
    "<DirectoryBrowser Directory=\"@\"/>",
    "<DirectoryBrowser Directory=\"@",
    "<DirectoryBrowser/>",
    "<DirectoryTreeBrowser Directory=\"@\" Caption=\"",
    "<DirectoryTreeBrowser/>",
    "<PlaylistFileBrowser Filename=\"@list.m3u\"/>",
    "<PlaylistFileBrowser Filename=\"@",
    "<PlaylistFileBrowser/>",
    "<RecycleBinBrowser/>",
    "<RecycleBinBrowser Caption=\"",
    "<DatabaseBrowser/>",
    "<DatabaseSearchBrowser/>",
    "<DatabasePlaylistBrowser/>",
    "<ClockBrowser/>",
    "<LEDClockBrowser/>",
    "<CommentViewer/>",
    "<DummyObject/>",
    "<directorybrowser/>",
    "<Nothing/>",
    "\" Caption=\"",
    "\"/>",
    "\">",
    "</Desktop>",
    "",
};

// Answers every question with nothing: no dialog may wait for a user.
class TNoAnswerPrompts final : public IModalPrompts {
public:
    int ShowMessage(const TMessagePrompt& iPrompt) override { return iPrompt.CancelIndex; }
    std::optional<TFileDialogAnswer> ChooseFiles(const TFileDialogRequest&) override { return std::nullopt; }
    bool RunWithProgress(const std::string&, const std::function<void(IProgressIndicator&)>&) override {
        return false;
    }
};

struct TRun {
    std::unique_ptr<TQtMainThreadLoopGuard> Loop;
    TRef<TKorvandiInstance> Instance;
    std::unique_ptr<TBaseBrowserHostForm> Hosts[2];
    std::vector<std::string> Fragments;
};

void WriteSilence(const std::string& iPath) {
    TWaveWriter writer(iPath, {8000, 1}, TWaveSampleFormat::Int16);
    const std::vector<float> silence(800);
    writer.Write(silence.data(), 800);
    writer.Close();
}

TRun& Run() {
    static TRun* run = [] {
        static int argc = 1;
        static char name[] = "browsers_fuzz";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        SetSystemLogProc([](TLogCategory, const std::string&) {});
        RegisterPlayoutGuiLibrary();
        StartGuiApplication();
        static TNoAnswerPrompts prompts;
        SetModalPrompts(&prompts);

        const std::string& folder = RunFolder();
        std::filesystem::create_directories(folder + "data/config");
        std::filesystem::create_directories(folder + "music");
        WriteSilence(folder + "music/one.wav");
        WriteSilence(folder + "music/two.wav");
        WriteBytes(folder + "music/list.m3u", "one.wav\ntwo.wav\n");

        auto* made = new TRun;
        made->Loop = InstallQtMainThreadLoop();
        made->Instance = TKorvandiInstance::Create(folder + "data/");
        made->Instance->Initialize();
        for (int style = 0; style < 2; ++style) {
            made->Instance->GetConfig()->WriteOnOff("gui", "Browser", "OldStyle", style == 1);
            made->Hosts[style].reset(CreateBrowserHost(nullptr, made->Instance));
            made->Hosts[style]->resize(300, 400);
            made->Hosts[style]->show();
        }
        for (const char* fragment : kFragments) {
            std::string text = fragment;
            if (const size_t at = text.find('@'); at != std::string::npos)
                text.replace(at, 1, folder + "music/");
            made->Fragments.push_back(std::move(text));
        }
        return made;
    }();
    return *run;
}

// Lets the panes finish what they started for the event loop (a playlist
// file is read once the loop runs, folders are listed on the model's thread
// and reported through events).
void Settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProcessMainThreadMessages();
    }
}

// The desktop root with the host's "Browsers" element, as text.
std::string Saved(TRun& iRun, TBaseBrowserHostForm& iHost) {
    const TRef<IXMLDocument> document = iRun.Instance->GetFactory()->CreateXMLDocument();
    const TRef<IXMLElement> root = document->CreateElement("Desktop");
    document->SetDocumentElement(root);
    iHost.SaveDesktopData(document, root, false);
    return document->GetXML(ofNone);
}

void Check(std::string_view iBytes) {
    TRun& run = Run();
    TRef<IXMLDocument> document;
    const TRef<IXMLElement> root = DocumentRoot(iBytes, document);
    if (!root) return;
    for (const auto& host : run.Hosts) {
        try {
            host->LoadDesktopData(root);
        } catch (const Exception&) {
            // A pane that could not be made fails the load; what is open stays consistent.
        }
        Settle();
        const int active = host->GetActiveIndex();
        if (active < -1 || active >= host->GetBrowserCount()) Fail("the active pane is out of range", iBytes);
        const std::string saved = Saved(run, *host);
        TRef<IXMLDocument> savedDocument;
        const TRef<IXMLElement> savedRoot = DocumentRoot(saved, savedDocument);
        if (!savedRoot) Fail("the saved desktop does not read back", saved);
        host->LoadDesktopData(savedRoot);
        Settle();
        const std::string again = Saved(run, *host);
        if (again != saved) {
            std::fprintf(stderr, "saved: %s\nthen:  %s\n", saved.c_str(), again.c_str());
            Fail("the saved desktop does not save to the same text", iBytes);
        }
    }
}

} // namespace

// Qt's font set-up keeps a few hundred bytes of fontconfig's for the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(iData), iSize);
    Check(bytes);
    std::vector<const char*> starts;
    for (const std::string& fragment : Run().Fragments)
        starts.push_back(fragment.c_str());
    Check(fuzz::WithLineStarts(bytes, starts, ""));
    return 0;
}
